// A scan of the simulated scanner through IOManager.dll as a user runs it:
// recorded with the recorder in front of the scanner's module, then
// replayed from its capture, whole, changed and cut.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "CaptureFormat.h"
#include "ReplayScenario.h"
#include "SimScenario.h"
#include "Stopwatch.h"

using namespace replay_testing;

namespace {

const unsigned long FAILED = 1;
const char SCAN[] = "--scan page.bmp --size 200x150";

// iohost's report with its one measured time taken out.
std::string WithoutElapsed(const std::string& output) {
    return std::regex_replace(output, std::regex("chunks, [0-9]+ ms"), "chunks, T ms");
}

// The names of the calls of a capture, in order.
std::string CallsOf(const std::string& capture_text) {
    capture::CaptureReading reading;
    reading.Read(capture_text.data(), capture_text.size());
    std::string calls;
    for (unsigned long i = 0; i < reading.Count(); ++i) {
        const capture::CaptureRecord& record = reading.Record(i);
        calls +=
            std::string(i ? " " : "") + capture::CallName(record.kind) + (record.failed ? "!" : "");
    }
    return calls;
}

// A program folder with iohost and a transport module standing in for the
// scanner's under its name qorusb2.dll, with its settings.
class HostFolder : public sim_testing::SimScenario {
public:
    HostFolder(const std::string& module, const std::string& settings) : SimScenario(false) {
        AddFile(module, "qorusb2.dll");
        WriteFileBytes(TrackFile("qorusb2.ini"), settings);
        TrackFile("page.bmp");
    }
};

// The recorder in front of the simulated scanner, renamed simscanner.dll.
struct Recording {
    Recording()
        : folder(RecorderBuild(), "[Record]\r\nModule=simscanner.dll\r\nCapture=scan.iocap\r\n") {
        folder.AddFile(sim_testing::SimModuleBuild(), "simscanner.dll");
        run = folder.Iohost(SCAN);
        capture = ReadFileBytes(folder.TrackFile("scan.iocap"));
        page = ReadFileBytes(folder.PathOf("page.bmp"));
    }
    HostFolder folder;
    testing_support::ProgramOutput run;
    std::string capture;
    std::string page;
};

// The replayer serving `capture_text` as qorusb2.iocap.
class ReplayFolder : public HostFolder {
public:
    ReplayFolder(const std::string& capture_text, const std::string& settings = "[Replay]\r\n")
        : HostFolder(ReplayerBuild(), settings) {
        WriteFileBytes(TrackFile("qorusb2.iocap"), capture_text);
        report = TrackFile("qorusb2.iocap.report.txt");
    }
    std::string Report() const { return ReadFileBytes(report); }
    std::string report;
};

// One recording serves every test: it takes a second (the scanner's empty
// read costs the manager a pause).
class RecordedScan : public ::testing::Test {
protected:
    static void SetUpTestSuite() { recording.reset(new Recording); }
    static void TearDownTestSuite() { recording.reset(); }
    static std::unique_ptr<Recording> recording;
};
std::unique_ptr<Recording> RecordedScan::recording;

TEST_F(RecordedScan, RecordsEveryCallWithoutChangingWhatTheHostSees) {
    sim_testing::SimScenario plain;
    const std::string plain_page = plain.TrackFile("page.bmp");
    const testing_support::ProgramOutput plain_run = plain.Iohost(SCAN);
    ASSERT_EQ(0u, plain_run.exit_code) << plain_run.standard_error;

    EXPECT_EQ(0u, recording->run.exit_code) << recording->run.standard_error;
    EXPECT_EQ(WithoutElapsed(plain_run.standard_output),
              WithoutElapsed(recording->run.standard_output));
    EXPECT_TRUE(ReadFileBytes(plain_page) == recording->page);
    // Identify, parameters, then the page in two bands: the first with the
    // scanner's empty read and the retry after it.
    EXPECT_EQ("open write read write read write read read read! read read write read read close",
              CallsOf(recording->capture));
    EXPECT_EQ(0u, recording->capture.find("iocapture 1\n# Device traffic of one port, recorded by "
                                          "qorusb2.dll forwarding to simscanner.dll\nopen at="));
}

TEST_F(RecordedScan, ReplaysThroughTheDllToTheSamePage) {
    ReplayFolder folder(recording->capture);
    const testing_support::ProgramOutput run = folder.Iohost(SCAN);
    EXPECT_EQ(0u, run.exit_code) << run.standard_error;
    EXPECT_TRUE(recording->page == ReadFileBytes(folder.PathOf("page.bmp")));
    EXPECT_NE(std::string::npos,
              folder.Report().find(
                  "replay ended after 15 of 15 records and 15 calls of the host: 0 differences\n"));
}

struct ChangedCase {
    const char* settings;
    const char* iohost_error;
    std::vector<std::string> report;  // in this order
};

// One more row changes the parameters and so the size of the bands.
TEST_F(RecordedScan, AChangedCommandFailsAStrictReplayAndNotADevelopmentOne) {
    const std::string changed_parameters =
        "difference at line 10 of the capture (record 4), call 4 of the host:\n"
        "  expected: write of 6 bytes: 50 c8 00 96 00 18\n"
        "  came:     write of 6 bytes: 50 c8 00 97 00 18\n"
        "  first difference at byte 3: expected 96, came 97\n";
    const ChangedCase cases[] = {
        {"[Replay]\r\nMode=strict\r\n",
         "iohost: set scan parameters: the transaction failed after 0 of 1 response bytes\n",
         {changed_parameters +
          "  strict mode: the replay stops; every later call fails (error 536870931)\n"}},
        // The parameters' recorded status and the first band are served; the
        // second band's command differs and its longer response runs out.
        {"[Replay]\r\nMode=development\r\n",
         "iohost: read image: the transaction failed after 24601 of 25201 response bytes\n",
         {changed_parameters + "  development mode: the replay goes on\n",
          "  expected: write of 5 bytes: 52 18 60 00 00\n"
          "  came:     write of 5 bytes: 52 70 62 00 00\n",
          "  expected: close\n"
          "  came:     read of up to 600 bytes\n"}},
    };
    for (const ChangedCase& each : cases) {
        SCOPED_TRACE(each.settings);
        ReplayFolder folder(recording->capture, each.settings);
        const testing_support::ProgramOutput run = folder.Iohost("--scan page.bmp --size 200x151");
        EXPECT_EQ(FAILED, run.exit_code);
        EXPECT_EQ(0u, run.standard_error.find(each.iohost_error)) << run.standard_error;
        const std::string report = folder.Report();
        size_t at = 0;
        for (const std::string& part : each.report) {
            at = report.find(part, at);
            ASSERT_NE(std::string::npos, at) << part << "\nin\n" << report;
        }
    }
}

// The capture cut in the middle of the data of the page's second read: the
// replay serves the records before it, iotrace shows them, both say so.
TEST_F(RecordedScan, ACutCaptureIsReadUpToItsLastWholeRecord) {
    const std::string& whole = recording->capture;
    const size_t second_read = whole.find("\nread ", whole.find("done=16384\n")) + 1;
    const std::string cut = whole.substr(0, whole.find('\n', second_read) + 100);
    const unsigned long cut_line = std::count(whole.begin(), whole.begin() + second_read, '\n') + 1;
    const std::string message = "the capture is cut in the middle of the record at line " +
                                std::to_string(cut_line) + ": read up to line " +
                                std::to_string(cut_line - 1) +
                                ", the end of its last whole record (7 records)";

    ReplayFolder folder(cut);
    const testing_support::ProgramOutput run = folder.Iohost(SCAN);
    EXPECT_EQ(FAILED, run.exit_code);
    EXPECT_NE(std::string::npos, folder.Report().find(": 7 records\n" + message + "\n"))
        << folder.Report();
    EXPECT_NE(std::string::npos, folder.Report().find("  expected: the end of the capture\n"));

    WriteFileBytes(folder.TrackFile("cut.iocap"), cut);
    folder.TrackFile("cut.html");
    const testing_support::ProgramOutput trace = RunIotrace("cut.iocap", folder.Path());
    EXPECT_EQ(0u, trace.exit_code);
    EXPECT_EQ("iotrace: cut.iocap: " + message + "\n", trace.standard_error);
    EXPECT_NE(std::string::npos,
              ReadFileBytes(folder.PathOf("cut.html")).find("<dd id=\"calls\">7</dd>"));
}

// --- Damaged captures --------------------------------------------------------

// The texts that a damaged or hand-edited capture puts where a number was.
const char* const ODD_NUMBERS[] = {"",           "0",
                                   "1",          "4294967295",
                                   "4294967296", "18446744073709551616",
                                   "-1",         "99999999999999999999999999999999"};
// Bytes that a damaged capture puts anywhere.
const char ODD_BYTES[] = {'\n', '\r', '\0', ' ', '=', '#', '9', 'x', '\xff'};

// The offsets where the lines of `text` that are not data ("= ...") begin:
// the header, comments and the records' call lines.
std::vector<size_t> CallLines(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text.compare(at, 2, "= ") != 0) starts.push_back(at);
        if (text.find('\n', at) == std::string::npos) break;
    }
    return starts;
}

// One random edit of `text`, as a damaged file or a careless hand makes
// it: a byte replaced, a line dropped or repeated, a number of a call line
// replaced by an odd one, or the end cut off. Lines are call lines half
// the time: most of a capture is data. `edits` gets its description.
void EditOnce(std::string& text, std::mt19937& random, std::string& edits) {
    auto below = [&random](size_t n) {
        return std::uniform_int_distribution<size_t>(0, n - 1)(random);
    };
    const std::vector<size_t> call_lines = CallLines(text);
    if (text.empty() || call_lines.empty()) return;
    const size_t at = below(2) ? below(text.size()) : call_lines[below(call_lines.size())];
    const size_t previous = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
    const size_t line_start = previous == std::string::npos ? 0 : previous + 1;
    const size_t line_end = std::min(text.find('\n', at), text.size() - 1) + 1;
    switch (below(5)) {
    case 0:
        text[at] = ODD_BYTES[below(sizeof(ODD_BYTES))];
        edits += " byte " + std::to_string(at);
        break;
    case 1:
        text.erase(line_start, line_end - line_start);
        edits += " dropped the line at " + std::to_string(line_start);
        break;
    case 2:
        text.insert(line_start, text.substr(line_start, line_end - line_start));
        edits += " repeated the line at " + std::to_string(line_start);
        break;
    case 3: {
        // One of the numbers after a "key=" of a call line.
        const size_t line = call_lines[below(call_lines.size())];
        std::vector<size_t> keys;
        for (size_t key = text.find('=', line); key < text.find('\n', line);
             key = text.find('=', key + 1))
            keys.push_back(key);
        if (keys.empty()) return;
        const size_t digits = text.find_first_of("0123456789", keys[below(keys.size())]);
        if (digits == std::string::npos) return;
        const size_t end = std::min(text.find_first_not_of("0123456789", digits), text.size());
        const char* odd = ODD_NUMBERS[below(sizeof(ODD_NUMBERS) / sizeof(*ODD_NUMBERS))];
        text.replace(digits, end - digits, odd);
        edits += " number at " + std::to_string(digits) + " made '" + odd + "'";
        break;
    }
    default: text.erase(at); edits += " cut at " + std::to_string(at);
    }
}

// The recorded scan without its empty read: each replay then goes without
// the manager's one-second pause, unless an edit makes a call move nothing.
std::string WithoutTheEmptyRead(std::string capture) {
    const size_t empty = capture.find(" done=0 ");
    const size_t line = capture.rfind('\n', empty) + 1;
    capture.erase(line, capture.find('\n', empty) + 1 - line);
    return capture;
}

// A damaged capture replayed in a mode, and how iohost ended.
struct DamagedReplay {
    std::string description;
    std::unique_ptr<ReplayFolder> folder;
    testing_support::ProgramOutput run;
    unsigned long elapsed_ms = 0;
};

// Runs iohost's scan in every folder, a few at a time: most replays of a
// damaged capture end in a call that moves nothing and the manager's
// one-second pause after it, which would add up run after run.
void ReplayAll(std::vector<DamagedReplay>& replays) {
    const size_t RUNS_AT_ONCE = 6;
    std::atomic<size_t> next(0);
    auto work = [&replays, &next] {
        for (size_t i = next++; i < replays.size(); i = next++) {
            const testing_support::Stopwatch stopwatch;
            replays[i].run = replays[i].folder->Iohost(SCAN);
            replays[i].elapsed_ms = stopwatch.ElapsedMs();
        }
    };
    std::vector<std::thread> workers;
    for (size_t n = 0; n < RUNS_AT_ONCE; ++n) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
}

// Thirty captures of the scan, each with one to three random edits (the
// same on every run: the seed is fixed), replayed through the DLL in both
// modes: iohost ends each time with one of its own exit codes, never a
// crash's, and soon.
TEST_F(RecordedScan, ADamagedCaptureNeitherCrashesNorHangsTheHost) {
    const std::string base = WithoutTheEmptyRead(recording->capture);
    ASSERT_NE(base.size(), recording->capture.size());
    std::mt19937 random(20261225);
    std::vector<DamagedReplay> replays;
    for (int each = 0; each < 30; ++each) {
        std::string capture = base;
        std::string edits;
        for (int edit = std::uniform_int_distribution<int>(1, 3)(random); edit > 0; --edit)
            EditOnce(capture, random, edits);
        for (const char* mode : {"strict", "development"}) {
            DamagedReplay replay;
            replay.description = "capture " + std::to_string(each) + " (" + edits + "), " + mode;
            replay.folder.reset(
                new ReplayFolder(capture, std::string("[Replay]\r\nMode=") + mode + "\r\n"));
            replays.push_back(std::move(replay));
        }
    }
    ReplayAll(replays);

    const unsigned long LAST_IOHOST_EXIT_CODE = 4;  // a file error
    const unsigned long RUN_BOUND_MS = 30000;
    for (const DamagedReplay& replay : replays) {
        SCOPED_TRACE(replay.description);
        EXPECT_TRUE(replay.run.started);
        EXPECT_LE(replay.run.exit_code, LAST_IOHOST_EXIT_CODE) << replay.run.standard_error;
        EXPECT_LT(replay.elapsed_ms, RUN_BOUND_MS);
    }
}

}  // namespace
