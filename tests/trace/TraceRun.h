#ifndef TESTS_TRACE_TRACERUN_H
#define TESTS_TRACE_TRACERUN_H

// The trace of the real IOManager.dll as a host sees it. The module logger
// reads "Debug.ini" once per process, so every traced scenario runs in a
// child process under the debugger capture, after the parent has written
// the settings; the parent then compares the whole capture and "Log.txt".
#include <string>
#include <vector>

#include "IOManagerLibrary.h"
#include "ScenarioFolder.h"
#include "ScriptedClock.h"
#include "ScriptedHub.h"
#include "Texts.h"

namespace trace_tests {

typedef testing_support::Texts Lines;
using testing_support::operator+;

// --- In the child ---------------------------------------------------------

// The tick counter that the DLL reads in a traced run: it starts just
// before the counter's wrap and moves on by TICK_STEP at every reading, and
// by the milliseconds of every pause, so that each elapsed time in the
// trace is known in advance: a port call takes TICK_STEP, and a phase
// TICK_STEP for each of its readings after the first plus its pauses.
const unsigned long TICK_START = 0xFFFFFFF0ul;
const unsigned long TICK_STEP = 10;

// One traced run inside a child scenario: a folder of its own with a copy
// of IOManager.dll and the fake modules the scenario adds, that copy
// loaded, and its GetTickCount and Sleep replaced (pauses are journalled,
// not slept). The folder's path is told to the parent first, so that
// expected lines can name it. Finish() sends the journal of the port, the
// callbacks, the pauses and the results the scenario noted, which must be
// the same whatever the trace settings.
class TracedRun {
public:
    // `library_name` and `folder_length` as for a ScenarioFolder.
    explicit TracedRun(const std::string& library_name = "IOManager.dll", size_t folder_length = 0);
    TracedRun(const TracedRun&) = delete;
    TracedRun& operator=(const TracedRun&) = delete;

    void Note(const std::string& result);
    // The child's exit code: 0, or 9 when a replacement was not applied.
    int Finish();

    testing_support::ScenarioFolder folder;
    testing_support::IOManagerLibrary library;

private:
    testing_support::ScriptedClock clock;
};

// --- In the parent --------------------------------------------------------

// "Debug.ini" texts.
extern const char* const LOG_OFF;
extern const char* const LOG_TO_CONSOLE;
extern const char* const LOG_TO_FILE;
extern const char* const LOG_TO_FILE_WITH_FULL_PREFIX;

// What a traced child printed and left in "Log.txt".
struct TraceCapture {
    unsigned long exit_code = 0;
    std::string thread;     // the child's thread identifier, as a prefix shows it
    std::string folder;     // the run's folder, with a trailing backslash
    Lines announcement;     // the module logger's six announcement strings
    Lines lines;            // every string after the announcement: the trace
    std::string journal;    // what the run did, whatever the settings
    std::string log;        // the whole of "Log.txt"
    bool complete = false;  // the capture had all its parts
};

// The results that the run noted, in order.
Lines Results(const TraceCapture& capture);

// Runs the child scenario `scenario` with "Debug.ini" holding `settings`.
TraceCapture RunTraced(const std::string& scenario, const std::string& settings,
                       const std::vector<std::string>& args = {});

// `messages` with "{F}" standing for the run's folder, each as a whole line
// without prefix: the message and CR LF.
Lines ExpectedLines(const TraceCapture& capture, const Lines& messages);

// A level-2 run without display switches: the debugger console shows the
// announcement and then exactly `messages` as whole lines, and "Log.txt"
// holds the same lines.
void ExpectTrace(const TraceCapture& capture, const Lines& messages);

// `messages` with "{CALLBACK}" standing for the address of the one callback
// of the run, which the parent does not know: it is taken from the run's
// own SetWriteCallback or SetReadCallback line that names a callback.
Lines WithCallbackAddressOf(const TraceCapture& capture, Lines messages);

// The four lines of every new manager.
extern const Lines NEW_MANAGER;
// The lines of a local Open in a folder that holds "qorusb2.dll" alone.
extern const Lines OPEN_LINES;

}  // namespace trace_tests

#endif
