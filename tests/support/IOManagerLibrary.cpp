#include "IOManagerLibrary.h"

#include <string.h>

namespace testing_support {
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
    // The exported names of the class, as this compiler decorates them.
    Resolve(module, "_ZN9IOManagerC1Ev", construct);
    Resolve(module, "_ZN9IOManagerD1Ev", destruct);
    Resolve(module, "_ZN9IOManager4OpenEP8IOConfig", open);
    Resolve(module, "_ZN9IOManager5CloseEv", close);
    Resolve(module, "_ZN9IOManager4ReadEPvm", read);
    Resolve(module, "_ZN9IOManager5WriteEPKvm", write);
    Resolve(module, "_ZN9IOManager7ExecuteEPKvmPvPm", execute);
    Resolve(module, "_ZN9IOManager10ExecuteEP0EiiiiPvPm", execute_ep0);
    Resolve(module, "_ZN9IOManager11SetTimeoutsEmm", set_timeouts);
    Resolve(module, "_ZN9IOManager15SetReadCallbackEP10IOCallbackm", set_read_callback);
    Resolve(module, "_ZN9IOManager16SetWriteCallbackEP10IOCallbackm", set_write_callback);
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
