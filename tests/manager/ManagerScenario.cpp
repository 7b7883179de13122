/*
 * Builds the fixture the manager tests share and turns what the hub recorded into texts they can
 * compare. A scenario makes its folder first, loads the library from it, and constructs the
 * manager only after Usable has accepted that library. FreeLibraryWatch diverts the library's own
 * FreeLibrary import to a counting replacement.
 */
#include "ManagerScenario.h"

#include <stdexcept>

namespace manager_tests {
namespace {

using testing_support::Hub;
using testing_support::IOManagerLibrary;

// A library that did not load, or lacks an export, cannot construct the
// object: the test fails with the reason instead of crashing.
IOManagerLibrary& Usable(IOManagerLibrary& library) {
    if (!library.Complete())
        throw std::runtime_error("IOManager.dll copy unusable, load error " +
                                 std::to_string(library.LoadError()));
    return library;
}

}  // namespace

ManagerScenario::ManagerScenario(const std::string& library_name, size_t min_length)
    : folder(library_name, min_length), library(folder.LibraryPath()), manager(Usable(library)) {
    Hub().Reset();
    Hub().TrackModuleLoads(true);
}

Texts Journal() { return Hub().Texts(); }

void ClearJournal() { Hub().Journal().clear(); }

Texts On(const std::string& module, std::initializer_list<const char*> events) {
    Texts texts;
    for (const char* event : events) texts.push_back(module + " " + event);
    return texts;
}

FreeLibraryWatch* FreeLibraryWatch::active = nullptr;

FreeLibraryWatch::FreeLibraryWatch(HMODULE library)
    : patch(library, "kernel32.dll", "FreeLibrary",
            reinterpret_cast<const void*>(&FreeLibraryWatch::Replacement)) {
    // The replacement is a plain function with no object argument, so it finds its watch through
    // this pointer; one watch at a time can be active.
    active = this;
}

FreeLibraryWatch::~FreeLibraryWatch() { active = nullptr; }

BOOL WINAPI FreeLibraryWatch::Replacement(HMODULE module) {
    ++active->calls;
    if (active->fail) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return ::FreeLibrary(module);
}

}  // namespace manager_tests
