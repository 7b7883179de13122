// The version resource of IOManager.dll, read back as Windows' file
// properties read it, and the version iohost reports.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ProgramRun.h"
#include "ScenarioFolder.h"

namespace {

// The version block of a file, empty when it has none.
std::vector<char> VersionBlock(const std::string& path) {
    DWORD ignored = 0;
    // A size of 0 means the version data can't be had, whether the file is missing or holds no
    // version resource.
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<char> block(size);
    // The size is tested first, so no read is tried into a zero-length buffer; a failed read
    // clears the block, and callers need to check only for empty.
    if (size == 0 || !::GetFileVersionInfoA(path.c_str(), 0, size, block.data())) block.clear();
    return block;
}

// An absent or zero-length string gives "(absent)", so a comparison fails with readable text
// instead of using a null pointer.
std::string StringValue(std::vector<char>& block, const std::string& name) {
    void* value = nullptr;
    UINT length = 0;
    // The table key is language 0409 (US English) and code page 04B0 (1200, Unicode); strings
    // stored under another key count as absent.
    const std::string query = "\\StringFileInfo\\040904B0\\" + name;
    if (!::VerQueryValueA(block.data(), query.c_str(), &value, &length) || length == 0)
        return "(absent)";
    // The value points into the block, so the returned string is a copy that outlives it.
    return static_cast<const char*>(value);
}

std::string DllPath() { return testing_support::ProgramFolder() + "IOManager.dll"; }

TEST(VersionResource, FixedPartCarriesTheProjectVersion) {
    std::vector<char> block = VersionBlock(DllPath());
    ASSERT_FALSE(block.empty()) << "no version resource in " << DllPath();
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueA(block.data(), "\\", &value, &length));
    // The length is checked before the cast below reads the block as this structure.
    ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), length);
    const VS_FIXEDFILEINFO& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(0xFEEF04BDu, fixed.dwSignature);
    // MAKELONG takes the low word first: version 2.5 gives 0x00020005.
    const DWORD most = MAKELONG(IOMANAGER_VERSION_MINOR, IOMANAGER_VERSION_MAJOR);
    // The patch is the high word and the fourth part is 0: patch 3 gives 0x00030000.
    const DWORD least = MAKELONG(0, IOMANAGER_VERSION_PATCH);
    EXPECT_EQ(most, fixed.dwFileVersionMS);
    EXPECT_EQ(least, fixed.dwFileVersionLS);
    EXPECT_EQ(most, fixed.dwProductVersionMS);
    EXPECT_EQ(least, fixed.dwProductVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed.dwFileType);
}

TEST(VersionResource, TextsNameProductVersionAndCopyright) {
    std::vector<char> block = VersionBlock(DllPath());
    ASSERT_FALSE(block.empty()) << "no version resource in " << DllPath();
    const struct {
        const char* name;
        const char* value;
    } texts[] = {
        {"ProductName", IOMANAGER_PRODUCT_NAME}, {"FileDescription", IOMANAGER_DESCRIPTION},
        {"CompanyName", IOMANAGER_COMPANY},      {"LegalCopyright", IOMANAGER_COPYRIGHT},
        {"FileVersion", IOMANAGER_VERSION},      {"ProductVersion", IOMANAGER_VERSION},
        {"OriginalFilename", "IOManager.dll"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the name tells which text differed.
    for (const auto& text : texts)
        EXPECT_EQ(text.value, StringValue(block, text.name)) << text.name;
}

TEST(VersionResource, IohostReportsTheVersion) {
    const std::string iohost = testing_support::ProgramFolder() + "iohost.exe";
    // The quotes keep a path with spaces as one argument.
    const testing_support::ProgramOutput run =
        testing_support::RunProgram("\"" + iohost + "\" --exec zz --version");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(0u, run.exit_code);
    // Standard output in text mode ends the line in CR LF.
    EXPECT_EQ(std::string("iohost (IOManager) ") + IOMANAGER_VERSION + "\r\n", run.standard_output);
    EXPECT_EQ("", run.standard_error);
}

}  // namespace
