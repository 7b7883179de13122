// How the file policy reports what goes wrong with the real "Log.txt": each
// scenario runs in a child process under the debugger capture, with system
// calls made to fail by patching the test program's import table.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <winioctl.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CheckReportText.h"
#include "ChildProcess.h"
#include "FileOnlyLogger.h"
#include "ImportPatch.h"
#include "QuillornFolder.h"
#include "ThreadMark.h"

using testing_support::ImportPatch;
using testing_support::QuillornFolder;
using testing_support::ReportText;
using testing_support::SystemMessage;
using testing_support::WithoutCheckLine;

namespace {

const char CONSTRUCTOR[] = "PrintingPolicyFile::PrintingPolicyFile()";
const char DESTRUCTOR[] = "PrintingPolicyFile::~PrintingPolicyFile()";
const char PRINT[] = "bool PrintingPolicyFile::Print(const char*)";
const char SOURCE[] = "include/services/win/PrintingPolicyFile.h";

// --- Faults, selected by the child's argument -----------------------------

size_t fake_root_length = 0;

// A root folder of `fake_root_length` characters from the shell.
BOOL WINAPI LongRootPath(LPCITEMIDLIST, LPSTR path) {
    const std::string root = "C:\\" + std::string(fake_root_length - 3, 'r');
    ::lstrcpyA(path, root.c_str());
    return TRUE;
}

// Tells the capture how long the path was that reached CreateFileA.
HANDLE WINAPI RefusingCreateFile(LPCSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                 HANDLE) {
    ::OutputDebugStringA(("CreateFileA " + std::to_string(::lstrlenA(path))).c_str());
    ::SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
}

HRESULT WINAPI ThrowingFolderLocation(HWND, int, LPITEMIDLIST*) { throw std::bad_alloc(); }

BOOL WINAPI FailingWriteFile(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
    *written = 0;
    ::SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

decltype(&::WriteFile) original_write_file = nullptr;

// Writes all but the last byte.
BOOL WINAPI ShortWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                           LPOVERLAPPED overlapped) {
    return original_write_file(file, data, size - 1, written, overlapped);
}

using Patches = std::vector<std::unique_ptr<ImportPatch>>;

void Patch(Patches& patches, const char* dll, const char* function, const void* replacement) {
    patches.emplace_back(new ImportPatch(::GetModuleHandleA(NULL), dll, function, replacement));
}

// "", "long-root:N", "throwing-navigator", "write-fails" or "short-write".
bool ApplyFault(const std::string& fault, Patches& patches) {
    const std::string LONG_ROOT = "long-root:";
    if (fault.compare(0, LONG_ROOT.size(), LONG_ROOT) == 0) {
        fake_root_length = std::stoul(fault.substr(LONG_ROOT.size()));
        Patch(patches, "shell32.dll", "SHGetPathFromIDListA", (const void*)LongRootPath);
        Patch(patches, "kernel32.dll", "CreateFileA", (const void*)RefusingCreateFile);
    } else if (fault == "throwing-navigator") {
        Patch(patches, "shell32.dll", "SHGetSpecialFolderLocation",
              (const void*)ThrowingFolderLocation);
    } else if (fault == "write-fails") {
        Patch(patches, "kernel32.dll", "WriteFile", (const void*)FailingWriteFile);
    } else if (fault == "short-write") {
        Patch(patches, "kernel32.dll", "WriteFile", (const void*)ShortWriteFile);
        original_write_file = patches.back()->Original<decltype(&::WriteFile)>();
    }
    for (const auto& patch : patches)
        if (!patch->Applied()) return false;
    return true;
}

// Makes a file logger under the fault of args[0] (if any), prints "abc" and
// "de" through its policy and ends it. The exit code tells which of the two
// prints succeeded (1 and 2), or 9 when a fault could not be set up.
CHILD_SCENARIO(PrintTwoTextsThroughFilePolicy) {
    Patches patches;
    if (!ApplyFault(args.empty() ? "" : args[0], patches)) return 9;
    testing_support::EmitThreadMark();
    FileOnlyLogger logger;
    const bool first = logger.policy.Print("abc");
    const bool second = logger.policy.Print("de");
    return (first ? 1 : 0) | (second ? 2 : 0);
}

testing_support::MarkedCapture RunPrintTwoTexts(const std::string& fault) {
    testing_support::MarkedCapture capture =
        testing_support::RunMarkedChild("PrintTwoTextsThroughFilePolicy", {fault});
    for (std::string& text : capture.strings) text = WithoutCheckLine(text);
    return capture;
}

std::vector<std::string> InvalidFileReports(const std::string& thread,
                                            const std::string& open_context) {
    const std::string invariant = ReportText(thread, "IsValid()", "Invariant", PRINT, SOURCE);
    return {ReportText(thread, "IsValid()", open_context, CONSTRUCTOR, SOURCE), invariant,
            invariant, ReportText(thread, "IsValid()", "Invariant", DESTRUCTOR, SOURCE)};
}

// --- Tests -------------------------------------------------------------------

TEST(LogFileFailures, MissingFolderGivesOneReportAtOpeningOnePerPrintAndOneAtTheEnd) {
    QuillornFolder folder(QuillornFolder::MISSING);
    const auto capture = RunPrintTwoTexts("");
    EXPECT_EQ(0u, capture.exit_code);
    EXPECT_EQ(InvalidFileReports(capture.thread, SystemMessage(ERROR_PATH_NOT_FOUND)),
              capture.strings);
    EXPECT_FALSE(testing_support::FileExists(QuillornFolder::FolderPath()));
}

TEST(LogFileFailures, PathLongerThanItsBufferIsNeverOpened) {
    QuillornFolder folder;
    // The log path is the root and "\Quillorn\Log.txt" (17 characters); the
    // buffer holds 2047 characters and the terminating zero.
    {
        const auto capture = RunPrintTwoTexts("long-root:2030");
        std::vector<std::string> expected = {"CreateFileA 2047"};
        for (const std::string& report :
             InvalidFileReports(capture.thread, SystemMessage(ERROR_ACCESS_DENIED)))
            expected.push_back(report);
        EXPECT_EQ(expected, capture.strings) << "a path of 2047 characters is tried";
    }
    {
        const auto capture = RunPrintTwoTexts("long-root:2031");
        EXPECT_EQ(InvalidFileReports(capture.thread, SystemMessage(ERROR_FILENAME_EXCED_RANGE)),
                  capture.strings)
            << "a path of 2048 characters is not";
    }
}

// The context text of a report, as "Context: " and " \n" enclose it.
std::string ContextOf(const std::string& report) {
    const std::string open = "\nContext: ";
    const size_t begin = report.find(open);
    const size_t end = report.find(" \n", begin == std::string::npos ? 0 : begin + open.size());
    if (begin == std::string::npos || end == std::string::npos) return std::string();
    return report.substr(begin + open.size(), end - begin - open.size());
}

TEST(LogFileFailures, ThrowingNavigatorIsReportedAndLeavesThePolicyClosed) {
    QuillornFolder folder;
    const auto capture = RunPrintTwoTexts("throwing-navigator");
    EXPECT_EQ(0u, capture.exit_code);
    ASSERT_EQ(5u, capture.strings.size());
    // What the last error holds once the exception has been thrown, caught
    // and reported is the runtime's affair: the report explains whatever it
    // is with the system's message for it.
    const std::string last_error_message = ContextOf(capture.strings[1]);
    EXPECT_EQ("\r\n", last_error_message.substr(last_error_message.size() - 2));
    std::vector<std::string> expected = {"ODS {" + capture.thread +
                                         "}: DistributiveNavigator threw!\n"};
    for (const std::string& report : InvalidFileReports(capture.thread, last_error_message))
        expected.push_back(report);
    EXPECT_EQ(expected, capture.strings);
    EXPECT_FALSE(folder.LogExists());
}

TEST(LogFileFailures, FailedOrShortWriteIsReportedEachTime) {
    const struct {
        const char* fault;
        const char* expression;
        std::string context;
        const char* file_after;
    } cases[] = {
        {"write-fails", "file_written_ok", SystemMessage(ERROR_DISK_FULL), ""},
        {"short-write", "(bytes_written == bytes_available)", "", "abd"},
    };
    for (const auto& c : cases) {
        QuillornFolder folder;
        const auto capture = RunPrintTwoTexts(c.fault);
        const std::string report =
            ReportText(capture.thread, c.expression, c.context, PRINT, SOURCE);
        EXPECT_EQ(0u, capture.exit_code) << c.fault;
        EXPECT_EQ(std::vector<std::string>({report, report}), capture.strings) << c.fault;
        EXPECT_EQ(c.file_after, folder.Log()) << c.fault;
    }
}

unsigned long long FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A file of `size` bytes that takes no room on disk.
void MakeSparseFile(const std::string& path, unsigned long long size) {
    const HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD returned = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, NULL, 0, NULL, 0, &returned, NULL);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    EXPECT_TRUE(::SetFilePointerEx(file, end, NULL, FILE_BEGIN) && ::SetEndOfFile(file));
    ::CloseHandle(file);
}

TEST(LogFileFailures, FileOfFourGigabytesLessOneByteTakesNoMoreText) {
    QuillornFolder folder;
    const unsigned long long FULL = 0xFFFFFFFFULL;
    MakeSparseFile(QuillornFolder::LogPath(), FULL);
    ASSERT_EQ(FULL, FileSize(QuillornFolder::LogPath()));
    const auto capture = RunPrintTwoTexts("");
    // The position 0xFFFFFFFF is the failure value itself; the last error
    // then says that nothing failed.
    const std::string report = ReportText(capture.thread, "(((DWORD)-1) != moved_file_pointer)",
                                          SystemMessage(ERROR_SUCCESS), PRINT, SOURCE);
    EXPECT_EQ(0u, capture.exit_code);
    EXPECT_EQ(std::vector<std::string>({report, report}), capture.strings);
    EXPECT_EQ(FULL, FileSize(QuillornFolder::LogPath()));
}

}  // namespace
