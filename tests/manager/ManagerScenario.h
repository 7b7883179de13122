#ifndef TESTS_MANAGER_MANAGERSCENARIO_H
#define TESTS_MANAGER_MANAGERSCENARIO_H

#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "CaseTables.h"
#include "IOManagerLibrary.h"
#include "ImportPatch.h"
#include "ScenarioFolder.h"
#include "ScriptedHub.h"
#include "Texts.h"

namespace manager_tests {

using testing_support::DM;
using testing_support::FakeVariant;
using testing_support::NW;
using testing_support::RowName;
using testing_support::USB;
using testing_support::Texts;
using testing_support::operator+;

// One scenario of the manager: a folder of its own with a copy of
// IOManager.dll, that copy loaded, and an IOManager constructed through it
// in 0xCD-filled storage. The hub starts empty and journals module loads
// and unloads as well as the calls. Members go in reverse order: the
// manager (closing whatever is open), the library, then the folder.
class ManagerScenario {
public:
    explicit ManagerScenario(const std::string& library_name = "IOManager.dll",
                             size_t min_length = 0);

    void AddModule(const std::string& file_name, FakeVariant variant = FakeVariant::Normal) {
        folder.AddModule(file_name, variant);
    }

    testing_support::ScenarioFolder folder;
    testing_support::IOManagerLibrary library;
    testing_support::ManagerUnderTest manager;
};

// The journal so far as texts, and a fresh start of it.
Texts Journal();
void ClearJournal();

// The journal texts of `events` on one module, in order:
// On("qorusb2.dll", {"Loaded", "Factory"}) is
// {"qorusb2.dll Loaded", "qorusb2.dll Factory"}.
Texts On(const std::string& module, std::initializer_list<const char*> events);

// The one call the host's configuration sees in every Open.
const Texts ASKED_NETWORK = {"config IsNetwork"};

// Watches FreeLibrary inside one loaded IOManager.dll: counts the calls and,
// while `fail` is set, fails them without unloading anything.
class FreeLibraryWatch {
public:
    explicit FreeLibraryWatch(HMODULE library);
    ~FreeLibraryWatch();
    bool Applied() const { return patch.Applied(); }

    int calls = 0;
    bool fail = false;

private:
    static BOOL WINAPI Replacement(HMODULE module);
    static FreeLibraryWatch* active;
    testing_support::ImportPatch patch;
};

}  // namespace manager_tests

#endif
