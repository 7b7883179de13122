// The module logger "IOManager" over the real "Debug.ini" and "Log.txt" of
// the test prefix. Its settings are read once per process, so every
// configuration runs in a child process under the debugger capture.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CheckReportText.h"
#include "ChildProcess.h"
#include "ImportPatch.h"
#include "QuillornFolder.h"
#include "Texts.h"
#include "ThreadMark.h"
#include "ThrowingProfileReads.h"
#include "services/win/ModuleLogger.h"

using testing_support::MarkedCapture;
using testing_support::Announcement;
using testing_support::QuillornFolder;
using testing_support::RunMarkedChild;

namespace {

typedef testing_support::Texts Strings;
using testing_support::operator+;

const Strings EXCEPTION_MESSAGE = {"Module ", "IOManager",
                                   ": exception thrown during initialization", "\n"};

// A line with only the time in its prefix: "[<time>]: <message>" and CR LF.
// The time text is the locale's, so only its shape is known.
bool IsTimedLine(const std::string& line, const std::string& message) {
    static const std::regex TIME_PREFIX(R"(\[\d{1,2}:\d{2}:\d{2}( [AP]M)?\]: )");
    const std::string end = message + "\r\n";
    if (line.size() < end.size() || line.compare(line.size() - end.size(), end.size(), end) != 0)
        return false;
    return std::regex_match(line.substr(0, line.size() - end.size()), TIME_PREFIX);
}

// The report of the file policy's check "IsValid()".
std::string PolicyReport(const std::string& thread, const std::string& context,
                         const std::string& signature) {
    return testing_support::ReportText(thread, "IsValid()", context, signature,
                                       "include/services/win/PrintingPolicyFile.h");
}

Strings WithoutCheckLines(Strings captured) {
    for (std::string& text : captured) text = testing_support::WithoutCheckLine(text);
    return captured;
}

// A child that printed `leading`, then the line "abc" with only the time in
// its prefix, on the debugger console and in the log file alike.
void ExpectStringsThenTimedLine(const MarkedCapture& capture, const Strings& leading,
                                const QuillornFolder& folder) {
    EXPECT_EQ(0u, capture.exit_code);
    ASSERT_EQ(leading.size() + 1, capture.strings.size());
    EXPECT_EQ(leading, Strings(capture.strings.begin(), capture.strings.end() - 1));
    EXPECT_TRUE(IsTimedLine(capture.strings.back(), "abc")) << capture.strings.back();
    EXPECT_EQ(capture.strings.back(), folder.Log());
}

// --- Child scenarios -----------------------------------------------------------

// The first trace line of a process, optionally with the settings reading
// interrupted by an exception at the profile read args[0].
CHILD_SCENARIO(TraceOneLine) {
    std::unique_ptr<ThrowingProfileReads> throwing;
    if (!args.empty()) {
        throwing.reset(new ThrowingProfileReads(std::stoi(args[0])));
        if (!throwing->Applied()) return 9;
    }
    testing_support::EmitThreadMark();
    ModuleLogger().PrintLine("abc");
    return 0;
}

// Asks whether the logger prints before any line, then traces one: exit
// code PRINTS_EXIT or SILENT_EXIT.
const int PRINTS_EXIT = 20;
const int SILENT_EXIT = 21;
CHILD_SCENARIO(AskThenTraceOneLine) {
    testing_support::EmitThreadMark();
    const bool prints = ModuleLoggerPrints();
    ModuleLogger().PrintLine("abc");
    return prints ? PRINTS_EXIT : SILENT_EXIT;
}

CHILD_SCENARIO(ChangeSettingsBetweenLines) {
    testing_support::EmitThreadMark();
    ModuleLogger().PrintLine("abc");
    testing_support::WriteFileBytes(QuillornFolder::SettingsPath(), "[Modules]\nIOManager=0\n");
    ModuleLogger().PrintLine("def");
    return 0;
}

CHILD_SCENARIO(FirstLinesFromTwoThreadsAtOnce) {
    testing_support::EmitThreadMark();
    const HANDLE start = ::CreateEventA(NULL, TRUE, FALSE, NULL);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([start, i] {
            ::WaitForSingleObject(start, INFINITE);
            ModuleLogger().PrintLine("thread %d", i);
        });
    ::Sleep(20);
    ::SetEvent(start);
    for (std::thread& thread : threads) thread.join();
    ::CloseHandle(start);
    return 0;
}

void WINAPI ThrowingOutputDebugString(LPCSTR) { throw std::runtime_error("debugger output"); }

// True when no handle of the file is open: only then may it be opened
// without sharing.
bool FileIsClosed(const std::string& path) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

// The set-up is left by an exception (every debugger output throws, even
// the reader's own message of its exception), then made again.
CHILD_SCENARIO(SetUpLeftByExceptionThenMadeAgain) {
    {
        testing_support::ImportPatch throwing(::GetModuleHandleA(NULL), "kernel32.dll",
                                              "OutputDebugStringA",
                                              (const void*)ThrowingOutputDebugString);
        if (!throwing.Applied()) return 9;
        bool threw = false;
        try {
            ModuleLogger();
        } catch (const std::runtime_error&) {
            threw = true;
        }
        if (!threw) return 1;
    }
    if (!FileIsClosed(QuillornFolder::LogPath())) return 2;
    testing_support::EmitThreadMark();
    ModuleLogger().PrintLine("abc");
    return 0;
}

void* __cdecl NoMemory(size_t) { return NULL; }

// The module logger made while the heap gives nothing, so that there is no
// path for either file; then a line.
CHILD_SCENARIO(FirstLineWithoutHeap) {
    testing_support::EmitThreadMark();
    {
        testing_support::ImportPatch no_heap(::GetModuleHandleA(NULL), "msvcrt.dll", "malloc",
                                             (const void*)NoMemory);
        if (!no_heap.Applied()) return 9;
        ModuleLogger();
    }
    ModuleLogger().PrintLine("abc");
    return 0;
}

// --- Tests -------------------------------------------------------------------------

TEST(ModuleLogger, LevelDecidesWhereLinesGoAndIsAnnouncedInSixPieces) {
    const struct {
        const char* settings;  // null: no "Debug.ini"
        const char* level_text;
        bool on_console;
        bool in_file;
    } cases[] = {
        {nullptr, " does not log", false, false},
        {"[Modules]\nIOManager=0\n", " does not log", false, false},
        {"[Modules]\nIOManager=1\n", " logs to debug console", true, false},
        {"[Modules]\nIOManager=2\n", " logs to file", true, true},
        {"[Modules]\nScanner=2\n", " does not log", false, false},
        // Levels beyond 2 log to the debugger console and say so.
        {"[Modules]\nIOManager=3\n", " logs to debug console", true, false},
        {"[Modules]\nIOManager=6844\n", " logs to debug console", true, false},
    };
    for (const auto& c : cases) {
        QuillornFolder folder;
        if (c.settings) folder.WriteSettings(c.settings);
        const char* shown = c.settings ? c.settings : "(no file)";
        const MarkedCapture capture = RunMarkedChild("TraceOneLine");
        EXPECT_EQ(0u, capture.exit_code) << shown;
        // Without "Format" keys a line is its message and the file's CR LF,
        // on the debugger console too.
        Strings expected = Announcement(c.level_text);
        if (c.on_console) expected.push_back("abc\r\n");
        EXPECT_EQ(expected, capture.strings) << shown;
        EXPECT_TRUE(folder.LogExists()) << shown << ": the file is made whatever the level";
        EXPECT_EQ(c.in_file ? "abc\r\n" : "", folder.Log()) << shown;

        // Asking whether it prints makes the logger as the first line does,
        // and tells the truth about the lines.
        folder.WriteLog("");
        const MarkedCapture answer = RunMarkedChild("AskThenTraceOneLine");
        EXPECT_EQ(c.on_console ? PRINTS_EXIT : SILENT_EXIT, answer.exit_code) << shown;
        EXPECT_EQ(expected, answer.strings) << shown;
        EXPECT_EQ(c.in_file ? "abc\r\n" : "", folder.Log()) << shown;
    }
}

TEST(ModuleLogger, FormatKeysShapeThePrefix) {
    {
        QuillornFolder folder;
        folder.WriteSettings("[Modules]\nIOManager=2\n[Format]\nShowModule=6844\nShowThread=5\n");
        const MarkedCapture capture = RunMarkedChild("TraceOneLine");
        const std::string line = "IOManager {" + capture.thread + "}: abc\r\n";
        EXPECT_EQ(Announcement(" logs to file") + Strings{line}, capture.strings);
        EXPECT_EQ(line, folder.Log());
    }
    {
        QuillornFolder folder;
        folder.WriteSettings(
            "[Modules]\nIOManager=2\n[Format]\nShowTime=1\nShowModule=0\nShowThread=0\n");
        ExpectStringsThenTimedLine(RunMarkedChild("TraceOneLine"), Announcement(" logs to file"),
                                   folder);
    }
}

TEST(ModuleLogger, LogFileAlreadyHoldingLinesIsAppendedTo) {
    QuillornFolder folder;
    folder.WriteSettings("[Modules]\nIOManager=2\n");
    folder.WriteLog("from an earlier process\r\n");
    EXPECT_EQ(0u, RunMarkedChild("TraceOneLine").exit_code);
    EXPECT_EQ(0u, RunMarkedChild("TraceOneLine").exit_code);
    EXPECT_EQ("from an earlier process\r\nabc\r\nabc\r\n", folder.Log());
}

TEST(ModuleLogger, MissingFolderIsReportedBeforeTheSettingsAndAgainAtExit) {
    QuillornFolder folder(QuillornFolder::MISSING);
    const MarkedCapture capture = RunMarkedChild("TraceOneLine");
    EXPECT_EQ(0u, capture.exit_code);
    const Strings expected =
        Strings{PolicyReport(capture.thread, testing_support::SystemMessage(ERROR_PATH_NOT_FOUND),
                             "PrintingPolicyFile::PrintingPolicyFile()")} +
        Announcement(" does not log") +
        // The process's end destroys the module logger on the main thread.
        Strings{
            PolicyReport(capture.thread, "Invariant", "PrintingPolicyFile::~PrintingPolicyFile()")};
    EXPECT_EQ(expected, WithoutCheckLines(capture.strings));
}

TEST(ModuleLogger, UnopenableFileAtLevelTwoCostsAReportPerLineAndKeepsTheConsole) {
    QuillornFolder folder;
    folder.WriteSettings("[Modules]\nIOManager=2\n");
    // A folder where the file should be: opening it is refused.
    ASSERT_TRUE(::CreateDirectoryA(QuillornFolder::LogPath().c_str(), NULL));
    const MarkedCapture capture = RunMarkedChild("TraceOneLine");
    ::RemoveDirectoryA(QuillornFolder::LogPath().c_str());
    EXPECT_EQ(0u, capture.exit_code);
    const std::string invariant =
        PolicyReport(capture.thread, "Invariant", "bool PrintingPolicyFile::Print(const char*)");
    const Strings expected =
        Strings{PolicyReport(capture.thread, testing_support::SystemMessage(ERROR_ACCESS_DENIED),
                             "PrintingPolicyFile::PrintingPolicyFile()")} +
        Announcement(" logs to file") +
        Strings{
            "abc\r\n", invariant,
            PolicyReport(capture.thread, "Invariant", "PrintingPolicyFile::~PrintingPolicyFile()")};
    EXPECT_EQ(expected, WithoutCheckLines(capture.strings));
}

TEST(ModuleLogger, NoPathForTheSettingsReadsAsNoSettings) {
    QuillornFolder folder;
    folder.WriteSettings("[Modules]\nIOManager=2\n");
    const MarkedCapture capture = RunMarkedChild("FirstLineWithoutHeap");
    EXPECT_EQ(0u, capture.exit_code);
    // Among the reports of the failed allocations: the file that could not
    // be opened for want of memory, the announcement with an empty path, and
    // no line.
    const Strings captured = WithoutCheckLines(capture.strings);
    const std::string open_report =
        PolicyReport(capture.thread, testing_support::SystemMessage(ERROR_NOT_ENOUGH_MEMORY),
                     "PrintingPolicyFile::PrintingPolicyFile()");
    Strings announcement = Announcement(" does not log");
    announcement[4] = "";
    const auto opened = std::find(captured.begin(), captured.end(), open_report);
    EXPECT_NE(captured.end(), opened) << ::testing::PrintToString(captured);
    EXPECT_NE(captured.end(),
              std::search(opened, captured.end(), announcement.begin(), announcement.end()))
        << ::testing::PrintToString(captured);
    EXPECT_EQ(captured.end(), std::find(captured.begin(), captured.end(), "abc\r\n"));
}

TEST(ModuleLogger, SettingsAreReadOncePerProcess) {
    QuillornFolder folder;
    folder.WriteSettings("[Modules]\nIOManager=2\n");
    const MarkedCapture capture = RunMarkedChild("ChangeSettingsBetweenLines");
    EXPECT_EQ(0u, capture.exit_code);
    EXPECT_EQ((Announcement(" logs to file") + Strings{"abc\r\n", "def\r\n"}), capture.strings);
    EXPECT_EQ("abc\r\ndef\r\n", folder.Log());
}

TEST(ModuleLogger, TwoThreadsMakingTheFirstLineAtOnceShareOneLogger) {
    QuillornFolder folder;
    folder.WriteSettings("[Modules]\nIOManager=1\n");
    const MarkedCapture capture = RunMarkedChild("FirstLinesFromTwoThreadsAtOnce");
    ASSERT_EQ(8u, capture.strings.size());
    EXPECT_EQ(Announcement(" logs to debug console"),
              Strings(capture.strings.begin(), capture.strings.begin() + 6));
    Strings lines(capture.strings.begin() + 6, capture.strings.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(Strings({"thread 0\r\n", "thread 1\r\n"}), lines);
}

TEST(ModuleLogger, ExceptionWhileReadingSettingsIsAnnouncedAndKeepsWhatWasSet) {
    const char settings[] =
        "[Modules]\nIOManager=2\n[Format]\nShowTime=1\nShowModule=1\nShowThread=1\n";
    {
        QuillornFolder folder;
        folder.WriteSettings(settings);
        const MarkedCapture capture = RunMarkedChild("TraceOneLine", {"1"});
        EXPECT_EQ(0u, capture.exit_code);
        EXPECT_EQ(EXCEPTION_MESSAGE, capture.strings) << "level unread: the module does not log";
        EXPECT_TRUE(folder.LogExists());
        EXPECT_EQ("", folder.Log());
    }
    {
        QuillornFolder folder;
        folder.WriteSettings(settings);
        // Level and ShowTime read; ShowModule throws; ShowThread unread.
        ExpectStringsThenTimedLine(RunMarkedChild("TraceOneLine", {"3"}),
                                   Announcement(" logs to file") + EXCEPTION_MESSAGE, folder);
    }
}

TEST(ModuleLogger, SetUpLeftByAnExceptionClosesTheFileAndStartsAgainOnTheNextCall) {
    QuillornFolder folder;
    folder.WriteSettings("[Modules]\nIOManager=2\n");
    const MarkedCapture capture = RunMarkedChild("SetUpLeftByExceptionThenMadeAgain");
    EXPECT_EQ(0u, capture.exit_code) << "1: nothing thrown, 2: the file left open";
    EXPECT_EQ(Announcement(" logs to file") + Strings{"abc\r\n"}, capture.strings);
    EXPECT_EQ("abc\r\n", folder.Log());
}

}  // namespace
