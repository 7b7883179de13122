// A transport module whose port has a table of virtual operations laid out
// by hand: six slots, each reporting its own number to the test program
// that loaded the module, which exports
//
//     extern "C" __declspec(dllexport) void SlotProbeReached(int slot, unsigned long long
//     argument);
//
// Whatever a compiler does with DevicePort, the report shows which slot of
// the port each call of IOManager.dll reached and what it passed first.
// Slot 1 is the destructor, which takes the deleting flags; the port moves
// every byte it is asked for.
#include <windows.h>

#include <stdint.h>
#include <stdlib.h>

namespace {

typedef void (*SlotReport)(int slot, unsigned long long argument);

void Report(int slot, unsigned long long argument) {
    SlotReport report = reinterpret_cast<SlotReport>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA(NULL), "SlotProbeReached")));
    if (report != NULL) report(slot, argument);
}

struct ProbePort {
    const void* const* table;
};

// Each slot function receives the port as the first argument, as a call
// through the table passes it.
void* Slot1(ProbePort* port, unsigned int flags) {
    Report(1, flags);
    if (flags & 1) free(port);
    return port;
}
bool Slot2(ProbePort*, void* config) {
    Report(2, reinterpret_cast<uintptr_t>(config));
    return true;
}
bool Slot3(ProbePort*, const void*, unsigned long length, unsigned long* done, unsigned long) {
    Report(3, length);
    *done = length;
    return true;
}
bool Slot4(ProbePort*, void*, unsigned long length, unsigned long* done, unsigned long) {
    Report(4, length);
    *done = length;
    return true;
}
bool Slot5(ProbePort*) {
    Report(5, 0);
    return false;
}
bool Slot6(ProbePort*) {
    Report(6, 0);
    return true;
}

const void* const TABLE[6] = {
    reinterpret_cast<const void*>(&Slot1), reinterpret_cast<const void*>(&Slot2),
    reinterpret_cast<const void*>(&Slot3), reinterpret_cast<const void*>(&Slot4),
    reinterpret_cast<const void*>(&Slot5), reinterpret_cast<const void*>(&Slot6),
};

}  // namespace

extern "C" __declspec(dllexport) void* CreateDevicePort() {
    ProbePort* port = static_cast<ProbePort*>(malloc(sizeof(ProbePort)));
    if (port != NULL) port->table = TABLE;
    return port;
}
