// iombench: what IOManager.dll costs over the port, measured side by side
// with the least the same work needs done directly, in the same process.
// A part per logging level runs in a child process of its own (the module
// logger reads "Debug.ini" once per process); the parent writes the
// settings, runs the parts, collects their figures and prints the table.
// Slowness never fails the run: the exit code says only whether every part
// ran and every transaction succeeded.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>

#include "Harness.h"
#include "Measure.h"
#include "NetBench.h"
#include "Results.h"
#include "ModulePort.h"
#include "QuillornFolder.h"
#include "Trace.h"
#include "services/win/DistributiveNavigator.h"
#include "services/win/PrintingPolicyFile.h"

namespace {

// One program plays both roles: main() sends a process that was given a part name to that part's
// measurements, and runs RunParent otherwise. The figures come back through one results file under
// string keys. Inside a part a figure is mostly a pair of lambdas, the manager's operation and its
// reference, timed by MeasureSideBySide. The printing half finds the figures again by the keys in
// the row tables, so HasEveryFigure has to pass before a table is printed.
const char USAGE[] =
    "usage: iombench [net] [--short]\n"
    "  Measures IOManager.dll over an in-memory transport module and prints the table;\n"
    "  with net, the network module on the loopback address and a scan through netscanner.\n"
    "  --short  a few short rounds, to show that it works (CI)\n";

// A network transaction takes tens of microseconds: fewer, longer batches.
bench::Plan PlanFor(const bench::Options& options) {
    // Parent and child both come here, the child to measure and the parent for the round count in
    // the heading, so the choice may depend only on options both see alike. --short is passed on,
    // and ParseOptions sets `network` again for the net part.
    if (options.network) return options.short_mode ? bench::Plan{3, 0.002} : bench::Plan{21, 0.05};
    return options.short_mode ? bench::Plan{5, 0.0005} : bench::Plan{31, 0.004};
}

using bench::Collected;
using bench::Results;

// --- The same work done directly -------------------------------------------

testing_support::ModulePort* PortOf(IOManager& manager) {
    // The cast is unchecked and holds only for a manager whose port is the in-memory test
    // module's. The pointer is borrowed: while it is kept, the manager must stay open.
    return reinterpret_cast<testing_support::ModulePort*>(manager.port);
}

// One direction as the least a host needs to move the block through the
// port itself: the calls with the manager's chunks and time-outs, and the
// callback after each. The callback is the one the manager holds, called
// through its table as the manager calls it (the compiler knows nothing of
// its type there, and cannot inline it).
template <bool WRITE>
void MoveDirectly(testing_support::ModulePort* port, unsigned char* block, unsigned long size,
                  unsigned long timeout_base, IOCallback* callback) {
    // With 64 KiB chunks the 1 MiB response takes 1,048,576 / 65,536 = 16 reads and the 64 KiB
    // command one write, the 17 calls named in the table. A call may move less than it was asked
    // to; the next one then starts at the new offset.
    for (unsigned long moved = 0; moved < size;) {
        const unsigned long remaining = size - moved;
        const unsigned long length =
            remaining < bench::LARGE_CHUNK ? remaining : bench::LARGE_CHUNK;
        unsigned long count = 0;
        // The allowance shrinks with what is left: the first read of 1 MiB gets 5000 + 1,048,576 /
        // 50 = 25,971, the last one 5000 + 65,536 / 50 = 6310.
        const unsigned long timeout = timeout_base + remaining / 50;
        if (WRITE)
            port->Write(block + moved, length, &count, timeout);
        else
            port->Read(block + moved, length, &count, timeout);
        // Without this exit a call that moves nothing would be repeated for ever, as `moved` would
        // not advance.
        if (count == 0) return;
        callback->OnTransfer(block + moved, count);
        moved += count;
    }
}

// A line of the module logger written directly: the same prefix, the same
// bytes, the same system calls, the same append lock around the same two
// file calls.
class DirectLog {
public:
    DirectLog() {
        const std::string path = DistributiveNavigator::PathToLogFile();
        file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                             FILE_FLAG_SEQUENTIAL_SCAN, NULL);
        char name[printing_policy_file::APPEND_LOCK_NAME_SIZE];
        printing_policy_file::MakeAppendLockName(path.c_str(), name);
        lock = ::CreateMutexA(NULL, FALSE, name);
        // GetLastError must be read straight after CreateMutexA, which also succeeds when the name
        // is new. Only ERROR_ALREADY_EXISTS shows that the mutex was there before, so the
        // manager's logger has to be at work before a DirectLog is made.
        shares_the_lock = lock != NULL && ::GetLastError() == ERROR_ALREADY_EXISTS;
    }
    ~DirectLog() {
        ::CloseHandle(lock);
        ::CloseHandle(file);
    }

    bool Usable() const { return file != INVALID_HANDLE_VALUE && shares_the_lock; }

    // The prefix "[time] IOManager {thread}: ", the message and CR LF.
    int Compose(const char* message) {
        // The text stays in `line`, where ToDebugger and Append find it, so this must run before
        // either.
        char time[256];
        if (::GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_FORCE24HOURFORMAT, NULL, NULL, time,
                             sizeof time) == 0)
            time[0] = 0;
        // snprintf returns the full length even when it cuts the text, and Append writes as many
        // bytes as it is told: prefix and message together must stay below 1024 bytes.
        return snprintf(line, sizeof line, "[%s] IOManager {%lX}: %s\r\n", time,
                        static_cast<unsigned long>(::GetCurrentThreadId()), message);
    }
    void ToDebugger() const { ::OutputDebugStringA(line); }
    void Append(int length) const {
        // Seek and write are two calls, and another writer's line could land between them and be
        // overwritten; the mutex makes them one step.
        const DWORD waited =
            ::WaitForSingleObject(lock, printing_policy_file::APPEND_LOCK_TIMEOUT_MS);
        ::SetFilePointer(file, 0, NULL, FILE_END);
        DWORD written = 0;
        ::WriteFile(file, line, static_cast<DWORD>(length), &written, NULL);
        // An abandoned mutex is owned just like a signalled one and needs its release. After a
        // time-out the line has still been written, but the mutex is not owned and must not be
        // released.
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ::ReleaseMutex(lock);
    }

    void Line(const char* message) {
        const int length = Compose(message);
        ToDebugger();
        Append(length);
    }

private:
    HANDLE file;
    HANDLE lock;
    bool shares_the_lock;
    char line[1024];
};

// The six messages of the small transaction over the in-memory port.
const char* const SMALL_TRANSACTION_LINES[] = {
    "Execute: [4 bytes: 5a 5a 5a 5a], expected 2 bytes response",
    "Execute: written 4 bytes (spent 0 ms)",
    "Execute: written 4 of 4 bytes (spent 0 ms)",
    "Execute: read 2 bytes (spent 0 ms)",
    "Execute: read 2 of 2 bytes (spent 0 ms)",
    "Execute: done [2 bytes: a5 a5]",
};

// --- The parts -------------------------------------------------------------

const int PART_FAILED = 3;

// A part's measurements over `open`, their figures put in `results`; false
// when one of them could not run or a transaction in them failed.
typedef bool (*Measurements)(const bench::Plan& plan, bench::OpenManager& open, Results& results);

// Runs `measure` over a manager whose first small transaction succeeded: 0
// when it all ran and the figures were written, else PART_FAILED.
int RunMeasuredPart(const bench::Options& options, Measurements measure) {
    Results results(options.results);
    bench::OpenManager open;
    // At level 2 this first transaction also puts the manager to work before MeasureLoggingLevel
    // looks for an append lock that already exists.
    if (!open.IsOpen() || !open.Small()) return PART_FAILED;
    const bool all_done = measure(PlanFor(options), open, results);
    return all_done && results.Written() ? 0 : PART_FAILED;
}

int RunNetworkPart(const bench::Options& options) {
    Results results(options.results);
    const bool all_done = bench::MeasureNetwork(PlanFor(options), options.short_mode, results);
    return all_done && results.Written() ? 0 : PART_FAILED;
}

bool MeasureSilentLevel(const bench::Plan& plan, bench::OpenManager& open, Results& results) {
    IOManager& manager = open.Manager();
    testing_support::ModulePort* port = PortOf(manager);
    unsigned char* command = open.command.data();
    unsigned char* response = open.response.data();

    // The &= below runs the transaction even after an earlier failure and never turns false back
    // to true, so one bad transaction fails the part.
    bool all_done = true;
    results.Pair("small", bench::MeasureSideBySide(
                              [&] { all_done &= open.Small(); },
                              [&] {
                                  unsigned long count = 0;
                                  port->Write(command, bench::SMALL_COMMAND, &count, 500);
                                  port->Read(response, bench::SMALL_RESPONSE, &count, 5000);
                              },
                              plan));

    // Both sides of the large pair need the callbacks set: the manager calls them itself, and the
    // direct loop takes the same pointers out of the manager.
    open.UseCallbacks(true);
    results.Pair("large", bench::MeasureSideBySide(
                              [&] { all_done &= open.Large(); },
                              [&] {
                                  MoveDirectly<true>(port, command, bench::LARGE_COMMAND, 500,
                                                     manager.write_callback);
                                  MoveDirectly<false>(port, response, bench::LARGE_RESPONSE, 5000,
                                                      manager.read_callback);
                              },
                              plan));
    open.UseCallbacks(false);

    results.Pair("traced", bench::MeasureSideBySide(
                               [&] { manager.SetTimeouts(0, 0); },
                               [&] { manager.ExecuteEP0(0, 0, 0, 0, NULL, NULL); }, plan));
    return all_done;
}

bool MeasureLoggingLevel(const bench::Plan& plan, bench::OpenManager& open, Results& results) {
    IOManager& manager = open.Manager();
    DirectLog direct;
    if (!direct.Usable()) {
        fprintf(stderr, "iombench: the log file or its append lock is not the module logger's\n");
        return false;
    }

    // The literal has to match the text that SetTimeouts logs, or the two sides would write
    // different numbers of bytes.
    results.Pair("line", bench::MeasureSideBySide([&] { manager.SetTimeouts(0, 0); },
                                                  [&] { direct.Line("SetTimeouts: 0, 0"); }, plan));

    bool all_done = true;
    results.Pair("logged",
                 bench::MeasureSideBySide([&] { all_done &= open.Small(); },
                                          [&] {
                                              for (const char* message : SMALL_TRANSACTION_LINES)
                                                  direct.Line(message);
                                          },
                                          plan));

    // Where the time of the six lines goes, one call kind at a time.
    const char* const sample = SMALL_TRANSACTION_LINES[1];
    // ToDebugger and Append send whatever was composed last, and `length` must belong to it. The
    // compose timing rewrites the same sample, so the buffer is still right for the two timings
    // after it.
    const int length = direct.Compose(sample);
    // One call is timed but a small transaction logs six lines, hence the factor: a call of 500 ns
    // enters the breakdown as 3000 ns. The sample stands for all six lines, although their lengths
    // differ.
    results.Time("compose", 6 * bench::MeasureAlone([&] { direct.Compose(sample); }, plan));
    results.Time("debugger", 6 * bench::MeasureAlone([&] { direct.ToDebugger(); }, plan));
    results.Time("append", 6 * bench::MeasureAlone([&] { direct.Append(length); }, plan));
    unsigned char* command = open.command.data();
    unsigned char* response = open.response.data();
    iomanager::HexDumpBuffer dump;
    results.Time("dumps", bench::MeasureAlone(
                              [&] {
                                  iomanager::FormatHexDump(dump, command, bench::SMALL_COMMAND);
                                  iomanager::FormatHexDump(dump, response, bench::SMALL_RESPONSE);
                              },
                              plan));
    // Being volatile, the sum must really be stored on each pass. The eight readings are the
    // number that PrintLevelTwoTransaction names in its table, so the two change together.
    volatile DWORD ticks = 0;
    results.Time("ticks", bench::MeasureAlone(
                              [&] {
                                  for (int reading = 0; reading < 8; ++reading)
                                      ticks = ticks + ::GetTickCount();
                              },
                              plan));
    return all_done;
}

// --- The table ---------------------------------------------------------------

std::string Nanoseconds(double ns) {
    // The unit changes only at five digits: 9,500 ns stays "9500.0 ns", 12,345 ns becomes "12.3
    // us" and 25,000,000 ns "25.0 ms". The larger limit is tested first because such values pass
    // the second test too.
    char text[32];
    if (ns >= 1e7)
        snprintf(text, sizeof text, "%.1f ms", ns / 1e6);
    else if (ns >= 10000)
        snprintf(text, sizeof text, "%.1f us", ns / 1000);
    else
        snprintf(text, sizeof text, "%.1f ns", ns);
    return text;
}

// Only the spelling of `key` ties a row to the figure that a part stored.
struct Row {
    const char* key;
    const char* subject;
    const char* reference;
    double goal;  // 0: reported, no goal
};

// The first three rows are measured by the level-0 child and the last two by the level-2 child, so
// the table needs the figures of both in the one results file. The array's order is the printed
// order.
const Row MEMORY_ROWS[] = {
    {"small", "Execute, level 0, small (4-byte command, 2-byte response)",
     "the same 2 port calls made directly", 4},
    {"large",
     "Execute, level 0, large (64 KiB command, 1 MiB response, 64 KiB chunks, both callbacks)",
     "the same 17 port calls and 17 callbacks made directly", 2},
    {"traced", "SetTimeouts, level 0 (a traced operation, logging off)", "ExecuteEP0 (untraced)",
     2},
    {"line", "a level-2 line (SetTimeouts, whole prefix)",
     "the same bytes through the same system calls under the same lock", 1.1},
    {"logged", "Execute, level 2, small (six lines)",
     "its six lines written directly (as the row above)", 0},
};

// The scan's goal of 2 is a ratio of times. PrintNetTable states the same limit as throughput: at
// most twice the time means at least 1 / 2 = 0.5 of the rate.
const Row NET_ROWS[] = {
    {bench::NET_SMALL_KEY, "Execute, network, small (4-byte command, 2-byte response)",
     "send 4 bytes and recv 2 on a blocking socket", 1.2},
    {bench::NET_BAND_KEY,
     "Execute, network, band (5-byte command, 61,440-byte response, 32 KiB chunks)",
     "send 5 bytes and recv the response in the same 32 KiB calls", 1.2},
    {bench::NET_SCAN_KEY, "a scan through netscanner (whole time)",
     "a raw stream of the same size, 32 KiB recv with a select before each", 2},
};

template <size_t COUNT>
bool HasRows(const Collected& collected, const Row (&rows)[COUNT]) {
    for (const Row& row : rows)
        if (collected.pairs.count(row.key) == 0) return false;
    return true;
}

void PrintFigure(const Row& row, const bench::SideBySide& figure) {
    char goal[32] = "reported";
    // The verdict uses the unrounded ratio: with a goal of 1.1, a ratio of 1.104 is printed as
    // 1.10 and still reads "NOT met".
    if (row.goal > 0)
        snprintf(goal, sizeof goal, "<= %.1f: %s", row.goal,
                 figure.ratio <= row.goal ? "met" : "NOT met");
    printf("| %s | %s | %s | %s | %.2f | %.2f-%.2f | %s |\n", row.subject,
           Nanoseconds(figure.subject_ns).c_str(), row.reference,
           Nanoseconds(figure.reference_ns).c_str(), figure.ratio, figure.ratio_low,
           figure.ratio_high, goal);
}

void PrintShare(const char* what, double ns, double whole) {
    printf("| %s | %s | %.0f %% |\n", what, Nanoseconds(ns).c_str(), 100 * ns / whole);
}

// A level-2 transaction against level 0 (two processes, so a ratio of
// medians), and where its time goes.
void PrintLevelTwoTransaction(const Collected& collected) {
    const bench::SideBySide& logged = collected.pairs.at("logged");
    const bench::SideBySide& silent = collected.pairs.at("small");
    const std::map<std::string, double>& t = collected.times;
    printf(
        "\nA level-2 transaction (small) takes %s against %s at level 0: %.0f times "
        "(medians of two processes).\nWhere its time goes:\n\n",
        Nanoseconds(logged.subject_ns).c_str(), Nanoseconds(silent.subject_ns).c_str(),
        logged.subject_ns / silent.subject_ns);
    printf("| Part | Time | Share |\n|---|---|---|\n");
    const double whole = logged.subject_ns;
    PrintShare("six lines to the debugger console (OutputDebugStringA)", t.at("debugger"), whole);
    PrintShare("six appends to Log.txt (lock, seek, write, unlock)", t.at("append"), whole);
    PrintShare("six prefixes and messages (GetTimeFormatA, thread, formatting)", t.at("compose"),
               whole);
    PrintShare("the two hex dumps", t.at("dumps"), whole);
    PrintShare("eight tick readings", t.at("ticks"), whole);
    // The parts were timed in loops of their own, so their sum can exceed the whole; the last row
    // then shows a negative time and share.
    const double accounted =
        t.at("debugger") + t.at("append") + t.at("compose") + t.at("dumps") + t.at("ticks");
    PrintShare("the rest: the logger's own work over the direct lines, the port calls",
               whole - accounted, whole);
}

void PrintHeading(const char* subject, const bench::Plan& plan) {
    printf(
        "IOManager.dll over %s; each figure side by side with its reference in one process,\n"
        "%d rounds interleaved; ratio = median of the rounds' ratios, spread = lowest-highest "
        "round.\n",
        subject, plan.rounds);
    printf("%s\n\n", bench::MachineLine().c_str());
    printf(
        "| Figure | Time | Reference | Time | Ratio | Spread | Goal |\n"
        "|---|---|---|---|---|---|---|\n");
}

void PrintMemoryTable(const Collected& collected, const bench::Plan& plan) {
    PrintHeading("the in-memory port", plan);
    for (const Row& row : MEMORY_ROWS) PrintFigure(row, collected.pairs.at(row.key));
    PrintLevelTwoTransaction(collected);
}

// The scan's throughput against the stream's: the inverse of its ratio.
void PrintNetTable(const Collected& collected, const bench::Plan& plan) {
    PrintHeading("the network module on the loopback address (logging off)", plan);
    for (const Row& row : NET_ROWS) PrintFigure(row, collected.pairs.at(row.key));
    const bench::SideBySide& scan = collected.pairs.at(bench::NET_SCAN_KEY);
    const double bytes = collected.times.at("net_scan_bytes");
    // Bytes per nanosecond times 1000 give MB/s: 2,000,000 bytes in 20,000,000 ns are 0.1 * 1000 =
    // 100 MB/s. The last figure divides the two times, so it can differ a little from the inverse
    // of the table's ratio, which is a median over the rounds.
    printf(
        "\nThe scan (%.0f bytes) rounds: %d. Throughput: the scan %.1f MB/s, the raw stream "
        "%.1f MB/s: %.2f of it (goal: at least 0.5).\n",
        bytes, scan.rounds, bytes / scan.subject_ns * 1e3, bytes / scan.reference_ns * 1e3,
        scan.reference_ns / scan.subject_ns);
}

// Guards the at() calls of the printing functions, which throw on a missing key. A figure newly
// printed there needs its key here or in a row table.
bool HasEveryFigure(const Collected& collected, bool network) {
    if (network) return HasRows(collected, NET_ROWS) && collected.times.count("net_scan_bytes");
    if (!HasRows(collected, MEMORY_ROWS)) return false;
    for (const char* key : {"compose", "debugger", "append", "dumps", "ticks"})
        if (collected.times.count(key) == 0) return false;
    return true;
}

std::string ResultsPath() {
    // Given 0 as its number, GetTempFileNameA also creates the file, so the name is taken at once;
    // RunParent deletes the file after reading it.
    char folder[MAX_PATH] = {}, path[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, folder);
    ::GetTempFileNameA(folder, "iomb", 0, path);
    return path;
}

int RunParent(const bench::Options& options) {
    const std::string results = ResultsPath();
    // The exit codes are ORed, so a failure in either level survives, and the second level runs
    // even when the first one failed.
    unsigned long failed = 0;
    {
        testing_support::QuillornFolder quillorn;
        quillorn.WriteSettings(bench::SETTINGS_LEVEL_0);
        if (options.network) {
            failed |= bench::RunPart(options, bench::PART_NET, results);
        } else {
            failed |= bench::RunPart(options, bench::PART_LEVEL_0, results);
            // RunPart returns only after its child has ended, so this cannot change the settings
            // under the level-0 child, and the next child starts with the new ones.
            quillorn.WriteSettings(bench::SETTINGS_LEVEL_2);
            failed |= bench::RunPart(options, bench::PART_LEVEL_2, results);
        }
    }
    const Collected collected = bench::ReadResults(results);
    ::DeleteFileA(results.c_str());
    if (failed != 0 || !HasEveryFigure(collected, options.network)) {
        fprintf(stderr, "iombench: a part failed (its messages are above)\n");
        return 1;
    }
    if (options.network)
        PrintNetTable(collected, PlanFor(options));
    else
        PrintMemoryTable(collected, PlanFor(options));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::ParseOptions(argc, argv, USAGE);
    // ParseOptions has turned away unknown names, so what passes all three tests is an empty part,
    // the parent.
    if (options.part == bench::PART_LEVEL_0) return RunMeasuredPart(options, MeasureSilentLevel);
    if (options.part == bench::PART_LEVEL_2) return RunMeasuredPart(options, MeasureLoggingLevel);
    if (options.part == bench::PART_NET) return RunNetworkPart(options);
    return RunParent(options);
}
