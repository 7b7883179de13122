// A DLL built with the runtime of the Visual Studio ABI build whose load is
// refused, in the way chosen when it is compiled:
//   PROBE_C_INITIALISER_FAILS  a C initialiser fails
//   PROBE_STATIC_THROWS        a static's constructor throws, after an
//                              earlier static was made
//   PROBE_DLLMAIN_REFUSES      DllMain refuses the attach
// It reports what its DllMain and its static see to the test program that
// loads it.
#include <windows.h>

#include "ProbeNotice.h"

namespace {

bool statics_live = false;

struct Noted {
    Noted() { statics_live = true; }
    ~Noted() {
        statics_live = false;
        ProbeNotice("static destroyed");
    }
};

Noted made_first;

#if defined(PROBE_STATIC_THROWS)
struct Throws {
    Throws() { throw 1; }
};

Throws made_second;
#endif

}  // namespace

#if defined(PROBE_C_INITIALISER_FAILS)
namespace {

int __cdecl FailingInitialiser() { return 1; }

}  // namespace

// The compiler's table of C initialisers, which the runtime runs first; an
// entry with external linkage, so that nothing discards it.
#pragma section(".CRT$XIU", long, read)
extern "C" {
extern int(__cdecl* const probe_c_initialiser)(void);
__declspec(allocate(".CRT$XIU")) int(__cdecl* const probe_c_initialiser)(void) = FailingInitialiser;
}
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        ProbeNotice("attach");
#if defined(PROBE_DLLMAIN_REFUSES)
        return FALSE;
#endif
    } else if (reason == DLL_PROCESS_DETACH) {
        ProbeNotice(statics_live ? "detach while the statics live" : "detach after the statics");
    }
    return TRUE;
}
