// iomsoak: the endurance run. At level 0 it runs 1,000,000 transactions and
// 10,000 Open/Close cycles, then at level 2 a shorter run whose every
// debugger-console line must be found in "Log.txt". Each run watches heap
// bytes, private bytes, handles and loaded modules before it starts (after
// one of each step, so that what is made once per process is made), at
// 10 % and at the end, and checks after every Close that the transport
// module is unloaded.
//
// Each level runs in a child process of its own; the level-2 child runs
// under the debugger capture. The exit code is not 0 when a step failed,
// a line went missing, the transport module stayed loaded or a counter
// grew; the time a run takes never fails it.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "Counters.h"
#include "Harness.h"
#include "QuillornFolder.h"

namespace {

const char USAGE[] =
    "usage: iomsoak [--short]\n"
    "  Runs IOManager.dll over an in-memory transport module for a long time at level 0,\n"
    "  then at level 2, and prints memory, handles and modules before, at 10 % and at the end.\n"
    "  --short  fewer steps, to show that it works (CI)\n";

// A run: its transactions and Open/Close cycles, done in ten equal slices
// so that the counters can be read after the first and the last. Every
// LARGE_EVERY-th transaction is a large one with callbacks.
struct RunSize {
    unsigned long transactions;
    unsigned long cycles;
};

const unsigned long SLICES = 10;
const unsigned long LARGE_EVERY = 1000;

RunSize SizeOf(const std::string& part, bool short_mode) {
    if (part == bench::PART_LEVEL_0)
        return short_mode ? RunSize{100000, 1000} : RunSize{1000000, 10000};
    return short_mode ? RunSize{500, 20} : RunSize{20000, 200};
}

// The warm-up: one small and one large transaction and one cycle.
const unsigned long WARM_UP_TRANSACTIONS = 3;

unsigned long TransactionsOf(const RunSize& size) {
    return WARM_UP_TRANSACTIONS + size.transactions + size.cycles;
}

// --- In the child ----------------------------------------------------------

class Run {
public:
    explicit Run(const RunSize& size) : size(size), module_path(bench::TransportModulePath()) {}

    // False at the first step that failed.
    bool Slice() {
        for (unsigned long i = 0; i < size.transactions / SLICES; ++i)
            if (!Transaction(i)) return Failed("a transaction failed");
        for (unsigned long i = 0; i < size.cycles / SLICES; ++i)
            if (!Cycle()) return false;
        return true;
    }

    bool WarmUp() {
        return (Transaction(0) && Transaction(LARGE_EVERY - 1) && Cycle()) ||
               Failed("the warm-up failed");
    }

    bool IsOpen() const { return open.IsOpen(); }
    const char* failure = nullptr;

private:
    bool Transaction(unsigned long index) {
        if ((index + 1) % LARGE_EVERY != 0) return open.Small();
        open.UseCallbacks(true);
        const bool done = open.Large();
        open.UseCallbacks(false);
        return done;
    }

    // Close, the module gone, Open again, one transaction through the new port.
    bool Cycle() {
        if (!open.Close()) return Failed("Close failed");
        if (bench::IsLoaded(module_path))
            return Failed("the transport module stayed loaded after Close");
        if (!open.Open()) return Failed("Open failed");
        return open.Small() || Failed("a transaction after Open failed");
    }

    bool Failed(const char* what) {
        failure = what;
        return false;
    }

    const RunSize size;
    const std::string module_path;
    bench::OpenManager open;
};

void PrintRow(const char* level, const char* point, const bench::ProcessCounters& counters,
              double seconds) {
    printf("| %s | %s | %llu | %llu | %lu | %lu | %.1f s |\n", level, point, counters.heap_bytes,
           counters.private_bytes, counters.handles, counters.modules, seconds);
}

bool SameCounters(const bench::ProcessCounters& a, const bench::ProcessCounters& b) {
    return a.heap_bytes == b.heap_bytes && a.private_bytes == b.private_bytes &&
           a.handles == b.handles && a.modules == b.modules;
}

int RunChild(const bench::Options& options) {
    const RunSize size = SizeOf(options.part, options.short_mode);
    const char* level = options.part == bench::PART_LEVEL_0 ? "0" : "2";
    bench::CounterReader reader;
    Run run(size);
    bench::ProcessCounters counters[3];
    double seconds[3] = {};
    const ULONGLONG start = ::GetTickCount64();
    bool ran = run.IsOpen() && run.WarmUp() && reader.Read(counters[0]);
    for (unsigned long slice = 0; ran && slice < SLICES; ++slice) {
        ran = run.Slice();
        const int point = slice == 0 ? 1 : slice == SLICES - 1 ? 2 : 0;
        if (ran && point != 0) {
            ran = reader.Read(counters[point]);
            seconds[point] = (::GetTickCount64() - start) / 1000.0;
        }
    }
    if (!ran) {
        fprintf(stderr, "iomsoak: level %s: %s\n", level,
                run.failure ? run.failure : "the counters could not be read");
        return 3;
    }
    PrintRow(level, "before", counters[0], seconds[0]);
    PrintRow(level, "at 10 %", counters[1], seconds[1]);
    PrintRow(level, "at the end", counters[2], seconds[2]);
    const bool steady =
        SameCounters(counters[0], counters[1]) && SameCounters(counters[1], counters[2]);
    if (!steady) fprintf(stderr, "iomsoak: level %s: a counter changed during the run\n", level);
    return steady ? 0 : 4;
}

// --- In the parent -----------------------------------------------------------

// The strings after the module logger's six-string announcement.
const size_t ANNOUNCEMENT_STRINGS = 6;

size_t CountOf(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Every line the level-2 child printed on the debugger console is in
// "Log.txt", in the same order and byte for byte, and nothing else is; and
// every transaction printed its closing line.
bool CheckLoggedLines(const odscapture::CaptureResult& capture, const std::string& log,
                      unsigned long transactions) {
    if (capture.strings.size() < ANNOUNCEMENT_STRINGS) {
        fprintf(stderr, "iomsoak: level 2: the module logger's announcement is missing\n");
        return false;
    }
    std::string printed;
    for (size_t i = ANNOUNCEMENT_STRINGS; i < capture.strings.size(); ++i)
        printed += capture.strings[i];
    const size_t lines = capture.strings.size() - ANNOUNCEMENT_STRINGS;
    const size_t closing = CountOf(printed, ": Execute: done [");
    const bool whole = printed == log && closing == transactions;
    printf(
        "\nlevel 2: %zu lines printed on the debugger console, %zu lines in Log.txt, "
        "%s; %zu of %lu transactions closed with \"Execute: done\"\n",
        lines, CountOf(log, "\r\n"),
        printed == log ? "the same bytes in the same order" : "NOT the same bytes", closing,
        transactions);
    if (!whole) fprintf(stderr, "iomsoak: level 2: lines lost or changed\n");
    return whole;
}

int RunParent(const bench::Options& options) {
    const RunSize silent = SizeOf(bench::PART_LEVEL_0, options.short_mode);
    const RunSize logging = SizeOf(bench::PART_LEVEL_2, options.short_mode);
    printf(
        "IOManager.dll over the in-memory port: level 0, %lu transactions and %lu Open/Close "
        "cycles;\nlevel 2, %lu transactions and %lu cycles (every %luth transaction large, "
        "with callbacks; one more transaction after each Open).\n",
        silent.transactions, silent.cycles, logging.transactions, logging.cycles, LARGE_EVERY);
    printf("%s\n\n", bench::MachineLine().c_str());
    printf(
        "| Level | Point | Heap bytes (HeapWalk, busy blocks) | Private bytes (VirtualQuery, "
        "committed private) | Handles (system handle table) | Modules (EnumProcessModules) "
        "| Time |\n|---|---|---|---|---|---|---|\n");

    testing_support::QuillornFolder quillorn;
    quillorn.WriteSettings(bench::SETTINGS_LEVEL_0);
    const unsigned long silent_result = bench::RunPart(options, bench::PART_LEVEL_0);

    quillorn.WriteSettings(bench::SETTINGS_LEVEL_2);
    const odscapture::CaptureResult capture =
        bench::RunPartUnderDebugger(options, bench::PART_LEVEL_2);
    bool logging_ok = capture.started && capture.wait_error == 0 && capture.exit_code == 0;
    if (!capture.started || capture.wait_error != 0)
        fprintf(stderr,
                "iomsoak: level 2: the run under the debugger capture did not start or lost its "
                "events\n");
    logging_ok = CheckLoggedLines(capture, quillorn.Log(), TransactionsOf(logging)) && logging_ok;

    const bool ok = silent_result == 0 && logging_ok;
    // The warm-up of each level has one cycle of its own.
    if (ok)
        printf("after each of the %lu Closes the transport module was unloaded\n",
               silent.cycles + logging.cycles + 2);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::ParseOptions(argc, argv, USAGE);
    if (!options.part.empty()) return RunChild(options);
    return RunParent(options);
}
