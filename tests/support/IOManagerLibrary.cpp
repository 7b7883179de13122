#include "IOManagerLibrary.h"

#include <string.h>

namespace testing_support {

const char* const MEMBER_EXPORTS[11] = {
    "??0IOManager@@QEAA@XZ",
    "??1IOManager@@QEAA@XZ",
    "?Open@IOManager@@QEAA_NPEAVIOConfig@@@Z",
    "?Close@IOManager@@QEAA_NXZ",
    "?Read@IOManager@@QEAAKPEAXK@Z",
    "?Write@IOManager@@QEAAKPEBXK@Z",
    "?Execute@IOManager@@QEAA_NPEBXKPEAXPEAK@Z",
    "?ExecuteEP0@IOManager@@QEAA_NHHHHPEAXPEAK@Z",
    "?SetTimeouts@IOManager@@QEAA_NKK@Z",
    "?SetReadCallback@IOManager@@QEAA_NPEAVIOCallback@@K@Z",
    "?SetWriteCallback@IOManager@@QEAA_NPEAVIOCallback@@K@Z",
};

namespace {

template <class Function>
void Resolve(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

IOManagerLibrary::IOManagerLibrary(const std::string& dll_path) {
    module = ::LoadLibraryA(dll_path.c_str());
    if (module == nullptr) {
        load_error = ::GetLastError();
        return;
    }
    Resolve(module, MEMBER_EXPORTS[0], construct);
    Resolve(module, MEMBER_EXPORTS[1], destruct);
    Resolve(module, MEMBER_EXPORTS[2], open);
    Resolve(module, MEMBER_EXPORTS[3], close);
    Resolve(module, MEMBER_EXPORTS[4], read);
    Resolve(module, MEMBER_EXPORTS[5], write);
    Resolve(module, MEMBER_EXPORTS[6], execute);
    Resolve(module, MEMBER_EXPORTS[7], execute_ep0);
    Resolve(module, MEMBER_EXPORTS[8], set_timeouts);
    Resolve(module, MEMBER_EXPORTS[9], set_read_callback);
    Resolve(module, MEMBER_EXPORTS[10], set_write_callback);
}

IOManagerLibrary::~IOManagerLibrary() {
    if (module != nullptr) ::FreeLibrary(module);
}

bool IOManagerLibrary::Complete() const {
    return module && construct && destruct && open && close && read && write && execute &&
           execute_ep0 && set_timeouts && set_read_callback && set_write_callback;
}

ManagerUnderTest::ManagerUnderTest(IOManagerLibrary& library)
    : library(library), object(reinterpret_cast<IOManager*>(storage)), alive(true) {
    // Garbage in the storage, so that a field the constructor forgets shows.
    memset(storage, 0xCD, sizeof(storage));
    library.construct(object);
}

ManagerUnderTest::~ManagerUnderTest() { Destroy(); }

void ManagerUnderTest::Destroy() {
    if (!alive) return;
    alive = false;
    library.destruct(object);
}

}  // namespace testing_support
