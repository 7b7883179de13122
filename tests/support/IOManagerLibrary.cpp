/*
 * Loads a copy of IOManager.dll, finds its member functions by their decorated names and runs an
 * IOManager object through them. The library's constructor picks one naming scheme for the whole
 * module and fills the function pointers; Complete() tells whether they can be used.
 * ManagerUnderTest then constructs the object in its own storage and destroys it once, so the
 * library must outlive it.
 */
#include "IOManagerLibrary.h"

#include <string.h>

namespace testing_support {

// The order is fixed: the library's constructor picks entries by index, so a moved row would bind
// a pointer to the wrong function without any error.
const MemberExport MEMBER_EXPORTS[11] = {
    {"??0IOManager@@QEAA@XZ", "_ZN9IOManagerC1Ev"},
    {"??1IOManager@@QEAA@XZ", "_ZN9IOManagerD1Ev"},
    {"?Open@IOManager@@QEAA_NPEAVIOConfig@@@Z", "_ZN9IOManager4OpenEP8IOConfig"},
    {"?Close@IOManager@@QEAA_NXZ", "_ZN9IOManager5CloseEv"},
    {"?Read@IOManager@@QEAAKPEAXK@Z", "_ZN9IOManager4ReadEPvm"},
    {"?Write@IOManager@@QEAAKPEBXK@Z", "_ZN9IOManager5WriteEPKvm"},
    {"?Execute@IOManager@@QEAA_NPEBXKPEAXPEAK@Z", "_ZN9IOManager7ExecuteEPKvmPvPm"},
    {"?ExecuteEP0@IOManager@@QEAA_NHHHHPEAXPEAK@Z", "_ZN9IOManager10ExecuteEP0EiiiiPvPm"},
    {"?SetTimeouts@IOManager@@QEAA_NKK@Z", "_ZN9IOManager11SetTimeoutsEmm"},
    {"?SetReadCallback@IOManager@@QEAA_NPEAVIOCallback@@K@Z",
     "_ZN9IOManager15SetReadCallbackEP10IOCallbackm"},
    {"?SetWriteCallback@IOManager@@QEAA_NPEAVIOCallback@@K@Z",
     "_ZN9IOManager16SetWriteCallbackEP10IOCallbackm"},
};

const char* const GNU_BASE_OBJECT_EXPORTS[2] = {"_ZN9IOManagerC2Ev", "_ZN9IOManagerD2Ev"};

bool ExportsMicrosoftNames(HMODULE module) {
    // The constructor's name alone decides; a DLL that mixed the schemes would leave pointers
    // null.
    return ::GetProcAddress(module, MEMBER_EXPORTS[0].msvc) != nullptr;
}

namespace {

template <class Function>
void Resolve(HMODULE module, const MemberExport& member, bool msvc, Function& function) {
    // A missing export yields null here, which Complete() reports later.
    function = reinterpret_cast<Function>(
        reinterpret_cast<void*>(::GetProcAddress(module, msvc ? member.msvc : member.gnu)));
}

}  // namespace

IOManagerLibrary::IOManagerLibrary(const std::string& dll_path) {
    module = ::LoadLibraryA(dll_path.c_str());
    if (module == nullptr) {
        // Read at once, before another system call can replace the code. The function pointers
        // keep their null defaults.
        load_error = ::GetLastError();
        return;
    }
    const bool msvc = ExportsMicrosoftNames(module);
    Resolve(module, MEMBER_EXPORTS[0], msvc, construct);
    Resolve(module, MEMBER_EXPORTS[1], msvc, destruct);
    Resolve(module, MEMBER_EXPORTS[2], msvc, open);
    Resolve(module, MEMBER_EXPORTS[3], msvc, close);
    Resolve(module, MEMBER_EXPORTS[4], msvc, read);
    Resolve(module, MEMBER_EXPORTS[5], msvc, write);
    Resolve(module, MEMBER_EXPORTS[6], msvc, execute);
    Resolve(module, MEMBER_EXPORTS[7], msvc, execute_ep0);
    Resolve(module, MEMBER_EXPORTS[8], msvc, set_timeouts);
    Resolve(module, MEMBER_EXPORTS[9], msvc, set_read_callback);
    Resolve(module, MEMBER_EXPORTS[10], msvc, set_write_callback);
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
    // Cleared first, so the destructor does nothing after an explicit Destroy().
    alive = false;
    library.destruct(object);
}

}  // namespace testing_support
