// iotrace run as a user runs it: the page of a level-2 log, a log merged
// into its capture, and captures that end before their end.
#include <gtest/gtest.h>

#include "CaptureFormat.h"
#include "ReplayScenario.h"

using namespace replay_testing;

namespace {

// The messages of one session: a transaction whose read comes in two
// pieces with an empty call and its retry between, and one whose command
// never goes out.
const std::vector<std::string> MESSAGES = {
    "IOManager",
    "SetTimeouts: 0, 0",
    "Open: local",
    "Open: port opened by 'C:\\app\\qorusb2.dll'",
    "Execute: [4 bytes: 0a 0b 0c 0d], expected 2 bytes response",
    "Execute: written 4 bytes (spent 3 ms)",
    "Execute: written 4 of 4 bytes (spent 3 ms)",
    "Execute: read 1 bytes (spent 5 ms)",
    "Execute: read failed (spent 7 ms)!",
    "Execute: read 1 bytes (spent 2 ms)",
    "Execute: read 2 of 2 bytes (spent 1015 ms)",
    "Execute: done [2 bytes: 06 15]",
    "Execute: [1 bytes: 49], expected 65 bytes response",
    "Execute: write failed (spent 500 ms)!",
    "Execute: write failed (spent 500 ms)!",
    "Execute: written 0 of 1 bytes (spent 2000 ms)",
    "Execute: failed [0 bytes:]!",
    "Close",
};

// "Log.txt" as the file policy writes it, each line with `prefix`.
std::string LogText(const std::string& prefix, size_t count = MESSAGES.size()) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += prefix + MESSAGES[i] + "\r\n";
    return text;
}

// A folder with the input file for iotrace; the page it makes is removed
// with it.
class TraceFolder : public testing_support::ScenarioFolder {
public:
    std::string Put(const std::string& name, const std::string& text) {
        WriteFileBytes(TrackFile(name), text);
        return PathOf(name);
    }
    testing_support::ProgramOutput Iotrace(const std::string& arguments) const {
        return RunIotrace(arguments, Path());
    }
};

bool Has(const std::string& page, const std::string& part) {
    return page.find(part) != std::string::npos;
}

TEST(Iotrace, PageOfALevelTwoLogShowsItsCallsWhateverThePrefix) {
    for (const char* prefix :
         {"", "[18:16:40 PM] IOManager {2C}: ", "IOManager: ", "[07:31:02]: ", "{1F}: "}) {
        SCOPED_TRACE(prefix);
        TraceFolder folder;
        folder.Put("Log.txt", LogText(prefix));
        folder.TrackFile("Log.html");
        const testing_support::ProgramOutput run = folder.Iotrace("Log.txt");
        EXPECT_EQ(0u, run.exit_code) << run.standard_error;
        EXPECT_EQ("Log.html: 8 calls in 2 transactions\n", run.standard_output);
        const std::string page = ReadFileBytes(folder.PathOf("Log.html"));
        EXPECT_TRUE(Has(page, "<dd id=\"calls\">8</dd>"));
        EXPECT_TRUE(Has(page, "<dd id=\"transactions\">2 (1 failed)</dd>"));
        EXPECT_TRUE(Has(page, "<dd id=\"failures\">3</dd>"));
        EXPECT_TRUE(Has(page, "<dd id=\"retries\">2</dd>"));
        // The hex of each call as far as the dumps show it; the retry comes
        // after the manager's pause of a second.
        EXPECT_TRUE(
            Has(page,
                "<title>write #2 (transaction 1)\nat 0 ms, took 3 ms\nasked 4, moved 4 bytes\n"
                "0a 0b 0c 0d\n(4 bytes shown)</title>"))
            << page;
        EXPECT_TRUE(Has(page, "<rect class=\"call read retry\" data-call=\"5\""));
        EXPECT_TRUE(Has(page, "<title>read #5 (transaction 1)\nat 1015 ms, took 2 ms\n"));
        EXPECT_TRUE(Has(page, "\n15\n(1 bytes shown)</title>"));
        EXPECT_TRUE(Has(page, "<rect class=\"call write failed retry\" data-call=\"7\""));
        EXPECT_TRUE(Has(page, "<rect class=\"transaction failed\""));
    }
}

TEST(Iotrace, SaysSoWhenAFileHoldsNoPortCalls) {
    TraceFolder folder;
    folder.Put("notes.txt", "IOManager\r\nSetTimeouts: 0, 0\r\n");
    const testing_support::ProgramOutput run = folder.Iotrace("notes.txt");
    EXPECT_EQ(1u, run.exit_code);
    EXPECT_EQ("iotrace: notes.txt: no port calls: neither a capture nor a level-2 Log.txt\n",
              run.standard_error);
}

const char CAPTURE[] =
    "iocapture 1\n"
    "# Device traffic of one port, recorded by qorusb2.dll forwarding to real.dll\n"
    "open at=0 ms=0 result=1\n"
    "write at=0 ms=3 asked=4 timeout=500 done=4\n"
    "= 0a 0b 0c 0d\n"
    "read at=3 ms=5 asked=2 timeout=5000 done=1\n"
    "= 06\n"
    "read at=8 ms=7 asked=1 timeout=5000 done=0 error=121\n"
    "read at=1015 ms=2 asked=1 timeout=5000 done=1\n"
    "= 15\n"
    "close at=1017 ms=0 result=1\n";

// Each line of the log after the call it tells of, the others before the
// next call; the result is a capture still.
TEST(Iotrace, MergesALogIntoItsCaptureAsComments) {
    TraceFolder folder;
    folder.Put("scan.iocap", CAPTURE);
    std::string log = LogText("IOManager {2C}: ", 12) + "IOManager {2C}: Close\r\n";
    folder.Put("Log.txt", log);
    folder.TrackFile("scan.merged.iocap");
    const testing_support::ProgramOutput run = folder.Iotrace("--merge scan.iocap Log.txt");
    EXPECT_EQ(0u, run.exit_code) << run.standard_error;
    const std::string merged = ReadFileBytes(folder.PathOf("scan.merged.iocap"));
    EXPECT_EQ(
        "iocapture 1\n"
        "# Device traffic of one port, recorded by qorusb2.dll forwarding to real.dll\n"
        "# log: IOManager {2C}: IOManager\n"
        "# log: IOManager {2C}: SetTimeouts: 0, 0\n"
        "# log: IOManager {2C}: Open: local\n"
        "open at=0 ms=0 result=1\n"
        "# log: IOManager {2C}: Open: port opened by 'C:\\app\\qorusb2.dll'\n"
        "# log: IOManager {2C}: Execute: [4 bytes: 0a 0b 0c 0d], expected 2 bytes response\n"
        "write at=0 ms=3 asked=4 timeout=500 done=4\n"
        "= 0a 0b 0c 0d\n"
        "# log: IOManager {2C}: Execute: written 4 bytes (spent 3 ms)\n"
        "# log: IOManager {2C}: Execute: written 4 of 4 bytes (spent 3 ms)\n"
        "read at=3 ms=5 asked=2 timeout=5000 done=1\n"
        "= 06\n"
        "# log: IOManager {2C}: Execute: read 1 bytes (spent 5 ms)\n"
        "read at=8 ms=7 asked=1 timeout=5000 done=0 error=121\n"
        "# log: IOManager {2C}: Execute: read failed (spent 7 ms)!\n"
        "read at=1015 ms=2 asked=1 timeout=5000 done=1\n"
        "= 15\n"
        "# log: IOManager {2C}: Execute: read 1 bytes (spent 2 ms)\n"
        "# log: IOManager {2C}: Execute: read 2 of 2 bytes (spent 1015 ms)\n"
        "# log: IOManager {2C}: Execute: done [2 bytes: 06 15]\n"
        "# log: IOManager {2C}: Close\n"
        "close at=1017 ms=0 result=1\n",
        merged);
    capture::CaptureReading reading;
    reading.Read(merged.data(), merged.size());
    EXPECT_EQ(capture::READ_WHOLE, reading.End());
    EXPECT_EQ(6u, reading.Count());
}

// A record whose bytes stand on shorter data lines than the recorder
// writes (an edited capture) stays whole, and the comments after the last
// record stay too.
TEST(Iotrace, MergeKeepsEveryDataLineOfARecordAndTheLastComments) {
    TraceFolder folder;
    const std::string edited =
        "iocapture 1\n"
        "write at=0 ms=3 asked=4 timeout=500 done=4\n"
        "= 0a 0b\n"
        "= 0c 0d\n"
        "# the end\n";
    folder.Put("edited.iocap", edited);
    folder.Put("Log.txt", "Execute: written 4 bytes (spent 3 ms)\r\n");
    folder.TrackFile("edited.merged.iocap");
    const testing_support::ProgramOutput run = folder.Iotrace("--merge edited.iocap Log.txt");
    EXPECT_EQ(0u, run.exit_code) << run.standard_error;
    EXPECT_EQ(
        "iocapture 1\n"
        "write at=0 ms=3 asked=4 timeout=500 done=4\n"
        "= 0a 0b\n"
        "= 0c 0d\n"
        "# log: Execute: written 4 bytes (spent 3 ms)\n"
        "# the end\n",
        ReadFileBytes(folder.PathOf("edited.merged.iocap")));
}

struct EndCase {
    const char* what;
    std::string text;
    unsigned long calls;
    std::string message;  // empty: none
};

TEST(Iotrace, ReadsACaptureUpToItsLastWholeRecord) {
    const std::string start = "iocapture 1\nopen at=0 ms=0 result=1\n";
    const std::string cut_at_3 =
        "the capture is cut in the middle of the record at line 3: read up to line 2, the end of "
        "its last "
        "whole record (1 record)";
    const std::string bad_3 =
        "the capture is damaged at line 3: read up to line 2, the end of its last whole record (1 "
        "record)";
    const EndCase cases[] = {
        {"whole", start + "write at=0 ms=0 asked=1 timeout=5 done=1\n= 49\n", 2, ""},
        {"a head cut short", start + "write at=0 ms=0 as", 1, cut_at_3},
        {"a head without its line end", start + "close at=0 ms=0 result=1", 1, cut_at_3},
        {"data cut short", start + "write at=0 ms=0 asked=4 timeout=5 done=4\n= 0a 0b", 1,
         cut_at_3},
        {"data without its line end", start + "write at=0 ms=0 asked=2 timeout=5 done=2\n= 0a 0b",
         1, cut_at_3},
        {"a lost data line", start + "write at=0 ms=0 asked=40 timeout=5 done=40\n= 0a 0b\n", 1,
         cut_at_3},
        {"an unknown call", start + "wrote at=0 ms=0 result=1\nclose at=0 ms=0 result=1\n", 1,
         bad_3},
        {"more moved than asked", start + "read at=0 ms=0 asked=1 timeout=5 done=2\n= 01 02\n", 1,
         bad_3},
        {"a failure without its code", start + "read at=0 ms=0 asked=1 timeout=5 done=0\n", 1,
         bad_3},
        {"a data line too long", start + "read at=0 ms=0 asked=9 timeout=5 done=1\n= 01 02\n", 1,
         "the capture is damaged at line 4: read up to line 2, the end of its last whole record (1 "
         "record)"},
    };
    for (const EndCase& each : cases) {
        SCOPED_TRACE(each.what);
        TraceFolder folder;
        folder.Put("c.iocap", each.text);
        folder.TrackFile("c.html");
        const testing_support::ProgramOutput run = folder.Iotrace("c.iocap");
        EXPECT_EQ(0u, run.exit_code);
        EXPECT_EQ(each.message.empty() ? "" : "iotrace: c.iocap: " + each.message + "\n",
                  run.standard_error);
        EXPECT_TRUE(Has(ReadFileBytes(folder.PathOf("c.html")),
                        "<dd id=\"calls\">" + std::to_string(each.calls) + "</dd>"));
    }
}

}  // namespace
