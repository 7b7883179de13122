// The transport module of the simulated scanner (PROTOCOL.md): exports the
// factory that the I/O manager looks up by name.
#include <windows.h>

#include <new>

#include "DevicePort.h"
#include "IOConfig.h"
#include "SimulatedScanner.h"

namespace {

unsigned long Limited(unsigned long length) {
    return length < sim::MAX_TRANSFER ? length : sim::MAX_TRANSFER;
}

// The port: the port contract (open state, the count stored on every
// return, partial transfers) around one simulated device of its own.
class SimPort : public DevicePort {
public:
    SimPort() : open(false) {}

    bool Open(IOConfig* config) override {
        if (config == NULL || config->IsNetwork(0, 0)) {
            ::SetLastError(ERROR_NOT_SUPPORTED);
            return false;
        }
        open = true;
        return true;
    }

    // The simulated device answers at once, so the time-outs are not used.
    bool Write(const void* data, unsigned long length, unsigned long* done,
               unsigned long) override {
        const unsigned long count = open ? Limited(length) : 0;
        scanner.Accept(static_cast<const unsigned char*>(data), count);
        *done = count;
        return count != 0;
    }

    bool Read(void* buffer, unsigned long length, unsigned long* done, unsigned long) override {
        const unsigned long count =
            open ? scanner.Serve(static_cast<unsigned char*>(buffer), Limited(length)) : 0;
        *done = count;
        return count != 0;
    }

    bool Close() override {
        open = false;
        return true;
    }

private:
    bool open;
    sim::SimulatedScanner scanner;
};

}  // namespace

extern "C" __declspec(dllexport) DevicePort* CreateDevicePort() {
    DevicePort* port = new (std::nothrow) SimPort;
    if (port == NULL) ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return port;
}
