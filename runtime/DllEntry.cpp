// The entry point of a DLL built with this runtime: runs the C and C++
// initialisers of the module before its DllMain sees the attach, and its exit
// table (static destructors, last in first out) after DllMain has seen the
// detach, whether the module is unloaded by FreeLibrary or at process exit.
#include <windows.h>

#include "ExitTable.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
extern "C" void __cdecl __security_init_cookie(void);

// A module without a DllMain of its own gets one that accepts every notice.
extern "C" BOOL WINAPI iom_default_dll_main(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#pragma comment(linker, "/alternatename:DllMain=iom_default_dll_main")

namespace {

typedef int(__cdecl* CheckedInitialiser)(void);
typedef void(__cdecl* Initialiser)(void);

}  // namespace

// The compiler puts a pointer to each C initialiser in .CRT$XIC..XIY and to
// each C++ dynamic initialiser in .CRT$XCU; the linker sorts the sections by
// name, so these bounds enclose them. Empty slots are null.
#pragma section(".CRT$XIA", long, read)
#pragma section(".CRT$XIZ", long, read)
#pragma section(".CRT$XCA", long, read)
#pragma section(".CRT$XCZ", long, read)
extern "C" {
__declspec(allocate(".CRT$XIA")) CheckedInitialiser iom_c_initialisers_begin[] = {nullptr};
__declspec(allocate(".CRT$XIZ")) CheckedInitialiser iom_c_initialisers_end[] = {nullptr};
__declspec(allocate(".CRT$XCA")) Initialiser iom_cxx_initialisers_begin[] = {nullptr};
__declspec(allocate(".CRT$XCZ")) Initialiser iom_cxx_initialisers_end[] = {nullptr};
}

namespace {

// False when a C initialiser failed: the module then refuses to load.
bool RunInitialisers() {
    for (CheckedInitialiser* at = iom_c_initialisers_begin; at < iom_c_initialisers_end; ++at)
        if (*at != nullptr && (*at)() != 0) return false;
    for (Initialiser* at = iom_cxx_initialisers_begin; at < iom_cxx_initialisers_end; ++at)
        if (*at != nullptr) (*at)();
    return true;
}

}  // namespace

namespace {

BOOL Dispatch(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (!RunInitialisers()) {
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
