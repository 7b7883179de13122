#include "Initialisers.h"

namespace {

typedef int(__cdecl* CheckedInitialiser)(void);
typedef void(__cdecl* Initialiser)(void);

}  // namespace

// The system C runtime's loops over a table of initialisers, from `begin`
// up to `end`, skipping null slots; _initterm_e stops at the first one that
// returns other than 0 and returns that value.
extern "C" __declspec(dllimport) int __cdecl _initterm_e(CheckedInitialiser* begin,
                                                         CheckedInitialiser* end);
extern "C" __declspec(dllimport) void __cdecl _initterm(Initialiser* begin, Initialiser* end);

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

namespace iom_runtime {

// This file is compiled with /EHc- (runtime/CMakeLists.txt): with /EHsc the
// compiler takes the C runtime's loops, being extern "C", for functions that
// never throw, and a static's constructor throws through them.
bool RunInitialisers() {
    if (_initterm_e(iom_c_initialisers_begin, iom_c_initialisers_end) != 0) return false;
    _initterm(iom_cxx_initialisers_begin, iom_cxx_initialisers_end);
    return true;
}

}  // namespace iom_runtime
