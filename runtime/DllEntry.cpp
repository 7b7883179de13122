// The entry point of a DLL built with this runtime: runs the C and C++
// initialisers of the module before its DllMain sees the attach, and its exit
// table (static destructors, last in first out) after DllMain has seen the
// detach, whether the module is unloaded by FreeLibrary or at process exit.
#include <windows.h>

#include "ExitTable.h"
#include "Initialisers.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
extern "C" void __cdecl __security_init_cookie(void);

// A module without a DllMain of its own gets one that accepts every notice.
extern "C" BOOL WINAPI iom_default_dll_main(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#pragma comment(linker, "/alternatename:DllMain=iom_default_dll_main")

namespace {

BOOL Dispatch(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (!iom_runtime::RunInitialisers()) {
            iom_runtime::RunExitTable();
            return FALSE;
        }
        if (!DllMain(instance, reason, reserved)) {
            iom_runtime::RunExitTable();
            return FALSE;
        }
        return TRUE;
    }
    const BOOL result = DllMain(instance, reason, reserved);
    if (reason == DLL_PROCESS_DETACH) iom_runtime::RunExitTable();
    return result;
}

}  // namespace

// The stack cookie is made before any protected function runs; this frame,
// entered before it, is therefore not protected itself.
extern "C" __attribute__((no_stack_protector)) BOOL WINAPI _DllMainCRTStartup(HINSTANCE instance,
                                                                              DWORD reason,
                                                                              LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) __security_init_cookie();
    return Dispatch(instance, reason, reserved);
}
