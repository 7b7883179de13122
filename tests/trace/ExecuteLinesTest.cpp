// The trace lines of a transaction: the request and response dumps, each
// port call with its time, the phase totals, and the same transaction with
// other trace settings.
#include <gtest/gtest.h>

#include <stdio.h>

#include <ostream>
#include <regex>

#include "CaseTables.h"
#include "ChildProcess.h"
#include "QuillornFolder.h"
#include "TraceRun.h"

using testing_support::FakeConfig;
using testing_support::Hub;
using testing_support::ManagerUnderTest;
using testing_support::RecordingCallback;

namespace trace_tests {
namespace {

// The bytes of the host's command and of the port's response.
unsigned char CommandByte(unsigned long index) { return static_cast<unsigned char>(0x0a + index); }
unsigned char ResponseByte(unsigned long index) {
    return static_cast<unsigned char>(0x06 + 0x0f * index);
}

// " %02x" for each of the first `count` bytes, `byte(i)` being byte i.
template <class ByteAt>
std::string HexBytes(ByteAt byte, unsigned long count) {
    std::string text;
    char hex[4];
    for (unsigned long i = 0; i < count; ++i) {
        snprintf(hex, sizeof hex, " %02x", byte(i));
        text += hex;
    }
    return text;
}

std::string Command(unsigned long count) { return HexBytes(CommandByte, count); }
std::string Response(unsigned long count) { return HexBytes(ResponseByte, count); }

// A dump cut inside its 81st byte: its space and first digit, then "...".
std::string CutInByte81(const std::string& first_81) {
    return first_81.substr(0, first_81.size() - 1) + "...";
}

struct ExecuteCase {
    const char* name;
    bool command_given;
    unsigned long command_size;
    bool response_given;
    unsigned long expected;     // *response_size on entry
    unsigned long write_chunk;  // 0: no write callback
    std::deque<unsigned long> write_counts;
    std::deque<unsigned long> read_counts;
    Lines lines;
};

// Each port call takes TICK_STEP (10 ms); a phase takes 10 ms for each of
// its readings after the first (two per call and one at its end) plus its
// one-second pauses.
const std::vector<ExecuteCase>& ExecuteCases() {
    static const std::vector<ExecuteCase> cases = {
        // clang-format off
        {"CommandAndResponseInOneCallEach", true, 4, true, 2, 0, {}, {},
         {"Execute: [4 bytes: 0a 0b 0c 0d], expected 2 bytes response",
          "Execute: written 4 bytes (spent 10 ms)", "Execute: written 4 of 4 bytes (spent 30 ms)",
          "Execute: read 2 bytes (spent 10 ms)", "Execute: read 2 of 2 bytes (spent 30 ms)",
          "Execute: done [2 bytes: 06 15]"}},
        {"WriteMovesNothingTwice", true, 4, true, 2, 0, {0, 0}, {},
         {"Execute: [4 bytes: 0a 0b 0c 0d], expected 2 bytes response",
          "Execute: write failed (spent 10 ms)!", "Execute: write failed (spent 10 ms)!",
          "Execute: written 0 of 4 bytes (spent 1050 ms)", "Execute: failed [0 bytes:]!"}},
        {"ChunkedWriteRidesOutAnEmptyCallWithoutResponse", true, 130, false, 2, 64,
         {64, 0, 64, 2}, {},
         {"Execute: [130 bytes:" + CutInByte81(Command(81)) + "], expected 0 bytes response",
          "Execute: written 64 bytes (spent 10 ms)", "Execute: write failed (spent 10 ms)!",
          "Execute: written 64 bytes (spent 10 ms)", "Execute: written 2 bytes (spent 10 ms)",
          "Execute: written 130 of 130 bytes (spent 1090 ms)", "Execute: done [0 bytes:]"}},
        {"ShortResponse", true, 1, true, 10, 0, {}, {6, 0, 0},
         {"Execute: [1 bytes: 0a], expected 10 bytes response",
          "Execute: written 1 bytes (spent 10 ms)", "Execute: written 1 of 1 bytes (spent 30 ms)",
          "Execute: read 6 bytes (spent 10 ms)", "Execute: read failed (spent 10 ms)!",
          "Execute: read failed (spent 10 ms)!", "Execute: read 6 of 10 bytes (spent 1070 ms)",
          "Execute: failed [6 bytes:" + Response(6) + "]!"}},
        {"NoCommandBytes", true, 0, true, 2, 0, {}, {},
         {"Execute: [0 bytes:], expected 2 bytes response", "Execute: read 2 bytes (spent 10 ms)",
          "Execute: read 2 of 2 bytes (spent 30 ms)", "Execute: done [2 bytes: 06 15]"}},
        // clang-format on
        // The dump of a missing command shows its size alone.
        // clang-format off
        {"NullCommandWithSize", false, 5, true, 2, 0, {}, {},
         {"Execute: [5 bytes:], expected 2 bytes response", "Execute: read 2 bytes (spent 10 ms)",
          "Execute: read 2 of 2 bytes (spent 30 ms)", "Execute: done [2 bytes: 06 15]"}},
        {"NothingExpected", true, 1, true, 0, 0, {}, {},
         {"Execute: [1 bytes: 0a], expected 0 bytes response",
          "Execute: written 1 bytes (spent 10 ms)", "Execute: written 1 of 1 bytes (spent 30 ms)",
          "Execute: done [0 bytes:]"}},
        // clang-format on
        // 252 characters: shown whole.
        // clang-format off
        {"DumpOf81Bytes", true, 81, true, 81, 0, {}, {},
         {"Execute: [81 bytes:" + Command(81) + "], expected 81 bytes response",
          "Execute: written 81 bytes (spent 10 ms)",
          "Execute: written 81 of 81 bytes (spent 30 ms)", "Execute: read 81 bytes (spent 10 ms)",
          "Execute: read 81 of 81 bytes (spent 30 ms)",
          "Execute: done [81 bytes:" + Response(81) + "]"}},
        // clang-format on
        // Cut to 255 characters: after 81 bytes, or in the 81st of 100.
        // clang-format off
        {"DumpsOf82And100Bytes", true, 82, true, 100, 0, {}, {},
         {"Execute: [82 bytes:" + Command(81) + "...], expected 100 bytes response",
          "Execute: written 82 bytes (spent 10 ms)",
          "Execute: written 82 of 82 bytes (spent 30 ms)", "Execute: read 100 bytes (spent 10 ms)",
          "Execute: read 100 of 100 bytes (spent 30 ms)",
          "Execute: done [100 bytes:" + CutInByte81(Response(81)) + "]"}},
        // clang-format on
    };
    return cases;
}

// One transaction on an open port, with the journal showing its result,
// the response size after it and the response bytes.
CHILD_SCENARIO(OneTransaction) {
    const ExecuteCase* c =
        args.empty() ? nullptr : testing_support::FindRow(ExecuteCases(), args[0]);
    if (c == nullptr) return 7;
    TracedRun run;
    run.folder.AddModule("qorusb2.dll");
    testing_support::PortScript& port = Hub().Script("qorusb2.dll");
    port.write_counts = c->write_counts;
    port.read_counts = c->read_counts;
    for (unsigned long i = 0; i < 256; ++i) port.read_source += static_cast<char>(ResponseByte(i));
    std::vector<unsigned char> command(c->command_size);
    for (unsigned long i = 0; i < c->command_size; ++i) command[i] = CommandByte(i);
    std::vector<unsigned char> response(c->expected + 1, 0xEE);
    RecordingCallback progress("write");
    FakeConfig local;
    {
        ManagerUnderTest manager(run.library);
        if (!manager.Open(&local)) return 6;
        if (c->write_chunk != 0) manager.SetWriteCallback(&progress, c->write_chunk);
        unsigned long response_size = c->expected;
        const bool done =
            manager.Execute(c->command_given ? command.data() : nullptr, c->command_size,
                            c->response_given ? response.data() : nullptr, &response_size);
        run.Note("Execute " + std::string(done ? "1" : "0") +
                 " size=" + std::to_string(response_size) +
                 HexBytes([&](unsigned long i) { return response[i]; }, c->expected + 1));
        if (c->write_chunk != 0) manager.SetWriteCallback(nullptr, 0x10000);
    }
    return run.Finish();
}

// The trace of OneTransaction around the transaction's own lines.
Lines WholeTrace(const ExecuteCase& c) {
    Lines lines = NEW_MANAGER + OPEN_LINES;
    if (c.write_chunk != 0)
        lines.push_back("SetWriteCallback: 0x{CALLBACK}, " + std::to_string(c.write_chunk));
    lines = lines + c.lines;
    if (c.write_chunk != 0) lines.push_back("SetWriteCallback: 0x0, 65536");
    return lines + Lines{"~IOManager", "Close"};
}

void PrintTo(const ExecuteCase& c, std::ostream* out) { *out << c.name; }

class TraceOfExecute : public ::testing::TestWithParam<ExecuteCase> {};

TEST_P(TraceOfExecute, ShowsDumpsCallsAndPhasesAndDoesTheSameWithLoggingOff) {
    const ExecuteCase& c = GetParam();
    const TraceCapture traced = RunTraced("OneTransaction", LOG_TO_FILE, {c.name});
    ExpectTrace(traced, WithCallbackAddressOf(traced, WholeTrace(c)));

    const TraceCapture silent = RunTraced("OneTransaction", LOG_OFF, {c.name});
    ASSERT_TRUE(silent.complete);
    EXPECT_EQ(testing_support::Announcement(" does not log"), silent.announcement);
    EXPECT_EQ(Lines(), silent.lines);
    EXPECT_EQ("", silent.log);
    EXPECT_EQ(traced.journal, silent.journal);
    EXPECT_EQ(1u, Results(traced).size());
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceOfExecute, ::testing::ValuesIn(ExecuteCases()),
                         testing_support::RowName());

TEST(TraceSettings, LevelOneTracesOnTheDebuggerConsoleOnly) {
    const ExecuteCase& c = ExecuteCases().front();
    const TraceCapture capture = RunTraced("OneTransaction", LOG_TO_CONSOLE, {c.name});
    ASSERT_TRUE(capture.complete);
    EXPECT_EQ(testing_support::Announcement(" logs to debug console"), capture.announcement);
    EXPECT_EQ(ExpectedLines(capture, WholeTrace(c)), capture.lines);
    EXPECT_EQ("", capture.log);
}

TEST(TraceSettings, DisplaySwitchesPrefixEveryLineOnConsoleAndInFile) {
    const ExecuteCase& c = ExecuteCases().front();
    const TraceCapture capture =
        RunTraced("OneTransaction", LOG_TO_FILE_WITH_FULL_PREFIX, {c.name});
    ASSERT_TRUE(capture.complete);
    ASSERT_FALSE(capture.thread.empty());
    const Lines bare = ExpectedLines(capture, WholeTrace(c));
    ASSERT_EQ(bare.size(), capture.lines.size());
    // The time text is the locale's: only its shape is known.
    const std::regex prefix(R"(\[\d{1,2}:\d{2}:\d{2}( [AP]M)?\] IOManager \{)" + capture.thread +
                            R"(\}: )");
    std::string file;
    for (size_t i = 0; i < bare.size(); ++i) {
        const std::string& line = capture.lines[i];
        const size_t message_at = line.size() >= bare[i].size() ? line.size() - bare[i].size() : 0;
        EXPECT_EQ(bare[i], line.substr(message_at)) << line;
        EXPECT_TRUE(std::regex_match(line.substr(0, message_at), prefix)) << line;
        file += line;
    }
    EXPECT_EQ(file, capture.log);
}

}  // namespace
}  // namespace trace_tests
