// The entry point of a DLL built with this runtime: runs the C and C++
// initialisers of the module before its DllMain sees the attach, and its exit
// table (static destructors, last in first out) after DllMain has seen the
// detach, whether the module is unloaded by FreeLibrary or at process exit.
//
// A load can be refused on three paths, and each leaves the module as if it
// had never been loaded:
// - a C initialiser fails (returns other than 0): the exit table runs (what
//   the initialisers before it registered) and DllMain is never called;
// - a C++ initialiser (a static's constructor) throws: the same. The
//   language would call std::terminate here; a DLL that takes its host
//   process down with it because one of its statics could not be made is
//   worse for the host than a LoadLibrary that fails (ERROR_DLL_INIT_FAILED),
//   which every host handles already;
// - DllMain refuses the attach: it gets its detach from here, while the
//   statics still live, and then the exit table runs.
// The loader then sends a detach of its own, which does nothing: DllMain
// sees a detach only after an attach it accepted. An exception from DllMain
// or from a destructor at detach is not caught: Dispatch is noexcept, so
// that the language's std::terminate applies wherever the exception is
// unwound (Wine 8 was seen to unwind past a noexcept frame without it).
#include <windows.h>

#include "ExitTable.h"
#include "Initialisers.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
extern "C" void __cdecl __security_init_cookie(void);

// A module without a DllMain of its own gets one that accepts every notice.
extern "C" BOOL WINAPI iom_default_dll_main(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#pragma comment(linker, "/alternatename:DllMain=iom_default_dll_main")

namespace {

// Whether DllMain accepted DLL_PROCESS_ATTACH and has not yet seen the
// detach: only then does it get any other notice.
bool attached = false;

// False when a C initialiser failed or a C++ initialiser threw. This file is
// compiled with /EHc- (runtime/CMakeLists.txt), as Initialisers.cpp is, so
// that the catch is kept.
bool InitialisersSucceed() {
    try {
        return iom_runtime::RunInitialisers();
    } catch (...) {
        return false;
    }
}

BOOL Attach(HINSTANCE instance, LPVOID reserved) {
    if (!InitialisersSucceed()) {
        iom_runtime::RunExitTable();
        return FALSE;
    }
    if (!DllMain(instance, DLL_PROCESS_ATTACH, reserved)) {
        DllMain(instance, DLL_PROCESS_DETACH, reserved);
        iom_runtime::RunExitTable();
        return FALSE;
    }
    attached = true;
    return TRUE;
}

BOOL Detach(HINSTANCE instance, LPVOID reserved) {
    if (!attached) return TRUE;
    attached = false;
    const BOOL result = DllMain(instance, DLL_PROCESS_DETACH, reserved);
    iom_runtime::RunExitTable();
    return result;
}

BOOL Dispatch(HINSTANCE instance, DWORD reason, LPVOID reserved) noexcept {
    switch (reason) {
    case DLL_PROCESS_ATTACH: return Attach(instance, reserved);
    case DLL_PROCESS_DETACH: return Detach(instance, reserved);
    default:  // a thread's attach or detach
        return attached ? DllMain(instance, reason, reserved) : TRUE;
    }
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
