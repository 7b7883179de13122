#include "Initialisers.h"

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

namespace iom_runtime {

bool RunInitialisers() {
    for (CheckedInitialiser* at = iom_c_initialisers_begin; at < iom_c_initialisers_end; ++at)
        if (*at != nullptr && (*at)() != 0) return false;
    for (Initialiser* at = iom_cxx_initialisers_begin; at < iom_cxx_initialisers_end; ++at)
        if (*at != nullptr) (*at)();
    return true;
}

}  // namespace iom_runtime
