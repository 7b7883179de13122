/*
 * Carries a traced run from the child process to its parent as a sequence of debugger strings. In
 * the child, a TracedRun sends its folder first, the library adds its own lines while the scenario
 * runs, and Finish sends the collected journal last. In the parent, RunTraced cuts the captured
 * strings apart by position, so that order is what makes the split possible. ExpectTrace then
 * holds the same expected lines against both the debugger strings and the log file.
 */
#include "TraceRun.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <regex>

#include "ChildProcess.h"
#include "QuillornFolder.h"
#include "ThreadMark.h"

using testing_support::Hub;
using testing_support::QuillornFolder;

namespace trace_tests {
namespace {

const char FOLDER_MARK[] = "folder ";
const char JOURNAL_MARK[] = "journal\n";
const size_t ANNOUNCEMENT_STRINGS = 6;

bool StartsWith(const std::string& text, const char* start) {
    return text.compare(0, strlen(start), start) == 0;
}

// The search resumes behind the inserted text, so a replacement that itself contains the mark is
// not expanded again. The mark must not be empty, since an empty one matches at every position.
std::string Replaced(std::string text, const std::string& mark, const std::string& by) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

}  // namespace

TracedRun::TracedRun(const std::string& library_name, size_t folder_length)
    : folder(library_name, folder_length),
      library(folder.LibraryPath()),
      clock(library.Handle(), TICK_START, TICK_STEP) {
    // By now the library is loaded and its clock replaced, because the members are built before
    // this body runs. The folder string has to precede the logger's announcement, which RunTraced
    // expects directly behind it.
    testing_support::EmitThreadMark();
    ::OutputDebugStringA((FOLDER_MARK + folder.Path()).c_str());
}

void TracedRun::Note(const std::string& result) { Hub().Note({"result", result}); }

int TracedRun::Finish() {
    std::string journal = JOURNAL_MARK;
    for (const std::string& text : Hub().Texts()) journal += text + "\n";
    ::OutputDebugStringA(journal.c_str());
    // Checked only after the journal is sent, so the parent still receives a whole capture along
    // with exit code 9.
    const bool usable = library.Complete() && clock.Applied();
    return usable ? 0 : 9;
}

const char* const LOG_OFF = "[Modules]\nIOManager=0\n";
const char* const LOG_TO_CONSOLE = "[Modules]\nIOManager=1\n";
const char* const LOG_TO_FILE = "[Modules]\nIOManager=2\n";
const char* const LOG_TO_FILE_WITH_FULL_PREFIX =
    "[Modules]\nIOManager=2\n[Format]\nShowTime=1\nShowModule=1\nShowThread=1\n";

TraceCapture RunTraced(const std::string& scenario, const std::string& settings,
                       const std::vector<std::string>& args) {
    QuillornFolder quillorn;
    quillorn.WriteSettings(settings);
    const testing_support::MarkedCapture marked = testing_support::RunMarkedChild(scenario, args);
    TraceCapture capture;
    capture.exit_code = marked.exit_code;
    capture.thread = marked.thread;
    capture.log = quillorn.Log();
    const Lines& strings = marked.strings;
    // The smallest accepted capture has 8 strings: the folder, six announcements and the journal,
    // with no trace line between them. Anything else returns with `complete` false, but the exit
    // code, thread and log are already filled in for a failure message.
    if (strings.size() < ANNOUNCEMENT_STRINGS + 2 || !StartsWith(strings.front(), FOLDER_MARK) ||
        !StartsWith(strings.back(), JOURNAL_MARK))
        return capture;
    capture.folder = strings.front().substr(strlen(FOLDER_MARK));
    capture.announcement.assign(strings.begin() + 1, strings.begin() + 1 + ANNOUNCEMENT_STRINGS);
    // Of 10 strings, 0 is the folder, 1 to 6 the announcement, 7 and 8 become the trace lines and
    // 9 is the journal.
    capture.lines.assign(strings.begin() + 1 + ANNOUNCEMENT_STRINGS, strings.end() - 1);
    capture.journal = strings.back().substr(strlen(JOURNAL_MARK));
    capture.complete = true;
    return capture;
}

Lines Results(const TraceCapture& capture) {
    static const std::string RESULT = "result ";
    Lines results;
    // Walks the journal by line ends: "qorusb2.dll Read 4 t=7000\nresult Read 4\n" yields just
    // "Read 4". Text behind the last line end is ignored, and Finish ends every entry with one.
    size_t start = 0;
    for (size_t end = capture.journal.find('\n'); end != std::string::npos;
         start = end + 1, end = capture.journal.find('\n', start)) {
        const std::string line = capture.journal.substr(start, end - start);
        if (line.compare(0, RESULT.size(), RESULT) == 0)
            results.push_back(line.substr(RESULT.size()));
    }
    return results;
}

Lines ExpectedLines(const TraceCapture& capture, const Lines& messages) {
    Lines lines;
    for (const std::string& message : messages)
        lines.push_back(Replaced(message, "{F}", capture.folder) + "\r\n");
    return lines;
}

void ExpectTrace(const TraceCapture& capture, const Lines& messages) {
    ASSERT_TRUE(capture.complete) << "exit code " << capture.exit_code;
    EXPECT_EQ(0u, capture.exit_code);
    EXPECT_EQ(testing_support::Announcement(" logs to file"), capture.announcement);
    const Lines expected = ExpectedLines(capture, messages);
    EXPECT_EQ(expected, capture.lines);
    std::string file;
    for (const std::string& line : expected) file += line;
    EXPECT_EQ(file, capture.log);
}

Lines WithCallbackAddressOf(const TraceCapture& capture, Lines messages) {
    static const std::regex CALLBACK_LINE(R"(Set(Write|Read)Callback: 0x([0-9a-f]{1,8}), \d+\r\n)");
    std::string address;
    for (const std::string& line : capture.lines) {
        std::smatch match;
        // A new manager traces 0x0 for both callbacks, so zero is skipped. If several lines name a
        // callback, the last one wins; if none does, the placeholder is replaced by nothing.
        if (std::regex_match(line, match, CALLBACK_LINE) && match[2] != "0") address = match[2];
    }
    for (std::string& message : messages) message = Replaced(message, "{CALLBACK}", address);
    return messages;
}

const Lines NEW_MANAGER = {"IOManager", "SetTimeouts: 0, 0", "SetWriteCallback: 0x0, 65536",
                           "SetReadCallback: 0x0, 65536"};
const Lines OPEN_LINES = {"Open: local", "Open: can't load module '{F}qordm2_64.dll' (error: 126)",
                          "Open: port opened by '{F}qorusb2.dll'"};

}  // namespace trace_tests
