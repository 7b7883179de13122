// The replayer driven directly, as the manager drives a port, over small
// captures written here: the recorded pieces and empty calls, strict and
// development mode with their codes and report, the recorded timing, and
// the captures and settings it refuses.
#include <gtest/gtest.h>

#include "CaptureErrors.h"
#include "Replayer.h"
#include "ReplayScenario.h"
#include "ScriptedHub.h"
#include "Stopwatch.h"

using namespace replay_testing;

namespace {

// A command of two bytes answered in two pieces with an empty read between.
const char CAPTURE[] =
    "iocapture 1\n"
    "# a comment, and an empty line\n"
    "\n"
    "open at=0 ms=0 result=1\n"
    "write at=0 ms=0 asked=2 timeout=500 done=2\n"
    "= 52 01\n"
    "read at=0 ms=0 asked=100 timeout=5000 done=3\n"
    "= 00 aa bb\n"
    "read at=0 ms=0 asked=97 timeout=5000 done=0 error=121\n"
    "read at=1000 ms=300 asked=97 timeout=5000 done=2\n"
    "= cc dd\n"
    "close at=1300 ms=0 result=1\n";

// A program folder with the replayer as qorusb2.dll, its capture
// "qorusb2.iocap" and, when given, its settings.
class ReplayerFolder : public testing_support::ScenarioFolder {
public:
    // With empty settings no qorusb2.ini is written, so the replayer has to run on its defaults,
    // which the first test below sees as strict mode. The capture is written even when it is
    // empty, as one refusal case needs.
    explicit ReplayerFolder(const std::string& capture_text, const std::string& settings = "") {
        AddFile(ReplayerBuild(), "qorusb2.dll");
        WriteFileBytes(TrackFile("qorusb2.iocap"), capture_text);
        if (!settings.empty()) WriteFileBytes(TrackFile("qorusb2.ini"), settings);
        report = TrackFile("qorusb2.iocap.report.txt");
    }
    // Reads the file as it stands at the moment of the call, so a test that wants the closing
    // "replay ended" line must destroy its port first.
    std::string Report() const { return ReadFileBytes(report); }

    std::string report;
};

// The replayer over CAPTURE with `settings`, its port made and opened.
class OpenedReplay {
public:
    // Takes the members in the order of their declaration: the folder has to hold the module
    // before it can be loaded, and the module has to be loaded before it can be asked for a port.
    explicit OpenedReplay(const std::string& settings = "")
        : folder(CAPTURE, settings),
          replayer(folder.PathOf("qorusb2.dll")),
          port(replayer.NewPort()) {
        testing_support::FakeConfig local;
        // A null port short-circuits and leaves opened false, so one ASSERT_TRUE on opened covers
        // both a refused factory and a failed open.
        opened = port && port->Open(&local);
    }
    // The whole report: the port is destroyed first, which ends it.
    std::string Report() {
        // A raw pointer taken from port earlier in a test dangles after this, so the tests call
        // Report only when they are done with the port.
        port.reset();
        return folder.Report();
    }

    // The order of these members matters at the end too: destruction runs backwards, so the port
    // is deleted while its module's code is still loaded, and the module is freed before the
    // folder goes.
    ReplayerFolder folder;
    LoadedModule replayer;
    PortPointer port;
    bool opened = false;
};

typedef std::vector<unsigned char> Bytes;

// What one read left behind: the bytes it delivered and the thread's last error, which is 0 if
// nothing set it during the call.
struct ReadResult {
    Bytes bytes;
    unsigned long error;
};

// The buffer is filled with 0xEE and done starts at 99, so that a port which leaves either
// untouched shows up as wrong bytes or a wrong count instead of passing as an empty read. The
// result of Read itself is not looked at; the tests judge by count and error.
ReadResult ReadOnce(ModulePort& port, unsigned long length) {
    Bytes buffer(length, 0xEE);
    unsigned long done = 99;
    ::SetLastError(0);
    port.Read(buffer.data(), length, &done, 5000);
    // Taken before the buffer is resized, so that nothing in between can change the last error.
    const unsigned long error = ::GetLastError();
    // The minimum keeps a count above the request from growing the buffer: with done still at 99
    // and a length of 2, two filler bytes come back.
    buffer.resize(std::min(done, length));
    return {buffer, error};
}

// Returns the count the port reported, or 99 if it reported none. The last error is cleared first,
// so a value stored through error stems from this call.
unsigned long WriteOnce(ModulePort& port, const Bytes& bytes, unsigned long* error = nullptr) {
    unsigned long done = 99;
    ::SetLastError(0);
    port.Write(bytes.data(), static_cast<unsigned long>(bytes.size()), &done, 500);
    if (error) *error = ::GetLastError();
    return done;
}

TEST(Replayer, ServesTheRecordedPiecesWithTheEmptyCallBetween) {
    OpenedReplay replay;
    ASSERT_TRUE(replay.opened);
    ModulePort* port = replay.port.get();
    // The host's calls follow the records in order, but the three-byte piece 00 aa bb is fetched
    // with two reads. That makes seven calls (open, write, four reads, close) against six records,
    // without a difference.
    EXPECT_EQ(2u, WriteOnce(*port, {0x52, 0x01}));
    EXPECT_EQ((Bytes{0x00, 0xaa}), ReadOnce(*port, 2).bytes);  // less than the piece: the rest next
    EXPECT_EQ((Bytes{0xbb}), ReadOnce(*port, 98).bytes);
    const ReadResult empty = ReadOnce(*port, 97);
    EXPECT_EQ(Bytes(), empty.bytes);
    // The recorded error=121 of the empty read comes back to the host as its last error.
    EXPECT_EQ(121u, empty.error);
    EXPECT_EQ((Bytes{0xcc, 0xdd}), ReadOnce(*port, 97).bytes);
    EXPECT_TRUE(port->Close());
    const std::string report = replay.Report();
    EXPECT_NE(std::string::npos, report.find("in strict mode: 6 records\n"));
    EXPECT_NE(std::string::npos,
              report.find("after 6 of 6 records and 7 calls of the host: 0 differences\n"))
        << report;
}

// One mode and what it makes of the same changed write. A first_error of 0 also means that the
// write is expected to report both its bytes as done.
struct ModeCase {
    const char* settings;
    unsigned long first_error;  // of the changed write
    unsigned long read_count;   // of the read after it
    unsigned long read_error;
    const char* report_end;
};

// The command 52 02 where 52 01 was recorded.
TEST(Replayer, AChangedCommandStopsAStrictReplayAndNotADevelopmentOne) {
    const char* const difference =
        "difference at line 5 of the capture (record 2), call 2 of the host:\n"
        "  expected: write of 2 bytes: 52 01\n"
        "  came:     write of 2 bytes: 52 02\n"
        "  first difference at byte 1: expected 01, came 02\n";
    // Both replays see three calls: open, write, read. In strict mode only the open is used up,
    // hence 1 of 6 records. In development mode the changed write uses up its record and the read
    // gets the three recorded bytes, hence 3 of 6.
    const ModeCase cases[] = {
        {"", capture::ERROR_REPLAY_DIFFERENCE, 0, capture::ERROR_REPLAY_STOPPED,
         "  strict mode: the replay stops; every later call fails (error 536870931)\n"
         "replay ended after 1 of 6 records and 3 calls of the host: 1 difference\n"},
        {"[Replay]\r\nMode=development\r\n", 0, 3, 0,
         "  development mode: the replay goes on\n"
         "replay ended after 3 of 6 records and 3 calls of the host: 1 difference\n"},
    };
    for (const ModeCase& each : cases) {
        SCOPED_TRACE(each.settings);
        OpenedReplay replay(each.settings);
        ASSERT_TRUE(replay.opened);
        ModulePort* port = replay.port.get();
        unsigned long error = 0;
        EXPECT_EQ(each.first_error ? 0u : 2u, WriteOnce(*port, {0x52, 0x02}, &error));
        EXPECT_EQ(each.first_error, error);
        const ReadResult read = ReadOnce(*port, 100);
        EXPECT_EQ(each.read_count, read.bytes.size());
        EXPECT_EQ(each.read_error, read.error);
        const std::string report = replay.Report();
        // The two texts are joined before the search, so the mode's line must follow the
        // difference directly.
        EXPECT_NE(std::string::npos, report.find(std::string(difference) + each.report_end))
            << report;
    }
}

// Development mode passes over recorded calls the host leaves out, but a
// read can only take the response of the last command.
TEST(Replayer, DevelopmentModeGoesOnWhileARecordedResponseFits) {
    OpenedReplay replay("[Replay]\r\nMode=development\r\n");
    ASSERT_TRUE(replay.opened);
    ModulePort* port = replay.port.get();
    EXPECT_EQ(2u, WriteOnce(*port, {0x52, 0x01}));
    EXPECT_TRUE(port->Close());  // over the three reads
    const ReadResult read = ReadOnce(*port, 10);
    EXPECT_EQ(0u, read.bytes.size());
    EXPECT_EQ(capture::ERROR_REPLAY_END, read.error);
    const std::string report = replay.Report();
    EXPECT_NE(std::string::npos,
              report.find("  expected: read of up to 100 bytes (recorded: 3 came)\n"
                          "  came:     close\n"
                          "  the host left out 3 recorded calls, up to line 11\n"))
        << report;
    EXPECT_NE(std::string::npos,
              report.find("difference after the last record of the capture, call 4 of the host:\n"
                          "  expected: the end of the capture\n"
                          "  came:     read of up to 10 bytes\n"))
        << report;
}

TEST(Replayer, KeepsTheRecordedTimingWhenAsked) {
    for (const bool timing : {false, true}) {
        SCOPED_TRACE(timing);
        OpenedReplay replay(timing ? "[Replay]\r\nTiming=1\r\n" : "[Replay]\r\nTiming=0\r\n");
        ASSERT_TRUE(replay.opened);
        ModulePort* port = replay.port.get();
        // These three calls use up the records with ms=0, asking for the recorded lengths so that
        // no piece is split. The watch then covers the 300 ms read alone.
        WriteOnce(*port, {0x52, 0x01});
        ReadOnce(*port, 100);
        ReadOnce(*port, 97);
        const testing_support::Stopwatch watch;
        EXPECT_EQ(2u, ReadOnce(*port, 97).bytes.size());  // the call recorded with 300 ms
        const unsigned long elapsed = watch.ElapsedMs();
        // The limits lie on both sides of a wide gap: 280 allows a wait to end slightly early, and
        // 200 leaves an untimed read room on a slow machine.
        if (timing)
            EXPECT_GE(elapsed, 280u);
        else
            EXPECT_LT(elapsed, 200u);
    }
}

// The recorded times of an open and a read far above what the host lets
// them take: each waits its bound, and the report says so, in both modes.
TEST(Replayer, WaitsARecordedTimeAtMostAsLongAsTheCallMay) {
    // 4294967295 is the largest 32-bit value, which Windows waits take as INFINITE, so an open
    // that passed it on unbounded would never return. The read's 600000 ms are ten minutes.
    const std::string capture_text =
        "iocapture 1\n"
        "open at=0 ms=4294967295 result=1\n"
        "read at=0 ms=600000 asked=10 timeout=5001 done=1\n"
        "= 00\n";
    for (const char* mode : {"strict", "development"}) {
        SCOPED_TRACE(mode);
        ReplayerFolder folder(capture_text,
                              std::string("[Replay]\r\nTiming=1\r\nMode=") + mode + "\r\n");
        LoadedModule replayer(folder.PathOf("qorusb2.dll"));
        PortPointer port = replayer.NewPort();
        ASSERT_TRUE(port);
        testing_support::FakeConfig local;
        testing_support::Stopwatch watch;
        EXPECT_TRUE(port->Open(&local));
        const unsigned long open_time = watch.ElapsedMs();
        // The open has no time-out of its own, so the replayer's fixed bound applies, 3000 ms by
        // the report. The upper limit is loose and only tells a bounded wait from an unbounded
        // one.
        EXPECT_GE(open_time, replay::UNTIMED_WAIT_BOUND - 20);
        EXPECT_LT(open_time, 60000u);
        unsigned char byte = 0xEE;
        unsigned long done = 0;
        watch.Restart();
        // The host's time-out of 200 ms sets the bound here, not the recorded 5001. That the two
        // time-outs differ is not counted as a difference.
        EXPECT_TRUE(port->Read(&byte, 10, &done, 200));
        const unsigned long read_time = watch.ElapsedMs();
        EXPECT_GE(read_time, 180u);
        EXPECT_LT(read_time, 60000u);
        port.reset();
        EXPECT_NE(std::string::npos,
                  folder.Report().find(
                      "line 2 of the capture (record 1): the recorded 4294967295 ms exceed the "
                      "3000 ms that a call without time-out waits at most: the replay waits 3000 "
                      "ms\n"
                      "line 3 of the capture (record 2): the recorded 600000 ms exceed the call's "
                      "time-out of 200 ms: the replay waits 200 ms\n"
                      "replay ended after 2 of 2 records and 2 calls of the host: 0 differences\n"))
            << folder.Report();
    }
}

// One replay that must be refused. An empty capture_text also asks the loop to make huge.iocap.
struct RefusalCase {
    const char* what;
    std::string capture_text;
    std::string settings;
    unsigned long error;
    std::string message;  // on the debugger console; "<folder>" for the folder's path
};

// A capture of 4 GB and a byte, sparse: it takes no room on the disk.
void MakeHugeCapture(const std::string& path) {
    // Opened without sharing, so the handle has to be closed before the replayer can read the
    // file. A failed ASSERT_NE leaves only this helper, and the calling test goes on.
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    LARGE_INTEGER size = {};
    // One byte above 4 GB: the low 32 bits of this size are 1, so a reader that kept only those
    // would take the file for a single byte.
    size.QuadPart = 0x100000001ll;
    EXPECT_TRUE(::SetFilePointerEx(file, size, NULL, FILE_BEGIN) && ::SetEndOfFile(file));
    ::CloseHandle(file);
}

TEST(Replayer, ThatCannotReplayMakesNoPortAndSaysWhy) {
    // Used whole, the name is too long by itself; cut to 250 characters it fits, but no longer
    // once the folder's path stands before it. That message is matched only up to its opening
    // bracket.
    const std::string long_name(300, 'c');
    // The start shared by several expected messages, not the content of a settings file.
    const std::string settings = "'<folder>qorusb2.ini': [Replay] ";
    // clang-format off
    const RefusalCase cases[] = {
        {"no capture", CAPTURE, "[Replay]\r\nCapture=gone.iocap\r\n", capture::ERROR_NO_CAPTURE,
         "Replay: cannot read the capture '<folder>gone.iocap' (error: 2)\n"},
        {"a capture of 4 GB", "", "[Replay]\r\nCapture=huge.iocap\r\n", capture::ERROR_NO_CAPTURE,
         "Replay: cannot read the capture '<folder>huge.iocap' (error: 223)\n"},
        {"another version", "iocapture 2\nopen at=0 ms=0 result=1\n", "", capture::ERROR_NOT_A_CAPTURE,
         "Replay: not a capture: its first line is not \"iocapture 1\"\n"},
        {"no capture at all", "PK\x03\x04", "", capture::ERROR_NOT_A_CAPTURE, "Replay: not a capture"},
        {"an unknown mode", CAPTURE, "[Replay]\r\nMode=lenient\r\n", capture::ERROR_BAD_SETTINGS,
         "Replay: " + settings + "Mode is 'lenient': it must be strict or development\n"},
        {"a report that is the capture", CAPTURE, "[Replay]\r\nReport=.\\QORUSB2.iocap\r\n", capture::ERROR_BAD_SETTINGS,
         "Replay: " + settings + "Report names the capture itself: '<folder>.\\QORUSB2.iocap' is '<folder>qorusb2.iocap'\n"},
        {"a capture name that does not fit", CAPTURE, "[Replay]\r\nCapture=" + long_name + "\r\n", capture::ERROR_BAD_SETTINGS,
         "Replay: " + settings + "Capture is too long (259 characters or more): '" + long_name.substr(0, 259) + "...'\n"},
        {"a report path that does not fit", CAPTURE, "[Replay]\r\nReport=" + long_name.substr(0, 250) + "\r\n", capture::ERROR_BAD_SETTINGS,
         "Replay: the path '<folder>" + long_name.substr(0, 250) + "' of [Replay] Report in '<folder>qorusb2.ini' is too long ("},
    };
    // clang-format on
    for (const RefusalCase& each : cases) {
        SCOPED_TRACE(each.what);
        ReplayerFolder folder(each.capture_text, each.settings);
        if (each.capture_text.empty()) MakeHugeCapture(folder.TrackFile("huge.iocap"));
        // Runs in a child process, because the reason is said on the debugger console and has to
        // be captured there.
        const SaidRefusal refusal = FactoryRefusalSaid(folder.PathOf("qorusb2.dll"));
        EXPECT_EQ(each.error, refusal.error);
        EXPECT_NE(std::string::npos, refusal.console.find(InFolder(each.message, folder.Path())))
            << refusal.console;
        // Only a wrong mode is told as one.
        EXPECT_EQ(each.message.find("Mode") != std::string::npos,
                  refusal.console.find("Mode") != std::string::npos)
            << refusal.console;
        // A refusal must leave the capture as it was. This matters most where Report names the
        // capture in another spelling, since opening that report for writing would destroy the
        // recording.
        EXPECT_EQ(each.capture_text, ReadFileBytes(folder.PathOf("qorusb2.iocap")));
    }
}

}  // namespace
