#ifndef BENCH_HARNESS_H
#define BENCH_HARNESS_H

// What the benchmark and the endurance run share: their options, the runs
// of one logging level in a child process of their own, the manager over
// the in-memory module, and the transactions they make.
//
// The module logger reads "Debug.ini" once per process, so each logging
// level runs in a child process that the parent starts after it has written
// the settings. The parent itself never makes an IOManager.

#include <string>
#include <vector>

#include "DebugCapture.h"
#include "IOManager.h"

namespace bench {

// "Debug.ini" of the two levels compared: logging off, and logging to the
// debugger console and "Log.txt" with the whole line prefix, as the
// demonstration writes it.
extern const char* const SETTINGS_LEVEL_0;
extern const char* const SETTINGS_LEVEL_2;

// The parts, one a level, each run by a child under its level's settings.
const char PART_LEVEL_0[] = "level0";
const char PART_LEVEL_2[] = "level2";
// The network part, run by a child under level 0 (`iombench net`).
const char PART_NET[] = "net";

struct Options {
    bool short_mode = false;  // --short: a few rounds, for CI
    bool network = false;     // net: the network table in place of the in-memory one
    std::string part;         // --part=NAME: a child that runs one part (empty: the parent)
    std::string results;      // --results=FILE: where a child puts its figures
};

// Exits with code 2 and the usage on a wrong argument or an unknown part.
Options ParseOptions(int argc, char** argv, const char* usage);

// Runs this program again for one part, with the same mode and the
// standard handles inherited; returns its exit code (1 when it could not
// be started).
unsigned long RunPart(const Options& options, const std::string& part,
                      const std::string& results = std::string());
// The same under the debugger capture, which sees every debugger-console
// string of the part.
odscapture::CaptureResult RunPartUnderDebugger(const Options& options, const std::string& part);

// The in-memory module beside this program's IOManager.dll, under the name
// the manager tries first.
std::string TransportModulePath();

// One line about the machine: processor, logical processors, Wine version,
// the system version as programs see it, the performance counter.
std::string MachineLine();

// The transactions measured, over the in-memory port.
const unsigned long SMALL_COMMAND = 4;
const unsigned long SMALL_RESPONSE = 2;
const unsigned long LARGE_COMMAND = 64 * 1024;
const unsigned long LARGE_RESPONSE = 1024 * 1024;
const unsigned long LARGE_CHUNK = 64 * 1024;

// A progress callback that only counts what it is told, as a host's
// cheapest callback would. Defined out of line, so that a direct call of it
// in a benchmark costs a call, as the manager's does, and is not inlined.
class CountingCallback : public IOCallback {
public:
    bool OnTransfer(const void*, unsigned long count) override;
    unsigned long long bytes = 0;
};

// The configuration of a locally attached device.
class LocalDevice : public IOConfig {
public:
    bool IsNetwork(int, int) override { return false; }
};

// An IOManager, opened on the in-memory module when it is made, with the
// buffers of both transactions. Small transactions run without callbacks,
// large ones with the callbacks and 64 KiB chunks in both directions:
// UseCallbacks switches between the two (each switch is two trace lines).
class OpenManager {
public:
    OpenManager();
    OpenManager(const OpenManager&) = delete;
    OpenManager& operator=(const OpenManager&) = delete;

    bool Open() { return manager.Open(&device); }
    bool Close() { return manager.Close(); }
    bool IsOpen() const { return manager.port != nullptr; }
    IOManager& Manager() { return manager; }

    void UseCallbacks(bool use);

    // True when the transaction succeeded with the whole response.
    bool Small() { return Run(SMALL_COMMAND, SMALL_RESPONSE); }
    bool Large() { return Run(LARGE_COMMAND, LARGE_RESPONSE); }

    std::vector<unsigned char> command;
    std::vector<unsigned char> response;
    CountingCallback write_progress;
    CountingCallback read_progress;

private:
    bool Run(unsigned long command_size, unsigned long response_size);

    LocalDevice device;
    IOManager manager;
};

}  // namespace bench

#endif
