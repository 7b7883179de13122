// What IOManager.dll links with and what it offers, read from its PE
// directories: a host machine has only the system's DLLs, and a host links
// against exactly the class.
#include <gmock/gmock.h>

#include <windows.h>

#include "IOManagerLibrary.h"
#include "PeDirectories.h"
#include "ScenarioFolder.h"

namespace manager_tests {
namespace {

using testing_support::ProgramFolder;

std::string SystemFolder() {
    char folder[MAX_PATH] = {};
    ::GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\";
}

bool IsFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The DLL mapped as an image without resolving its imports, so that it is
// read even when one of them is missing from the machine.
class LibraryImage : public ::testing::Test {
protected:
    void SetUp() override {
        image = ::LoadLibraryExA((ProgramFolder() + "IOManager.dll").c_str(), nullptr,
                                 DONT_RESOLVE_DLL_REFERENCES);
        ASSERT_NE(nullptr, image) << ::GetLastError();
    }
    void TearDown() override {
        if (image != nullptr) ::FreeLibrary(image);
    }
    HMODULE image = nullptr;
};

// A system DLL is one the system itself keeps in its system folder; the
// compiler's runtime DLLs (libstdc++, libgcc, libwinpthread) are not.
TEST_F(LibraryImage, ImportsOnlySystemDlls) {
    const std::vector<std::string> imports = testing_support::ImportedModuleNames(image);
    EXPECT_THAT(imports, ::testing::Contains(::testing::StrCaseEq("KERNEL32.dll")));
    for (const std::string& name : imports)
        EXPECT_TRUE(IsFile(SystemFolder() + name)) << name << " is not a system DLL";
}

// The constructor, the destructor and the nine operations, under the names
// of the DLL's C++ ABI.
TEST_F(LibraryImage, ExportsTheClassAndNothingElse) {
    std::vector<std::string> expected;
    const bool msvc = testing_support::ExportsMicrosoftNames(image);
    for (const testing_support::MemberExport& member : testing_support::MEMBER_EXPORTS)
        expected.push_back(msvc ? member.msvc : member.gnu);
    if (!msvc)
        expected.insert(expected.end(), std::begin(testing_support::GNU_BASE_OBJECT_EXPORTS),
                        std::end(testing_support::GNU_BASE_OBJECT_EXPORTS));
    EXPECT_THAT(testing_support::ExportedNames(image),
                ::testing::UnorderedElementsAreArray(expected));
}

// The product is the Visual Studio ABI build: hosts and transport modules
// built with Visual Studio meet it.
TEST_F(LibraryImage, IsTheVisualStudioAbiBuild) {
    EXPECT_TRUE(testing_support::ExportsMicrosoftNames(image));
}

}  // namespace
}  // namespace manager_tests
