#include "ModuleHandles.h"

namespace iomanager {

HMODULE& LibraryModule() {
    static HMODULE library_module = NULL;
    return library_module;
}

HMODULE& TransportModule() {
    static HMODULE transport_module = NULL;
    return transport_module;
}

const IOManager*& PortHolder() {
    static const IOManager* port_holder = NULL;
    return port_holder;
}

}  // namespace iomanager

// Records the DLL's own handle and does nothing else: nothing is closed or
// unloaded on detach.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) iomanager::LibraryModule() = instance;
    return TRUE;
}
