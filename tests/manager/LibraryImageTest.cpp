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

// The constructor, the destructor and the nine operations, under their
// Microsoft names: the product is the Visual Studio ABI build, which hosts
// and transport modules built with Visual Studio meet.
TEST_F(LibraryImage, ExportsTheClassAndNothingElse) {
    EXPECT_THAT(testing_support::ExportedNames(image),
                ::testing::UnorderedElementsAreArray(testing_support::MEMBER_EXPORTS));
}

}  // namespace
}  // namespace manager_tests
