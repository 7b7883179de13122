// How Open finds its transport module: the lists, the order, what each kind
// of failure leaves behind, and that only this DLL's own folder is searched.
#include <gtest/gtest.h>

#include <string.h>

#include "ManagerScenario.h"

namespace manager_tests {
namespace {

using testing_support::FakeConfig;
using testing_support::Hub;

// Japanese, whose double-byte characters may have a backslash as second byte.
const UINT DOUBLE_BYTE_CODE_PAGE = 932;

// The ways one module of a list can fail, each with what the journal shows
// of that module while Open tries it and gives up on it.
enum class Failure { Missing, NoFactory, NullFactory, FactoryRefuses, PortRefuses };

struct FailureCase {
    const char* name;
    Failure failure;
};
void PrintTo(const FailureCase& row, std::ostream* os) { *os << row.name; }

void PrepareFailing(ManagerScenario& scenario, const std::string& module, Failure failure) {
    switch (failure) {
    case Failure::Missing: break;
    case Failure::NoFactory: scenario.AddModule(module, FakeVariant::WithoutFactory); break;
    case Failure::NullFactory: scenario.AddModule(module, FakeVariant::NullFactory); break;
    case Failure::FactoryRefuses:
        scenario.AddModule(module);
        Hub().Script(module).factory_makes_port = false;
        break;
    case Failure::PortRefuses:
        scenario.AddModule(module);
        Hub().Script(module).open_result = false;
        break;
    }
}

Texts TriedAndGivenUp(const std::string& module, Failure failure) {
    switch (failure) {
    case Failure::Missing: return {};
    case Failure::NoFactory: return On(module, {"Loaded", "Unloaded"});
    case Failure::NullFactory:
    case Failure::FactoryRefuses: return On(module, {"Loaded", "Factory", "Unloaded"});
    case Failure::PortRefuses:
        // Deleted without Close, before its module goes.
        return On(module, {"Loaded", "Factory", "Open", "Destroyed", "Unloaded"});
    }
    return {};
}

class SearchFailure : public ::testing::TestWithParam<FailureCase> {
protected:
    ManagerScenario scenario;
    FakeConfig config;
};

TEST_P(SearchFailure, NextNameIsTriedAndItsPortKept) {
    PrepareFailing(scenario, DM, GetParam().failure);
    scenario.AddModule(USB);

    ASSERT_TRUE(scenario.manager.Open(&config));
    EXPECT_NE(nullptr, scenario.manager->port);
    EXPECT_EQ(ASKED_NETWORK + TriedAndGivenUp(DM, GetParam().failure) +
                  On(USB, {"Loaded", "Factory", "Open"}),
              Journal());

    // The module kept is the one whose port opened.
    ClearJournal();
    EXPECT_TRUE(scenario.manager.Close());
    EXPECT_EQ(On(USB, {"Close", "Destroyed", "Unloaded"}), Journal());
}

TEST_P(SearchFailure, NoNameLeftFailsWithNothingKept) {
    PrepareFailing(scenario, DM, GetParam().failure);
    PrepareFailing(scenario, USB, GetParam().failure);

    EXPECT_FALSE(scenario.manager.Open(&config));
    EXPECT_EQ(nullptr, scenario.manager->port);
    EXPECT_EQ(ASKED_NETWORK + TriedAndGivenUp(DM, GetParam().failure) +
                  TriedAndGivenUp(USB, GetParam().failure),
              Journal());

    // No transport module is held: Close has nothing to unload.
    FreeLibraryWatch free_library(scenario.library.Handle());
    ASSERT_TRUE(free_library.Applied());
    ClearJournal();
    EXPECT_TRUE(scenario.manager.Close());
    EXPECT_EQ(0, free_library.calls);
    EXPECT_EQ(Texts{}, Journal());
}

INSTANTIATE_TEST_SUITE_P(EachKind, SearchFailure,
                         ::testing::Values(FailureCase{"Missing", Failure::Missing},
                                           FailureCase{"NoFactory", Failure::NoFactory},
                                           FailureCase{"NullFactory", Failure::NullFactory},
                                           FailureCase{"FactoryRefuses", Failure::FactoryRefuses},
                                           FailureCase{"PortRefuses", Failure::PortRefuses}),
                         RowName());

struct ListCase {
    const char* name;
    bool network;
    std::vector<std::string> present;
    std::vector<std::string> refusing;  // present, but their ports do not open
    bool opened;
    Texts journal;
};
void PrintTo(const ListCase& row, std::ostream* os) { *os << row.name; }

class ModuleList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ModuleList, OnlyTheChosenListIsTriedInOrder) {
    const ListCase& row = GetParam();
    ManagerScenario scenario;
    for (const std::string& module : row.present) scenario.AddModule(module);
    for (const std::string& module : row.refusing) Hub().Script(module).open_result = false;
    FakeConfig config(row.network);

    EXPECT_EQ(row.opened, scenario.manager.Open(&config));
    EXPECT_EQ(row.journal, Journal());

    // IsNetwork is asked with both arguments 0, and every port gets the
    // host's configuration itself.
    const std::vector<testing_support::Call>& calls = Hub().Journal();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(0u, calls[0].length);
    for (const testing_support::Call& call : calls) {
        if (call.what == "Open") {
            EXPECT_EQ(&config, call.data) << call.Text();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    LocalAndNetwork, ModuleList,
    ::testing::Values(
        ListCase{"LocalTakesFirstOfAll",
                 false,
                 {DM, USB, NW},
                 {},
                 true,
                 ASKED_NETWORK + On(DM, {"Loaded", "Factory", "Open"})},
        ListCase{"NetworkTakesOnlyItsOwn",
                 true,
                 {DM, USB, NW},
                 {},
                 true,
                 ASKED_NETWORK + On(NW, {"Loaded", "Factory", "Open"})},
        ListCase{"LocalNeverUsesNetworkModule", false, {NW}, {}, false, ASKED_NETWORK},
        ListCase{"NetworkNeverUsesLocalModules", true, {DM, USB}, {}, false, ASKED_NETWORK},
        ListCase{"NetworkHasNoSecondChoice",
                 true,
                 {DM, USB, NW},
                 {NW},
                 false,
                 ASKED_NETWORK + On(NW, {"Loaded", "Factory", "Open", "Destroyed", "Unloaded"})}),
    RowName());

// Open on an open object closes the old port first, whatever its Close says:
// a port that refuses to close is deleted all the same before its module
// goes, and the new search follows.
class ReopenOldPort : public ::testing::TestWithParam<bool> {};

TEST_P(ReopenOldPort, ClosedDeletedAndUnloadedBeforeTheNewSearch) {
    ManagerScenario scenario;
    scenario.AddModule(USB);
    FakeConfig config;
    ASSERT_TRUE(scenario.manager.Open(&config));
    Hub().Script(USB).close_result = GetParam();
    ClearJournal();

    EXPECT_TRUE(scenario.manager.Open(&config));
    EXPECT_EQ(On(USB, {"Close", "Destroyed", "Unloaded"}) + ASKED_NETWORK +
                  On(USB, {"Loaded", "Factory", "Open"}),
              Journal());
}

INSTANTIATE_TEST_SUITE_P(OldCloseResult, ReopenOldPort, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Closes" : "RefusesToClose";
                         });

// Restores the current directory and PATH of the test process.
class SearchPathOverride {
public:
    explicit SearchPathOverride(const std::string& folder) {
        ::GetCurrentDirectoryA(MAX_PATH, saved_directory);
        const DWORD length = ::GetEnvironmentVariableA("PATH", nullptr, 0);
        saved_path.resize(length);
        ::GetEnvironmentVariableA("PATH", &saved_path[0], length);
        saved_path.resize(length ? length - 1 : 0);
        ::SetCurrentDirectoryA(folder.c_str());
        ::SetEnvironmentVariableA("PATH", (folder + ";" + saved_path).c_str());
    }
    ~SearchPathOverride() {
        ::SetCurrentDirectoryA(saved_directory);
        ::SetEnvironmentVariableA("PATH", saved_path.c_str());
    }

private:
    char saved_directory[MAX_PATH] = {};
    std::string saved_path;
};

TEST(ModuleSearch, ModulesOutsideTheLibraryFolderAreNeverLoaded) {
    ManagerScenario scenario;  // its folder holds no transport module
    testing_support::ScenarioFolder elsewhere;
    elsewhere.AddModule(DM);
    elsewhere.AddModule(USB);
    SearchPathOverride search_path(elsewhere.Path());
    FakeConfig config;

    EXPECT_FALSE(scenario.manager.Open(&config));
    EXPECT_EQ(ASKED_NETWORK, Journal());
}

// The DLL lies in a folder so long that "qordm2_64.dll" does not fit behind
// it in MAX_PATH characters, zero included, while "qorusb2.dll" does: once
// with "qorusb2.dll" just fitting (259 characters), once with
// "qordm2_64.dll" missing by the zero alone (260). A fake module waits under
// the name a cut copy of the first name would give: it must never be loaded.
// The DLL's own path is 259 characters long, the longest that
// GetModuleFileNameA gives uncut.
TEST(ModuleSearch, LongestPathsLoadAndANameThatDoesNotFitIsSkipped) {
    const struct {
        const char* name;
        size_t folder_length;  // trailing backslash included
    } folders[] = {
        {"qorusb2.dll just fits", MAX_PATH - 1 - strlen(USB)},
        {"qordm2_64.dll misses by the zero", MAX_PATH - strlen(DM)},
    };
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.name);
        // The characters a file name has behind the folder, the zero left out.
        const size_t room = MAX_PATH - 1 - folder.folder_length;
        ManagerScenario scenario(std::string(room - 4, 'M') + ".dll", folder.folder_length);
        ASSERT_EQ(folder.folder_length, scenario.folder.Path().size());
        ASSERT_EQ(MAX_PATH - 1, scenario.folder.LibraryPath().size());
        const std::string cut_name = std::string(DM).substr(0, room);
        scenario.folder.AddFile(testing_support::FakeModuleBuild(DM, FakeVariant::Normal),
                                cut_name);
        scenario.AddModule(USB);
        FakeConfig config;

        EXPECT_TRUE(scenario.manager.Open(&config));
        EXPECT_EQ(ASKED_NETWORK + On(USB, {"Loaded", "Factory", "Open"}), Journal());
    }
}

// What GetModuleFileNameA gives Open instead of this DLL's path.
enum class LibraryPath { Unavailable, WithoutBackslash, CutInsideFolder, DoubleByteName };

LibraryPath library_path_answer;
std::string library_path_folder;  // the scenario's folder, where a module lies
int library_path_calls;

DWORD WINAPI FakeModuleFileName(HMODULE, LPSTR buffer, DWORD size) {
    ++library_path_calls;
    switch (library_path_answer) {
    case LibraryPath::Unavailable: ::SetLastError(ERROR_MOD_NOT_FOUND); return 0;
    case LibraryPath::WithoutBackslash:
        lstrcpynA(buffer, "IOManager.dll", size);
        return static_cast<DWORD>(strlen(buffer));
    case LibraryPath::CutInsideFolder: {
        // A path longer than the buffer, cut within a subfolder's name and
        // left without a terminating zero, as older systems do: the last
        // backslash that remains is that of the parent folder.
        std::string path = library_path_folder + std::string(size, 'x') + "\\IOManager.dll";
        memcpy(buffer, path.data(), size);
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    case LibraryPath::DoubleByteName:
        // The DLL's name begins with a double-byte character whose second
        // byte is 0x5C, the code of a backslash ("\x95\x5C" in code page 932).
        lstrcpynA(buffer, (library_path_folder + "\x95\x5CIOManager.dll").c_str(), size);
        return static_cast<DWORD>(strlen(buffer));
    }
    return 0;
}

// Open with GetModuleFileNameA of the scenario's DLL answering as told.
class LibraryPathAnswer {
public:
    LibraryPathAnswer(ManagerScenario& scenario, LibraryPath answer)
        : patch(scenario.library.Handle(), "kernel32.dll", "GetModuleFileNameA",
                reinterpret_cast<const void*>(&FakeModuleFileName)) {
        library_path_answer = answer;
        library_path_folder = scenario.folder.Path();
        library_path_calls = 0;
    }
    bool Applied() const { return patch.Applied(); }

private:
    testing_support::ImportPatch patch;
};

struct PathCase {
    const char* name;
    LibraryPath answer;
};
void PrintTo(const PathCase& row, std::ostream* os) { *os << row.name; }

class UnusableLibraryPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(UnusableLibraryPath, OpenFailsLoadingNothing) {
    ManagerScenario scenario;
    scenario.AddModule(USB);
    // A bare module name would be found in the current directory.
    SearchPathOverride search_path(scenario.folder.Path());
    LibraryPathAnswer answer(scenario, GetParam().answer);
    ASSERT_TRUE(answer.Applied());
    FakeConfig config;

    EXPECT_FALSE(scenario.manager.Open(&config));
    EXPECT_EQ(1, library_path_calls);
    EXPECT_EQ(nullptr, scenario.manager->port);
    EXPECT_EQ(ASKED_NETWORK, Journal());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UnusableLibraryPath,
    ::testing::Values(PathCase{"Unavailable", LibraryPath::Unavailable},
                      PathCase{"WithoutBackslash", LibraryPath::WithoutBackslash},
                      PathCase{"CutInsideFolder", LibraryPath::CutInsideFolder}),
    RowName());

// The folder of a DLL whose name holds a double-byte character ending in the
// code of a backslash is still the one that holds the module. Wine takes a
// process's ANSI code page from its locale: the entry manager_tests_cp932
// runs this test under a Japanese one.
TEST(ModuleSearch, BackslashSearchKnowsDoubleByteCharacters) {
    if (::GetACP() != DOUBLE_BYTE_CODE_PAGE) GTEST_SKIP() << "needs ANSI code page 932";
    ManagerScenario scenario;
    scenario.AddModule(USB);
    LibraryPathAnswer answer(scenario, LibraryPath::DoubleByteName);
    ASSERT_TRUE(answer.Applied());
    FakeConfig config;

    EXPECT_TRUE(scenario.manager.Open(&config));
    EXPECT_EQ(1, library_path_calls);
    EXPECT_EQ(ASKED_NETWORK + On(USB, {"Loaded", "Factory", "Open"}), Journal());
}

}  // namespace
}  // namespace manager_tests
