/*
 * Checks how Logger builds lines and texts and where it sends them, in two ways. Whatever reaches
 * the debugger console is printed by a CHILD_SCENARIO in a child process, and the test of the same
 * section runs that scenario by name and compares the captured strings and the exit code.
 * Conversion, length limits and the cost of silent prints are checked in the test process itself,
 * through a policy that stores each text. System functions are replaced by patching import tables,
 * so a scenario first makes sure that its patches applied and otherwise ends with NOT_PATCHED.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ImportPatch.h"
#include "ThreadMark.h"
#include "services/win/Logger.h"
#include "services/win/PrintingPolicyDebugConsole.h"

using namespace testing_support;
using odscapture::CaptureResult;

namespace {

// A printing policy with the line end CR LF that keeps what it is given.
class RecordingCrLfPolicy {
public:
    static const char* LineEnd() { return "\r\n"; }

    // Copies the text, so an entry stays valid after the logger's own buffer is gone. Each call
    // adds exactly one entry, which lets the tests count prints as well as compare them.
    bool Print(const char* text) {
        printed.push_back(text);
        return true;
    }

    std::vector<std::string> printed;
};

// A debugger-console policy that announces each of its prints, so that the
// order of the two outputs shows in the capture.
class AnnouncingConsolePolicy {
public:
    static const char* LineEnd() { return "\n"; }

    // Sends the mark and the text as two separate strings. A text that the logger itself puts on
    // the console has no "policy:" before it, and that tells the two outputs apart.
    bool Print(const char* text) {
        ::OutputDebugStringA("policy:");
        ::OutputDebugStringA(text);
        return true;
    }
};

// Sets the switches as a logger's maker does: P to_policy, D
// to_debug_console, T show_time, M show_module, X show_thread.
template <class Policy>
void SetSwitches(Logger<Policy>& logger, const std::string& letters) {
    // A letter that is missing turns its switch off, so the result depends on the letters alone
    // and not on what the switches held before.
    const auto has = [&](char letter) { return letters.find(letter) != std::string::npos; };
    logger.to_policy = has('P');
    logger.to_debug_console = has('D');
    logger.show_time = has('T');
    logger.show_module = has('M');
    logger.show_thread = has('X');
}

// A logger made with the given switches.
template <class Policy>
class SwitchedLogger : public Logger<Policy> {
public:
    SwitchedLogger(const char* name, const std::string& letters) : Logger<Policy>(name) {
        // The base is already constructed here, so its switches exist and can be overwritten;
        // Policy is deduced from the base class of *this.
        SetSwitches(*this, letters);
    }
};

std::string Repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

template <class Function>
const void* Address(Function* function) {
    // A function pointer does not convert to an object pointer implicitly or by static_cast, hence
    // the reinterpret_cast.
    return reinterpret_cast<const void*>(function);
}

// --- A fixed clock and thread identifier for the child scenarios -----------

const char FIXED_TIME[] = "12:34:56";
const DWORD FIXED_THREAD = 0xABC1;
// Written by FixedTimeFormat and sent to the capture at the end of LineForms. It is overwritten by
// each call, so one string is enough for the whole run.
char time_call[128];  // the arguments of the last GetTimeFormatA call

int WINAPI FixedTimeFormat(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR format,
                           LPSTR text, int size) {
    // Pointers are recorded only as null or not null, since their values would differ from run to
    // run and could not be compared.
    snprintf(time_call, sizeof time_call, "GetTimeFormatA(0x%lX, %lu, %s, %s, %d)", locale, flags,
             time ? "time" : "NULL", format ? "format" : "NULL", size);
    lstrcpynA(text, FIXED_TIME, size);
    // Like the real function, the result counts the terminating zero: 9 for "12:34:56". Zero would
    // mean failure.
    return lstrlenA(text) + 1;
}

DWORD WINAPI FixedThreadId() { return FIXED_THREAD; }

// Holds both patches for as long as a scenario prints. The time function is a parameter, while the
// thread identifier is always FIXED_THREAD, which a line shows in hexadecimal as {ABC1}.
class FixedClockAndThread {
public:
    explicit FixedClockAndThread(const void* time_function)
        : time_patch(::GetModuleHandleA(NULL), "kernel32.dll", "GetTimeFormatA", time_function),
          thread_patch(::GetModuleHandleA(NULL), "kernel32.dll", "GetCurrentThreadId",
                       Address(&FixedThreadId)) {}

    bool Applied() const { return time_patch.Applied() && thread_patch.Applied(); }

private:
    ImportPatch time_patch;
    ImportPatch thread_patch;
};

// Differs from 0, so the test's check of the exit code fails before any line made with the real
// clock or thread is compared.
const int NOT_PATCHED = 2;

// --- The forms of a line ---------------------------------------------------

struct LineForm {
    const char* name;
    const char* display;  // the display switches, as for SetSwitches
    const char* format;   // printed with the argument 7
    const char* line;
};

// An empty name leaves its separators in place: with M the line starts with ": ", with MX it
// starts with a space before the brace. The last form shows that a line feed inside the message
// stays and gets no second prefix, and that "%d%%" with 7 becomes "7%".
const LineForm LINE_FORMS[] = {
    {"Scanner", "", "message %d", "message 7\n"},
    {"Scanner", "T", "message %d", "[12:34:56]: message 7\n"},
    {"Scanner", "M", "message %d", "Scanner: message 7\n"},
    {"Scanner", "TM", "message %d", "[12:34:56] Scanner: message 7\n"},
    {"Scanner", "X", "message %d", "{ABC1}: message 7\n"},
    {"Scanner", "TX", "message %d", "[12:34:56] {ABC1}: message 7\n"},
    {"Scanner", "MX", "message %d", "Scanner {ABC1}: message 7\n"},
    {"Scanner", "TMX", "message %d", "[12:34:56] Scanner {ABC1}: message 7\n"},
    {"", "M", "message %d", ": message 7\n"},
    {"", "TM", "message %d", "[12:34:56] : message 7\n"},
    {"", "MX", "message %d", " {ABC1}: message 7\n"},
    {"Scanner", "MX", "first\nsecond %d%%", "Scanner {ABC1}: first\nsecond 7%\n"},
};

CHILD_SCENARIO(LineForms) {
    FixedClockAndThread fixed(Address(&FixedTimeFormat));
    if (!fixed.Applied()) return NOT_PATCHED;
    for (const LineForm& form : LINE_FORMS) {
        // P is added to every form because the capture sees these lines only through the policy; D
        // would send each line twice.
        const std::string letters = std::string("P") + form.display;
        SwitchedLogger<PrintingPolicyDebugConsole> logger(form.name, letters);
        logger.PrintLine(form.format, 7);
    }
    ::OutputDebugStringA(time_call);
    return 0;
}

TEST(LoggerLine, HasTheFormThatItsDisplaySwitchesGive) {
    const CaptureResult result = RunChild("LineForms");
    ASSERT_EQ(0u, result.exit_code);
    // One string for each form and one more for time_call. This must hold before the loop, which
    // indexes the strings by form.
    ASSERT_EQ(std::size(LINE_FORMS) + 1, result.strings.size());
    for (size_t i = 0; i < std::size(LINE_FORMS); ++i)
        EXPECT_EQ(LINE_FORMS[i].line, result.strings[i])
            << "name \"" << LINE_FORMS[i].name << "\", switches " << LINE_FORMS[i].display;
    // 0x400 is LOCALE_USER_DEFAULT and 8 is TIME_FORCE24HOURFORMAT. The null time asks for the
    // current local time and the null format for the locale's own.
    EXPECT_EQ("GetTimeFormatA(0x400, 8, NULL, NULL, 256)", result.strings.back());
}

// Fills the buffer and still returns 0, so a logger that looked at the buffer instead of the
// result would print "[garbage]".
int WINAPI FailingTimeFormat(LCID, DWORD, const SYSTEMTIME*, LPCSTR, LPSTR text, int size) {
    lstrcpynA(text, "garbage", size);  // what a failed call leaves is no time
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
}

// Prints one line with every display switch on; with the argument
// "failing clock", GetTimeFormatA fails.
CHILD_SCENARIO(FullPrefix) {
    // Optional because the patch is wanted in one case only, yet must outlive the if block and
    // still be in place when the line is printed.
    std::optional<ImportPatch> failing_clock;
    if (!args.empty() && args[0] == "failing clock") {
        failing_clock.emplace(::GetModuleHandleA(NULL), "kernel32.dll", "GetTimeFormatA",
                              Address(&FailingTimeFormat));
        if (!failing_clock->Applied()) return NOT_PATCHED;
    }
    EmitThreadMark();
    SwitchedLogger<PrintingPolicyDebugConsole> logger("Scanner", "PTMX");
    logger.PrintLine("message");
    return 0;
}

TEST(LoggerLine, ShowsTheLocalTimeAndTheCallingThread) {
    const MarkedCapture capture = RunMarkedChild("FullPrefix");
    ASSERT_EQ(0u, capture.exit_code);
    // With an empty thread the pattern below would accept "{}", and a missing identifier would go
    // unnoticed.
    ASSERT_FALSE(capture.thread.empty());
    ASSERT_EQ(1u, capture.strings.size());
    // Wine's 24-hour time may still carry "AM" or "PM".
    const std::regex form("\\[[0-9]{1,2}:[0-9]{2}:[0-9]{2}( [AP]M)?\\] Scanner \\{" +
                          capture.thread + "\\}: message\n");
    EXPECT_TRUE(std::regex_match(capture.strings[0], form)) << capture.strings[0];
}

TEST(LoggerLine, ShowsEmptyBracketsWhenTheTimeIsNotAvailable) {
    const MarkedCapture capture = RunMarkedChild("FullPrefix", {"failing clock"});
    ASSERT_EQ(0u, capture.exit_code);
    EXPECT_EQ(std::vector<std::string>{"[] Scanner {" + capture.thread + "}: message\n"},
              capture.strings);
}

// --- Outputs ---------------------------------------------------------------

CHILD_SCENARIO(BothOutputs) {
    SwitchedLogger<AnnouncingConsolePolicy> announcing("Scanner", "PDM");
    announcing.PrintLine("one");
    announcing.PrintText("two\n");
    // This policy writes to the same console, so with P and D both on "three" is captured twice.
    SwitchedLogger<PrintingPolicyDebugConsole> console("Scanner", "PDM");
    console.PrintLine("three");
    return 0;
}

TEST(LoggerOutputs, BothOnPrintOnTheDebuggerConsoleFirstAndThenThroughThePolicy) {
    const CaptureResult result = RunChild("BothOutputs");
    ASSERT_EQ(0u, result.exit_code);
    const std::vector<std::string> expected = {
        "Scanner: one\n", "policy:", "Scanner: one\n",   "two\n",
        "policy:",        "two\n",   "Scanner: three\n", "Scanner: three\n"};
    EXPECT_EQ(expected, result.strings);
}

// The first logger's line end is a bare LF, so its text passes unchanged. The second prints
// through D alone: PrintLine keeps the inner LF and ends with CR LF, while PrintText converts each
// LF, even one that already follows a CR. The exit code is the number of policy prints, so 0 shows
// that the policy was not called.
CHILD_SCENARIO(LineFeeds) {
    SwitchedLogger<PrintingPolicyDebugConsole> console("Scanner", "PTMX");
    console.PrintText("a\nb\r\nc");
    console.PrintText("%d%% done", 50);
    SwitchedLogger<RecordingCrLfPolicy> crlf("Scanner", "DM");
    crlf.PrintLine("first\nsecond");
    crlf.PrintText("a\nb\r\nc");
    return static_cast<int>(crlf.policy.printed.size());
}

TEST(LoggerOutputs, TextsGetNoPrefixAndTheirLineFeedsBecomeThePolicysLineEnd) {
    const CaptureResult result = RunChild("LineFeeds");
    EXPECT_EQ(0u, result.exit_code) << "printed through a policy that is off";
    const std::vector<std::string> expected = {"a\nb\r\nc", "50% done",
                                               "Scanner: first\nsecond\r\n", "a\r\nb\r\r\nc"};
    EXPECT_EQ(expected, result.strings);
}

// --- Conversion and limits, through a policy of the test program -----------

TEST(LoggerText, ConvertsEveryLineFeedToTheLineEnd) {
    const struct {
        std::string text;
        std::string printed;
    } cases[] = {
        {"no line feed", "no line feed"},
        {"", ""},
        {"a\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"end\r\n", "end\r\r\n"},
        {"\r\n\n\r", "\r\r\n\r\n\r"},
    };
    for (const auto& test_case : cases) {
        // A new logger for each case leaves one entry to compare. M is on to show that PrintText
        // adds no name.
        SwitchedLogger<RecordingCrLfPolicy> logger("Scanner", "PM");
        logger.PrintText("%s", test_case.text.c_str());
        EXPECT_EQ(std::vector<std::string>{test_case.printed}, logger.policy.printed);
    }
}

TEST(LoggerLimits, CutsLongLinesAndKeepsTheirLineEndWhole) {
    const std::string prefix = "Scanner: ";  // 9 characters; the line holds 1023
    const struct {
        // 1023 less 9 for the prefix and 2 for CR LF leaves 1012 characters of message. A message
        // of 1013 loses one character so that the line end stays whole.
        size_t message_length;
        size_t kept;
    } cases[] = {{1012, 1012}, {1013, 1012}, {5000, 1012}};
    for (const auto& test_case : cases) {
        SwitchedLogger<RecordingCrLfPolicy> logger("Scanner", "PM");
        logger.PrintLine("%s", std::string(test_case.message_length, 'x').c_str());
        ASSERT_EQ(1u, logger.policy.printed.size());
        EXPECT_EQ(prefix + std::string(test_case.kept, 'x') + "\r\n", logger.policy.printed[0])
            << test_case.message_length << " characters";
    }
}

TEST(LoggerLimits, CutsLongTextsBeforeALineEndThatWouldNotFitWhole) {
    // 511 pairs make 1022 characters, and another pair would end at 1024. 255 pieces of "ab\r\n"
    // make 1020, and "ab" brings them to 1022, again with no room for a pair. After 1021
    // characters a pair just fits, after 1022 it is dropped.
    const struct {
        std::string text;
        std::string printed;
    } cases[] = {
        {std::string(5000, 'x'), std::string(1023, 'x')},
        {std::string(3000, '\n'), Repeated("\r\n", 511)},
        {Repeated("ab\n", 400), Repeated("ab\r\n", 255) + "ab"},
        {std::string(1021, 'x') + "\n", std::string(1021, 'x') + "\r\n"},
        {std::string(1022, 'x') + "\n", std::string(1022, 'x')},
    };
    for (const auto& test_case : cases) {
        SwitchedLogger<RecordingCrLfPolicy> logger("Scanner", "P");
        logger.PrintText("%s", test_case.text.c_str());
        ASSERT_EQ(1u, logger.policy.printed.size());
        EXPECT_EQ(test_case.printed, logger.policy.printed[0])
            << test_case.text.size() << " characters, printed " << logger.policy.printed[0].size();
    }
}

// --- Making and silence ----------------------------------------------------

TEST(LoggerMaking, StartsWithItsSwitchesOffAndKeepsAtMost127CharactersOfItsName) {
    const std::string long_name(200, 'n');
    // Uses Logger directly, since SwitchedLogger would set the switches under test.
    Logger<RecordingCrLfPolicy> logger(long_name.c_str());
    EXPECT_FALSE(logger.to_policy || logger.to_debug_console || logger.show_time ||
                 logger.show_module || logger.show_thread);
    EXPECT_EQ(std::string(127, 'n'), logger.name);
}

int time_calls = 0;
int thread_calls = 0;
int console_calls = 0;

// Reports failure and leaves the buffer alone; only the number of calls matters here.
int WINAPI CountedTimeFormat(LCID, DWORD, const SYSTEMTIME*, LPCSTR, LPSTR, int) {
    ++time_calls;
    return 0;
}
DWORD WINAPI CountedThreadId() {
    ++thread_calls;
    return FIXED_THREAD;
}
void WINAPI CountedDebugString(LPCSTR) { ++console_calls; }

// What a PrintLine and a PrintText cost a logger with the given switches:
// the characters formatted (-1 for none), the calls of the system functions
// that a print may need, and the prints of the policy.
struct PrintCost {
    bool patched = false;
    int formatted = -1;
    int time_calls = 0;
    int thread_calls = 0;
    int console_calls = 0;
    size_t policy_prints = 0;
};

PrintCost CostOfPrints(const std::string& letters) {
    PrintCost cost;
    SwitchedLogger<RecordingCrLfPolicy> logger("Scanner", letters);
    {
        const HMODULE program = ::GetModuleHandleA(NULL);
        ImportPatch time(program, "kernel32.dll", "GetTimeFormatA", Address(&CountedTimeFormat));
        ImportPatch thread(program, "kernel32.dll", "GetCurrentThreadId",
                           Address(&CountedThreadId));
        ImportPatch console(program, "kernel32.dll", "OutputDebugStringA",
                            Address(&CountedDebugString));
        cost.patched = time.Applied() && thread.Applied() && console.Applied();
        // The counters are shared by all calls of CostOfPrints, so each run starts them again from
        // zero.
        time_calls = thread_calls = console_calls = 0;
        // %n stores the count of the characters formatted so far.
        logger.PrintLine("abc%n", &cost.formatted);
        // Overwrites the count stored by PrintLine, so -1 at the end means that neither print
        // formatted its text.
        logger.PrintText("abc%n", &cost.formatted);
        cost.time_calls = time_calls;
        cost.thread_calls = thread_calls;
        cost.console_calls = console_calls;
    }
    cost.policy_prints = logger.policy.printed.size();
    return cost;
}

TEST(LoggerSilent, FormatsNothingAndCallsNoSystemFunctionWithBothOutputsOff) {
    // The display switches stay on, so a prefix built before the outputs are checked would show up
    // as a time or thread call.
    const PrintCost silent = CostOfPrints("TMX");
    ASSERT_TRUE(silent.patched);
    EXPECT_EQ(-1, silent.formatted);
    EXPECT_EQ(0, silent.time_calls + silent.thread_calls + silent.console_calls);
    EXPECT_EQ(0u, silent.policy_prints);

    // The same prints with an output on reach every one of them.
    const PrintCost printing = CostOfPrints("DTMX");
    EXPECT_EQ(3, printing.formatted);
    // Only PrintLine has a prefix, so time and thread are asked for once, while both prints reach
    // the console.
    EXPECT_EQ(1, printing.time_calls);
    EXPECT_EQ(1, printing.thread_calls);
    EXPECT_EQ(2, printing.console_calls);
}

}  // namespace
