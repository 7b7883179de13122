/*
 * Tests VERIFY by the value it yields and by the report it prints to the debug output. The report
 * tests run a scenario in a child process and compare the strings captured from it. CheckSite
 * makes the check that the test names and then emits its outcome with the line of the check, from
 * which the test builds the report it expects. Two more scenarios patch the program's imports
 * first, to record a system call or to make allocations fail. The tests of VERIFY's value and of
 * the context kinds run in the test process itself.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "CheckReportText.h"
#include "ChildProcess.h"
#include "ImportPatch.h"
#include "ThreadMark.h"
#include "services/win/Verify.h"

using namespace testing_support;

namespace scanner {

// Assigned on the same source line as the VERIFY it belongs to, so __LINE__ is the same for both.
// EmitOutcome passes it on, and the tests look for that number in the report.
int check_line = 0;  // the line of the check that a site made last

// The check sites of the child scenarios. Each check stands on one line
// with the record of that line.
struct Probe {
    // A `site` that matches no name falls through to the checks that pass. `argument` is the
    // context text for "text" and a hexadecimal status for "status" and the passing checks; the
    // other sites ignore it.
    bool Check(const char* site, const char* argument) const;
};

// clang-format off
bool Probe::Check(const char* site, const char* argument) const {
    const std::string name = site;
    if (name == "none") { check_line = __LINE__; return VERIFY(false, CONTEXT_NONE); }
    // The scenario passes a string's c_str(), which is not null, so this check fails and
    // `argument` becomes the context.
    if (name == "text") { check_line = __LINE__; return VERIFY(argument == NULL, argument); }
    // The conversions in the context have no arguments behind them; the test expects them in the
    // report as they stand.
    if (name == "percent") { check_line = __LINE__; return VERIFY(100 % 7 == 0, "50% off, %s %d"); }
    // The comma expression sets errno while the check is evaluated and then yields 0, so the
    // report has to take the code after the evaluation. The next site does the same with the last
    // error.
    if (name == "errno") { check_line = __LINE__; return VERIFY((errno = ERANGE, 0), CONTEXT_ERRNO); }
    if (name == "last error") { check_line = __LINE__; return VERIFY((::SetLastError(ERROR_ACCESS_DENIED), FALSE), CONTEXT_LAST_ERROR); }
    // "80070005" becomes 0x80070005, which is negative as an HRESULT, while "1" stays positive;
    // the report test expects both to fail.
    const HRESULT status = static_cast<HRESULT>(strtoul(argument, NULL, 16));
    if (name == "status") { check_line = __LINE__; return VERIFY(status, CONTEXT_HRESULT); }
    // Every kind of check that passes.
    return VERIFY(true, CONTEXT_NONE) && VERIFY(status, CONTEXT_HRESULT) && VERIFY(1, CONTEXT_ERRNO) &&
           VERIFY(TRUE, CONTEXT_LAST_ERROR) && VERIFY(argument, "Invariant");
}
// clang-format on

}  // namespace scanner

namespace {

// Has to follow each change to the name, parameters or constness of Probe::Check, just as SOURCE
// has to follow the path of the file.
const char SIGNATURE[] = "bool scanner::Probe::Check(const char*, const char*) const";
const char SOURCE[] = "tests/verify/VerifyTests.cpp";

// Passes on what a check yielded: "passed", or "failed LINE" with the line
// of the check.
void EmitOutcome(bool passed) {
    char outcome[64];
    // The format "passed" has no conversion, so the line number is then an extra argument, which
    // snprintf ignores.
    snprintf(outcome, sizeof outcome, passed ? "passed" : "failed %d", scanner::check_line);
    ::OutputDebugStringA(outcome);
}

// Makes the check SITE with ARGUMENT, as often as TIMES says (once without
// it), and passes on the outcome of each.
CHILD_SCENARIO(CheckSite) {
    // Comes before the checks and is not counted in the captured strings: one failing check leaves
    // two, its report and its outcome.
    EmitThreadMark();
    const int times = args.size() > 2 ? atoi(args[2].c_str()) : 1;
    for (int i = 0; i < times; ++i)
        EmitOutcome(scanner::Probe().Check(args.at(0).c_str(), args.at(1).c_str()));
    return 0;
}

// The line that an outcome "failed LINE" names; empty for any other text.
std::string FailedLine(const std::string& outcome) {
    // "failed 290" gives "290". A text shorter than the label merely compares unequal, so it gives
    // an empty string as "passed" does.
    const std::string label = "failed ";
    return outcome.compare(0, label.size(), label) == 0 ? outcome.substr(label.size()) : "";
}

// The report of a check of Probe::Check, at the line `line`.
std::string Report(const std::string& thread, const std::string& expression,
                   const std::string& context, const std::string& line) {
    return ReportText(thread, expression, context, SIGNATURE, SOURCE, line);
}

// The status 0BADF00D stands for codes without a system message: the expected text shows the
// number in hexadecimal without its leading zero.
TEST(VerifyReport, HasFourLinesWithTheContextTextOfItsKind) {
    const struct {
        const char* site;
        const char* argument;
        const char* expression;
        std::string context;
    } cases[] = {
        {"none", "", "false", ""},
        {"text", "Invariant", "argument == NULL", "Invariant"},
        {"percent", "", "100 % 7 == 0", "50% off, %s %d"},
        {"errno", "", "(errno = ERANGE, 0)", strerror(ERANGE)},
        {"last error", "", "(::SetLastError(ERROR_ACCESS_DENIED), FALSE)",
         SystemMessage(ERROR_ACCESS_DENIED)},
        {"status", "1", "status", SystemMessage(1)},
        {"status", "80070005", "status", SystemMessage(0x80070005)},
        {"status", "0BADF00D", "status", "UNKNOWN ERROR 0xBADF00D!"},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(std::string(test_case.site) + " " + test_case.argument);
        const MarkedCapture capture =
            RunMarkedChild("CheckSite", {test_case.site, test_case.argument});
        // Stops the case before strings are indexed that may not be there.
        ASSERT_EQ(2u, capture.strings.size());
        const std::string line = FailedLine(capture.strings[1]);
        ASSERT_FALSE(line.empty()) << capture.strings[1];
        EXPECT_EQ(Report(capture.thread, test_case.expression, test_case.context, line),
                  capture.strings[0]);
    }
}

// The message ends in a line break of its own, so the space and line break that the report puts
// after the context land on a line by themselves.
TEST(VerifyReport, KeepsTheSystemMessageWithItsOwnLineBreak) {
    const std::string message = SystemMessage(ERROR_ACCESS_DENIED);
    ASSERT_FALSE(message.empty());
    ASSERT_EQ('\n', message.back());
    const MarkedCapture capture = RunMarkedChild("CheckSite", {"last error", ""});
    ASSERT_FALSE(capture.strings.empty());
    EXPECT_NE(std::string::npos, capture.strings[0].find("\nContext: " + message + " \n"))
        << capture.strings[0];
}

// Two rounds give report, outcome, report, outcome, so strings 0 and 2 have to agree, and 1 and 3.
TEST(VerifyReport, IsPrintedAgainEachTimeTheCheckFails) {
    const MarkedCapture capture = RunMarkedChild("CheckSite", {"none", "", "2"});
    ASSERT_EQ(4u, capture.strings.size());
    const std::string report = Report(capture.thread, "false", "", FailedLine(capture.strings[1]));
    EXPECT_EQ(report, capture.strings[0]);
    EXPECT_EQ(capture.strings[0], capture.strings[2]);
    EXPECT_EQ(capture.strings[1], capture.strings[3]);
}

TEST(VerifyReport, IsCutAtTheLimitOfTheLine) {
    const std::string context(5000, 'c');
    const MarkedCapture capture = RunMarkedChild("CheckSite", {"text", context});
    ASSERT_EQ(2u, capture.strings.size());
    // The context alone passes the limit, so the lines that would follow it are lost. What remains
    // is 1022 characters and a line break, 1023 in all, or 1024 bytes with the terminating null.
    const std::string whole =
        "ODS {" + capture.thread + "}: Expression  argument == NULL  failed!\nContext: " + context;
    EXPECT_EQ(whole.substr(0, 1022) + "\n", capture.strings[0]);
}

// "passing" matches no site and "0" is read as S_OK, so every check passes and the outcome is the
// only string.
TEST(VerifyPassing, PrintsNothingAndYieldsTrue) {
    const MarkedCapture capture = RunMarkedChild("CheckSite", {"passing", "0"});
    EXPECT_EQ(std::vector<std::string>{"passed"}, capture.strings);
}

// The counter is 1, 2, 3 and 4 in turn. 2 == 0 is false, and 3 fails because a nonzero value is no
// success for CONTEXT_HRESULT. A second evaluation anywhere would push the total past 4.
TEST(Verify, EvaluatesItsExpressionExactlyOnce) {
    int evaluations = 0;
    EXPECT_TRUE(VERIFY(++evaluations, CONTEXT_NONE));
    EXPECT_FALSE(VERIFY(++evaluations == 0, CONTEXT_LAST_ERROR));
    EXPECT_FALSE(VERIFY(++evaluations, CONTEXT_HRESULT));
    EXPECT_TRUE(VERIFY(++evaluations, "Invariant"));
    EXPECT_EQ(4, evaluations);
}

TEST(Verify, HasTheContextKindsOneToFour) {
    EXPECT_EQ(1u, CONTEXT_NONE);
    EXPECT_EQ(2u, CONTEXT_ERRNO);
    EXPECT_EQ(3u, CONTEXT_HRESULT);
    EXPECT_EQ(4u, CONTEXT_LAST_ERROR);
    // The kinds are as wide as a pointer, and VERIFY takes a kind or a text in the same place.
    EXPECT_EQ(sizeof(void*), sizeof(CONTEXT_NONE));
}

// --- What a report asks of the system --------------------------------------

using FormatMessageFunction = DWORD(WINAPI*)(DWORD, LPCVOID, DWORD, DWORD, LPSTR, DWORD, va_list*);
// Has to be set before a check runs under the patch, because the recording function forwards its
// call through it.
FormatMessageFunction system_format_message = NULL;
char explanation_call[160];

DWORD WINAPI RecordedFormatMessage(DWORD flags, LPCVOID source, DWORD id, DWORD language,
                                   LPSTR buffer, DWORD size, va_list* arguments) {
    snprintf(explanation_call, sizeof explanation_call,
             "FormatMessageA(0x%lX, %s, %lu, 0x%lX, %lu, %s)", flags, source ? "source" : "NULL",
             id, language, size, arguments ? "arguments" : "NULL");
    return system_format_message(flags, source, id, language, buffer, size, arguments);
}

CHILD_SCENARIO(RecordedExplanation) {
    ImportPatch patch(::GetModuleHandleA(NULL), "kernel32.dll", "FormatMessageA",
                      reinterpret_cast<const void*>(&RecordedFormatMessage));
    // Exit code 2 tells a patch that did not take from a wrong report; the test asserts exit code
    // 0 before it looks at the strings.
    if (!patch.Applied()) return 2;
    system_format_message = patch.Original<FormatMessageFunction>();
    EmitThreadMark();
    scanner::Probe().Check("last error", "");
    ::OutputDebugStringA(explanation_call);
    return 0;
}

TEST(VerifyReport, AsksTheSystemForItsMessageInTheUsersLanguage) {
    const MarkedCapture capture = RunMarkedChild("RecordedExplanation");
    ASSERT_EQ(0u, capture.exit_code);
    ASSERT_EQ(2u, capture.strings.size());
    // 0x1200 is FORMAT_MESSAGE_FROM_SYSTEM (0x1000) with FORMAT_MESSAGE_IGNORE_INSERTS (0x200), 5
    // is ERROR_ACCESS_DENIED and 0x400 is LANG_USER_DEFAULT.
    EXPECT_EQ("FormatMessageA(0x1200, NULL, 5, 0x400, 1024, NULL)", capture.strings[1]);
}

int allocations = 0;

void* FailingMalloc(size_t) {
    ++allocations;
    return NULL;
}
void* FailingCalloc(size_t, size_t) {
    ++allocations;
    return NULL;
}
void* FailingRealloc(void*, size_t) {
    ++allocations;
    return NULL;
}

// The first report of the process, made while every allocation fails.
CHILD_SCENARIO(ReportWithoutHeap) {
    // Emitted before the patches are made, so nothing it may allocate is counted or refused.
    EmitThreadMark();
    int report_allocations = 0;
    bool failed = false;
    {
        const HMODULE program = ::GetModuleHandleA(NULL);
        ImportPatch no_malloc(program, NULL, "malloc",
                              reinterpret_cast<const void*>(&FailingMalloc));
        ImportPatch no_calloc(program, NULL, "calloc",
                              reinterpret_cast<const void*>(&FailingCalloc));
        ImportPatch no_realloc(program, NULL, "realloc",
                               reinterpret_cast<const void*>(&FailingRealloc));
        if (!no_malloc.Applied() || !no_calloc.Applied() || !no_realloc.Applied()) return 2;
        failed = !scanner::Probe().Check("last error", "");
        // Taken before the control allocation, which keeps the two counts apart: 0 here and 1
        // afterwards are printed as "allocations 0, control 1".
        report_allocations = allocations;
        // An allocation of the program's own shows that the patch catches them.
        void* volatile block = malloc(16);
        // `block` is NULL here, which free accepts. The volatile pointer keeps the compiler from
        // dropping the malloc and free pair.
        free(block);
    }
    char count[64];
    snprintf(count, sizeof count, "allocations %d, control %d", report_allocations,
             allocations - report_allocations);
    EmitOutcome(!failed);
    ::OutputDebugStringA(count);
    return 0;
}

TEST(VerifyReport, IsPrintedWithoutAllocatingMemory) {
    const MarkedCapture capture = RunMarkedChild("ReportWithoutHeap");
    ASSERT_EQ(0u, capture.exit_code);
    ASSERT_EQ(3u, capture.strings.size());
    EXPECT_EQ(Report(capture.thread, "(::SetLastError(ERROR_ACCESS_DENIED), FALSE)",
                     SystemMessage(ERROR_ACCESS_DENIED), FailedLine(capture.strings[1])),
              capture.strings[0]);
    // Without the control count of 1, zero allocations could also mean that the patched functions
    // were never reached.
    EXPECT_EQ("allocations 0, control 1", capture.strings[2]);
}

}  // namespace
