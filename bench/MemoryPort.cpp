// The benchmark's transport module: an in-memory port whose calls cost next
// to nothing, so that what a benchmark measures over it is the manager's own
// work. Every call moves all the bytes it is asked for at once and touches
// none of them: the host's buffers keep what the host put there.
//
// The module keeps no memory of its own between loads (no static object,
// nothing registered for its unload): the only allocation is the port,
// which the manager deletes before it unloads the module, so that an
// endurance run over many Open/Close cycles shows the manager's growth
// alone.
#include <new>

#include "DevicePort.h"

namespace {

class MemoryPort : public DevicePort {
public:
    bool Open(IOConfig*) override { return true; }

    bool Write(const void*, unsigned long length, unsigned long* done, unsigned long) override {
        *done = length;
        return true;
    }

    bool Read(void*, unsigned long length, unsigned long* done, unsigned long) override {
        *done = length;
        return true;
    }

    bool Close() override { return true; }
};

}  // namespace

extern "C" __declspec(dllexport) DevicePort* CreateDevicePort() {
    return new (std::nothrow) MemoryPort;
}
