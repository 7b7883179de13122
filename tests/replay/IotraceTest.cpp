// iotrace run as a user runs it: the page of a level-2 log, a log merged
// into its capture, and captures that end before their end; and its log
// reader and page driven directly.
#include <gtest/gtest.h>

#include <sstream>

#include "CaptureFormat.h"
#include "LogReader.h"
#include "ReplayScenario.h"
#include "TimelinePage.h"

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

// The page's data of a call is ten numbers: start (as the difference to
// the call before), ms, done, asked, time-out, error, flags (kind, 4
// failed, 8 retry, 16 starts a transaction), session, transaction, index
// (as a difference).
TEST(Iotrace, PageOfALevelTwoLogShowsItsCallsWhateverThePrefix) {
    for (const char* prefix :
         {"", "[18:16:40 PM] IOManager {2C}: ", "IOManager: ", "[07:31:02]: ", "{1F}: "}) {
        SCOPED_TRACE(prefix);
        TraceFolder folder;
        folder.Put("Log.txt", LogText(prefix));
        folder.TrackFile("Log.html");
        const testing_support::ProgramOutput run = folder.Iotrace("Log.txt");
        EXPECT_EQ(0u, run.exit_code) << run.standard_error;
        EXPECT_EQ("Log.html: 8 calls in 2 transactions, 1 sessions\n", run.standard_output);
        const std::string page = ReadFileBytes(folder.PathOf("Log.html"));
        EXPECT_TRUE(Has(page, "<dd id=\"calls\">8</dd>"));
        EXPECT_TRUE(Has(page, "<dd id=\"transactions\">2 (1 failed)</dd>"));
        EXPECT_TRUE(Has(page, "<dd id=\"failures\">3</dd>"));
        EXPECT_TRUE(Has(page, "<dd id=\"retries\">2</dd>"));
        // The calls laid end to end, each retry after the manager's pause of
        // a second; the hex of each call as far as the dumps show it.
        EXPECT_TRUE(Has(page,
                        "calls:[0,0,0,0,0,0,0,0,0,0,"
                        "0,3,4,4,0,0,17,0,1,1,"
                        "3,5,1,1,0,0,2,0,1,1,"
                        "5,7,0,0,0,0,6,0,1,1,"
                        "1007,2,1,1,0,0,10,0,1,1,"
                        "2,500,0,0,0,0,21,0,2,1,"
                        "1500,500,0,0,0,0,13,0,2,1,"
                        "500,0,0,0,0,0,3,0,0,1],"
                        "hex:[\"\",\"0a0b0c0d\",\"06\",\"\",\"15\",\"\",\"\",\"\"]"))
            << page;
        // The failure index: kind, session, call, at, ms, error, call kind,
        // reason, line of the log; the failed read and its retry first.
        EXPECT_TRUE(Has(page,
                        "failures:{left:0,head:6,rows:[[0,0,3,8,7,0,2,0,9],"
                        "[1,0,4,1015,2,0,2,0,10],"));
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

void ExpectWholeCapture(const std::string& text, unsigned long records) {
    capture::CaptureReading reading;
    reading.Read(text.data(), text.size());
    EXPECT_EQ(capture::READ_WHOLE, reading.End());
    EXPECT_EQ(records, reading.Count());
}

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
    ExpectWholeCapture(merged, 6);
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

// A log that begins with a call line no record tells of: the header still
// comes first, and the output reads back as the capture it was.
TEST(Iotrace, MergeKeepsTheHeaderFirstWhateverTheLogBeginsWith) {
    TraceFolder folder;
    folder.Put("scan.iocap", CAPTURE);
    folder.Put("Log.txt", "Execute: read 9 bytes (spent 3 ms)\r\nClose\r\n");
    folder.TrackFile("scan.merged.iocap");
    const testing_support::ProgramOutput run = folder.Iotrace("--merge scan.iocap Log.txt");
    EXPECT_EQ(0u, run.exit_code) << run.standard_error;
    const std::string merged = ReadFileBytes(folder.PathOf("scan.merged.iocap"));
    EXPECT_EQ(0u,
              merged.find("iocapture 1\n# Device traffic of one port, recorded by qorusb2.dll "
                          "forwarding to real.dll\n# log: Execute: read 9 bytes (spent 3 ms)\n"))
        << merged;
    ExpectWholeCapture(merged, 6);
}

// Sums past 2^32: three reads of 2^31 - 1 bytes each, and a capture whose
// last call ends past 2^32 ms.
TEST(Iotrace, AddsUpInSixtyFourBits) {
    TraceFolder folder;
    std::string log = "Execute: [1 bytes: 01], expected 2147483647 bytes response\r\n";
    for (int i = 0; i < 3; ++i) log += "Execute: read 2147483647 bytes (spent 1 ms)\r\n";
    folder.Put("Log.txt", log);
    folder.TrackFile("Log.html");
    EXPECT_EQ(0u, folder.Iotrace("Log.txt").exit_code);
    EXPECT_TRUE(Has(ReadFileBytes(folder.PathOf("Log.html")), "<dd id=\"read\">6442450941</dd>"));

    folder.Put("late.iocap",
               "iocapture 1\nopen at=0 ms=0 result=1\n"
               "read at=4294967290 ms=10 asked=1 timeout=5000 done=1\n= 01\n");
    folder.TrackFile("late.html");
    EXPECT_EQ(0u, folder.Iotrace("late.iocap").exit_code);
    const std::string page = ReadFileBytes(folder.PathOf("late.html"));
    EXPECT_TRUE(Has(page, "<dd id=\"duration\">4294967300 ms</dd>"));
    EXPECT_TRUE(Has(page, "calls:[0,0,0,0,0,0,0,0,0,0,4294967290,10,1,1,5000,"));
    EXPECT_LT(page.size(), 200000u);
}

TEST(Iotrace, FileErrorsGiveTheSystemsReason) {
    TraceFolder folder;
    folder.Put("Log.txt", LogText(""));
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"missing.txt", "iotrace: cannot read missing.txt: No such file or directory\n"},
        {"Log.txt --output no-folder\\Log.html",
         "iotrace: cannot write no-folder\\Log.html: No such file or directory\n"},
        {"--merge missing.iocap Log.txt",
         "iotrace: cannot read missing.iocap: No such file or directory\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments);
        const testing_support::ProgramOutput run = folder.Iotrace(each.arguments);
        EXPECT_EQ(4u, run.exit_code);
        EXPECT_EQ(each.message, run.standard_error);
    }
}

// What the log reader tells its sink, as one line for each event.
class EventList : public iotrace::TraceSink {
public:
    size_t BeginSession(const iotrace::SessionStart& start) override {
        text += "begin " + std::to_string(sessions) + " line " + std::to_string(start.line) +
                (start.thread.empty() ? "" : " thread " + start.thread) +
                (start.time.empty() ? "" : " at " + start.time) + "\n";
        return sessions++;
    }
    void Call(size_t session, const iotrace::TimelineCall& call) override {
        text += std::to_string(session) + ": " + capture::CallName(call.kind) + " " +
                std::to_string(call.done) + (call.failed ? " failed" : "") +
                (call.retry ? " retry" : "") + (call.starts_transaction ? " starts" : "") + " at " +
                std::to_string(call.start_ms) + "\n";
    }
    void Module(size_t session, const std::string& path) override {
        text += std::to_string(session) + ": module " + path + "\n";
    }
    void OpenFailure(size_t session, uint64_t line, const std::string& message) override {
        text += std::to_string(session) + ": open failed at line " + std::to_string(line) + ": " +
                message + "\n";
    }
    void EndSession(size_t session, iotrace::SessionOutcome outcome) override {
        static const char* const OUTCOMES[] = {"closed", "open failed", "not opened", "unfinished"};
        text += "end " + std::to_string(session) + " " + OUTCOMES[outcome] + "\n";
    }
    std::string text;

private:
    size_t sessions = 0;
};

std::string EventsOf(const std::string& log, size_t piece) {
    EventList events;
    iotrace::LogReader reader(&events);
    for (size_t at = 0; at < log.size(); at += piece)
        reader.Feed(log.data() + at, std::min(piece, log.size() - at));
    reader.Finish();
    return events.text;
}

// Two hosts appending to one log, told apart by their threads; a session
// ends at "~IOManager" (its "Close" after it) or at "Close", a new open
// begins the next; an open that fails gives the reasons of its own lines.
TEST(IotraceLogReader, SplitsSessionsByWriterAndByTheirOwnSequence) {
    const std::string log =
        "[08:00:01] IOManager {A}: IOManager\r\n"
        "[08:00:01] IOManager {A}: Open: local\r\n"
        "[08:00:02] IOManager {B}: IOManager\r\n"
        "[08:00:02] IOManager {A}: Open: can't load module 'C:\\m\\qordm2_64.dll' (error: 126)\r\n"
        "[08:00:02] IOManager {A}: Open: port opened by 'C:\\m\\qorusb2.dll'\r\n"
        "[08:00:03] IOManager {B}: Open: local\r\n"
        "[08:00:03] IOManager {A}: Execute: [1 bytes: 49], expected 2 bytes response\r\n"
        "[08:00:03] IOManager {B}: Open: can't open port by 'C:\\m\\qorusb2.dll' (error: 2)\r\n"
        "[08:00:03] IOManager {A}: Execute: written 1 bytes (spent 2 ms)\r\n"
        "[08:00:03] IOManager {B}: Open: device not found!\r\n"
        "[08:00:04] IOManager {A}: Execute: read 2 bytes (spent 5 ms)\r\n"
        "[08:00:04] IOManager {B}: ~IOManager\r\n"
        "[08:00:04] IOManager {A}: Execute: done [2 bytes: 06 15]\r\n"
        "[08:00:05] IOManager {A}: ~IOManager\r\n"
        "[08:00:05] IOManager {A}: Close\r\n"
        "Open: local\r\n"
        "Open: port opened by 'C:\\m\\qorusb2.dll'\r\n"
        "Close\r\n"
        "Open: local\r\n"
        "Open: port opened by 'C:\\m\\qorusb2.dll'\r\n"
        "Execute: read failed (spent 7 ms)!\r\n"
        "Execute: read 1 bytes (spent 1 ms)";
    const std::string expected =
        "begin 0 line 1 thread A at 08:00:01\n"
        "begin 1 line 3 thread B at 08:00:02\n"
        "0: module C:\\m\\qorusb2.dll\n"
        "0: open 0 at 0\n"
        "1: open 0 failed at 0\n"
        "1: open failed at line 10: Open: can't open port by 'C:\\m\\qorusb2.dll' (error: 2); "
        "Open: device not found!\n"
        "end 1 open failed\n"
        "0: write 1 starts at 0\n"
        "0: read 2 at 2\n"
        "0: close 0 at 7\n"
        "end 0 closed\n"
        "begin 2 line 16\n"
        "2: module C:\\m\\qorusb2.dll\n"
        "2: open 0 at 7\n"
        "2: close 0 at 7\n"
        "end 2 closed\n"
        "begin 3 line 19\n"
        "3: module C:\\m\\qorusb2.dll\n"
        "3: open 0 at 7\n"
        "3: read 0 failed starts at 7\n"
        "3: read 1 retry at 1014\n"
        "end 3 unfinished\n";
    // The same whatever pieces the log comes in.
    for (size_t piece : {log.size(), size_t(1), size_t(7)}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(expected, EventsOf(log, piece));
    }
}

std::string Repeated(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

// Whatever the input, the page stays a few megabytes, even for a log made
// to make it large: 6,000 sessions whose prefixes, module paths and reasons
// are long, distinct and all characters that escaping makes longer, half
// of them failing to open, the other half with calls whose every number
// has ten digits and whose dumps are full.
TEST(IotracePage, StaysBoundedWhateverTheLog) {
    const std::string bulky = "<&>\"'";
    const std::string prefix =
        "[" + Repeated(bulky, 4) + "] IOManager {" + Repeated(bulky, 4) + "}: ";
    const std::string dump = "[80 bytes:" + Repeated(" ff", 80) + "]";
    std::string opened_calls;
    for (int i = 0; i < 12; ++i)
        opened_calls += prefix + "Execute: " + dump + ", expected 4294967295 bytes response\r\n" +
                        prefix + "Execute: written 4294967295 bytes (spent 4294967295 ms)\r\n" +
                        prefix + "Execute: read 4294967295 bytes (spent 4294967295 ms)\r\n" +
                        prefix + "Execute: read failed (spent 4294967295 ms)!\r\n" + prefix +
                        "Execute: failed " + dump + "!\r\n";
    iotrace::TraceDigest digest;
    iotrace::LogReader reader(&digest);
    for (int i = 0; i < 6000; ++i) {
        const std::string unique = Repeated(bulky, 60) + std::to_string(i);
        std::string session = prefix + "IOManager\r\n" + prefix + "Open: local\r\n";
        if (i % 2)
            session += prefix + "Open: can't load module '" + unique + "' (error: 126)\r\n" +
                       prefix + "Open: device not found!\r\n" + prefix + "~IOManager\r\n";
        else
            session += prefix + "Open: port opened by '" + unique + "'\r\n" + opened_calls +
                       prefix + "Close\r\n";
        reader.Feed(session.data(), session.size());
    }
    reader.Finish();
    digest.Finish();
    EXPECT_EQ(6000u, digest.Sums().sessions);
    EXPECT_EQ(3000u * 38, digest.Sums().calls);
    EXPECT_EQ(3000u * 12, digest.Sums().failed_transactions);
    EXPECT_EQ(3000u, digest.Sums().failed_opens);
    EXPECT_EQ(6000u - 2000, digest.Sessions().Left());
    // A failed call and a failed transaction each, and the failed opens.
    EXPECT_EQ(3000u * 12 * 2 + 3000 - 2 * 1500, digest.Failures().Left());
    EXPECT_LE(digest.Details().size(), iotrace::TraceDigest::MOST_DETAILS);
    EXPECT_GT(digest.Details().size(),
              iotrace::TraceDigest::MOST_DETAILS - iotrace::TraceDigest::DETAIL_BLOCK);
    // The last calls, which the user saw last, keep their details too.
    uint64_t last = 0;
    for (const iotrace::TraceDigest::Detail& detail : digest.Details())
        last = std::max(last, detail.index);
    EXPECT_EQ(digest.Sums().calls - 1, last);
    std::ostringstream page;
    iotrace::WritePage(page, iotrace::PageTitle{"Log.txt", "log"}, digest);
    EXPECT_LT(page.str().size(), 5000000u);
    EXPECT_TRUE(Has(page.str(), "sessions:{left:4000,head:1000,rows:[[0,1,1,0,"));
}

// Everything the input brings into the page is escaped, in the HTML and
// in the page's data.
TEST(IotracePage, EscapesEverythingFromTheInput) {
    const std::string hostile = "</script><script>alert(\"&'x')</script>\x01\xe9";
    iotrace::TraceDigest digest;
    iotrace::LogReader reader(&digest);
    const std::string log = "[" + hostile + "]: IOManager\r\n[" + hostile +
                            "]: Open: port opened by '" + hostile + "'\r\n[" + hostile +
                            "]: Open: can't get module name " + hostile + "\r\n";
    reader.Feed(log.data(), log.size());
    reader.Finish();
    digest.Finish();
    std::ostringstream page;
    iotrace::WritePage(page, iotrace::PageTitle{hostile, hostile}, digest);
    const std::string text = page.str();
    EXPECT_EQ(std::string::npos, text.find("alert" + std::string("(\""))) << text;
    EXPECT_EQ(std::string::npos, text.find("<script>alert"));
    EXPECT_EQ(std::string::npos, text.find('\x01'));
    EXPECT_EQ(std::string::npos, text.find('\xe9'));
    EXPECT_TRUE(Has(text, "<title>iotrace: &lt;/script&gt;&lt;script&gt;alert(&quot;&amp;&#39;x"));
    EXPECT_TRUE(
        Has(text,
            "\"\\u003c/script\\u003e\\u003cscript\\u003ealert(\\u0022\\u0026\\u0027x\\u0027)"
            "\\u003c/script\\u003e\\u0001\\u00e9\""));
    // Only the page's own two scripts end.
    size_t ends = 0;
    for (size_t at = text.find("</script>"); at != std::string::npos;
         at = text.find("</script>", at + 1))
        ++ends;
    EXPECT_EQ(2u, ends);
}

}  // namespace
