#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <array>

#include "TransactionFixture.h"
#include "Stopwatch.h"

using namespace testing_support;

namespace transaction_tests {
namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

TEST_F(TransactionTest, WithoutPortFailsAtOnceAndTouchesNothing) {
    ASSERT_TRUE(manager->Close());
    manager->SetWriteCallback(&write_callback, 4);
    manager->SetReadCallback(&read_callback, 4);
    Hub().Journal().clear();

    EXPECT_FALSE(Execute(8, 7));
    EXPECT_EQ(7u, response_size);
    EXPECT_EQ(Lines{}, Transcript());
    EXPECT_EQ(Bytes(256, UNTOUCHED), response);
}

// Which phases run, and what the transaction gives, for every combination
// of what the host passes and of which phase fails.
TEST_F(TransactionTest, RunsThePhasesThatHaveBytesToMove) {
    const std::string write = "Write @0 4 t=500", read = "Read @0 2 t=5000", pause = "Sleep 1000";
    Check({
        // clang-format off
        {"command and response", true, 4, true, 2, {}, {}, true, 2, {write, read}},
        {"null command", false, 4, true, 2, {}, {}, true, 2, {read}},
        {"empty command", true, 0, true, 2, {}, {}, true, 2, {read}},
        {"null response", true, 4, false, 2, {}, {}, true, 0, {write}},
        {"no response expected", true, 4, true, 0, {}, {}, true, 0, {write}},
        {"nothing at all", false, 0, false, 0, {}, {}, true, 0, {}},
        {"write fails", true, 4, true, 2, {0, 0}, {}, false, 0, {write, pause, write}},
        {"write fails, null response", true, 4, false, 2, {0, 0}, {}, false, 0,
         {write, pause, write}},
        {"read fails", true, 4, true, 2, {}, {0, 0}, false, 0, {write, read, pause, read}},
        {"read fails, no command", false, 0, true, 2, {}, {0, 0}, false, 0, {read, pause, read}},
        // clang-format on
    });
}

// Only two empty calls in a row end a phase, after exactly one pause; a call
// that moves a byte restores the budget, and the next call starts where the
// last one stopped.
TEST_F(TransactionTest, TwoEmptyCallsInARowEndAPhase) {
    Check({
        // clang-format off
        {"one empty call, then the bytes", true, 4, false, 0, {0}, {}, true, 0,
         {"Write @0 4 t=500", "Sleep 1000", "Write @0 4 t=500"}},
        {"empty calls between moving ones", true, 35, false, 0, {0, 10, 0, 10, 0, 10, 0, 5}, {},
         true, 0,
         {"Write @0 35 t=500", "Sleep 1000", "Write @0 35 t=500", "Write @10 25 t=500",
          "Sleep 1000", "Write @10 25 t=500", "Write @20 15 t=500", "Sleep 1000",
          "Write @20 15 t=500", "Write @30 5 t=500", "Sleep 1000", "Write @30 5 t=500"}},
        {"two empty calls after progress", true, 4, false, 0, {0, 2, 0, 0}, {}, false, 0,
         {"Write @0 4 t=500", "Sleep 1000", "Write @0 4 t=500", "Write @2 2 t=500",
          "Sleep 1000", "Write @2 2 t=500"}},
        {"device never answers", false, 0, true, 1000, {}, {0, 0}, false, 0,
         {"Read @0 1000 t=5020", "Sleep 1000", "Read @0 1000 t=5020"}},
        {"slow reads", false, 0, true, 3, {}, {0, 1, 0, 1, 0, 1}, true, 3,
         {"Read @0 3 t=5000", "Sleep 1000", "Read @0 3 t=5000", "Read @1 2 t=5000",
          "Sleep 1000", "Read @1 2 t=5000", "Read @2 1 t=5000", "Sleep 1000",
          "Read @2 1 t=5000"}},
        // clang-format on
    });
}

// The transcript of a transaction that writes 200 command bytes in calls of
// 64 and reads 10 response bytes in calls of 4, both callbacks watching, with
// the time-out each call got.
Lines WatchedTransaction(const std::array<unsigned long, 4>& write_timeouts,
                         const std::array<unsigned long, 3>& read_timeouts) {
    const auto t = [](unsigned long timeout) { return " t=" + std::to_string(timeout); };
    return {"Write @0 64" + t(write_timeouts[0]),   "OnTransfer write @0 64 size=10",
            "Write @64 64" + t(write_timeouts[1]),  "OnTransfer write @64 64 size=10",
            "Write @128 64" + t(write_timeouts[2]), "OnTransfer write @128 64 size=10",
            "Write @192 8" + t(write_timeouts[3]),  "OnTransfer write @192 8 size=10",
            "Read @0 4" + t(read_timeouts[0]),      "OnTransfer read @0 4 size=0",
            "Read @4 4" + t(read_timeouts[1]),      "OnTransfer read @4 4 size=4",
            "Read @8 2" + t(read_timeouts[2]),      "OnTransfer read @8 2 size=8"};
}

// The write and read callbacks are told of each call's bytes in the host's
// own buffers, before the next call, and see the response size before their
// call's bytes are counted.
TEST_F(TransactionTest, CallsWorkOnTheHostBuffersInOrder) {
    manager->SetWriteCallback(&write_callback, 64);
    manager->SetReadCallback(&read_callback, 4);
    Buffers(200, 10);
    Port().read_source = "0123456789";
    unsigned char fields_before[sizeof(IOManager)];
    memcpy(fields_before, &manager->Fields(), sizeof(IOManager));

    EXPECT_TRUE(Execute(200, 10));

    EXPECT_EQ(WatchedTransaction({504, 502, 501, 500}, {5000, 5000, 5000}), Transcript());
    EXPECT_EQ(10u, response_size);
    EXPECT_EQ(std::string(command.begin(), command.end()), Port().written);
    EXPECT_EQ("0123456789", std::string(response.begin(), response.end()));
    EXPECT_EQ(0, memcmp(fields_before, &manager->Fields(), sizeof(IOManager)));
}

struct DirectionCase {
    bool callback_set;
    unsigned long chunk;
    unsigned long size;
    std::deque<unsigned long> counts;
    std::vector<unsigned long> lengths;
};

struct ChunkCase {
    const char* name;
    DirectionCase write;
    DirectionCase read;
};

// A chunk size limits a direction's calls only while that direction's
// callback is set, and 0 means no limit; a short call is followed by one
// for the rest, within the same limit.
TEST_F(TransactionTest, ChunkSizeAppliesOnlyWhileItsCallbackIsSet) {
    const ChunkCase cases[] = {
        // clang-format off
        {"write callback only", {true, 64, 200, {}, {64, 64, 64, 8}}, {false, 64, 200, {}, {200}}},
        {"read callback only", {false, 64, 200, {}, {200}}, {true, 64, 200, {}, {64, 64, 64, 8}}},
        {"chunk 0 means no limit", {true, 0, 200, {}, {200}}, {true, 0, 200, {}, {200}}},
        {"short calls ask for the rest", {true, 25, 25, {10, 10, 5}, {25, 15, 5}},
         {false, 64, 25, {10, 10, 5}, {25, 15, 5}}},
        {"short calls within a chunk", {true, 64, 100, {30}, {64, 64, 6}},
         {true, 64, 100, {30}, {64, 64, 6}}},
        // clang-format on
    };
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        Hub().Journal().clear();
        manager->SetWriteCallback(c.write.callback_set ? &write_callback : nullptr, c.write.chunk);
        manager->SetReadCallback(c.read.callback_set ? &read_callback : nullptr, c.read.chunk);
        Port().write_counts = c.write.counts;
        Port().read_counts = c.read.counts;
        Buffers(c.write.size, c.read.size);

        EXPECT_TRUE(Execute(c.write.size, c.read.size));
        EXPECT_EQ(c.write.lengths, AskedLengths("Write"));
        EXPECT_EQ(c.read.lengths, AskedLengths("Read"));
    }
}

// 500 ms for writing, 5000 ms for reading, plus 1 ms for every whole 50
// bytes still to move in the phase: not those of the call, and computed
// again before every call.
TEST_F(TransactionTest, AutomaticTimeoutsFollowTheBytesStillToMove) {
    manager->SetReadCallback(&read_callback, 65536);
    Buffers(1000, 100000);
    EXPECT_TRUE(Execute(1000, 100000));
    EXPECT_EQ(
        (Lines{"Write @0 1000 t=520", "Read @0 65536 t=7000", "OnTransfer read @0 65536 size=0",
               "Read @65536 34464 t=5689", "OnTransfer read @65536 34464 size=65536"}),
        Transcript());

    manager->SetReadCallback(nullptr, 65536);
    Hub().Journal().clear();
    Port().write_counts = {400, 400};
    Port().read_counts = {400, 0, 400};
    EXPECT_TRUE(Execute(1000, 1000));
    EXPECT_EQ((Lines{"Write @0 1000 t=520", "Write @400 600 t=512", "Write @800 200 t=504",
                     "Read @0 1000 t=5020", "Read @400 600 t=5012", "Sleep 1000",
                     "Read @400 600 t=5012", "Read @800 200 t=5004"}),
              Transcript());
}

TEST_F(TransactionTest, SetTimeoutsArePassedUnchanged) {
    manager->SetTimeouts(100, 200);
    Port().write_counts = {1, 0, 3};
    Port().read_counts = {1};
    EXPECT_TRUE(Execute(4, 2));
    EXPECT_EQ((Lines{"Write @0 4 t=100", "Write @1 3 t=100", "Sleep 1000", "Write @1 3 t=100",
                     "Read @0 2 t=200", "Read @1 1 t=200"}),
              Transcript());
}

// A callback's new time-outs apply to the next call of the same phase; its
// new chunk sizes only to a phase that has not started yet.
TEST_F(TransactionTest, CallbacksChangeTimeoutsAtOnceAndChunksForLaterPhases) {
    manager->SetWriteCallback(&write_callback, 64);
    manager->SetReadCallback(&read_callback, 0);
    write_callback.action = [this] {
        manager->SetTimeouts(777, 888);
        manager->SetWriteCallback(&write_callback, 16);
        manager->SetReadCallback(&read_callback, 4);
    };
    read_callback.action = [this] {
        manager->SetTimeouts(0, 999);
        manager->SetReadCallback(&read_callback, 1);
    };
    Buffers(200, 10);

    EXPECT_TRUE(Execute(200, 10));
    EXPECT_EQ(WatchedTransaction({504, 777, 777, 777}, {888, 999, 999}), Transcript());
}

TEST_F(TransactionTest, ShortResponseFailsWithTheBytesReadInPlace) {
    Port().read_source = "\x01\x02\x03\x04\x05\x06";
    Port().read_counts = {6, 0, 0};
    Buffers(0, 10);

    EXPECT_FALSE(Execute(0, 10, false));
    EXPECT_EQ(6u, response_size);
    EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED}), response);
    EXPECT_EQ((Lines{"Read @0 10 t=5000", "Read @6 4 t=5000", "Sleep 1000", "Read @6 4 t=5000"}),
              Transcript());
}

// With no place for the response size, no response is expected: the command
// is written, nothing is read, and the result is that of the write.
TEST_F(TransactionTest, NullResponseSizeMeansNoResponseExpected) {
    EXPECT_TRUE(manager->Execute(command.data(), 4, response.data(), nullptr));
    EXPECT_EQ(Lines{"Write @0 4 t=500"}, Transcript());

    Hub().Journal().clear();
    Port().write_counts = {0, 0};
    EXPECT_FALSE(manager->Execute(command.data(), 4, response.data(), nullptr));
    EXPECT_EQ((Lines{"Write @0 4 t=500", "Sleep 1000", "Write @0 4 t=500"}), Transcript());
    EXPECT_EQ(Bytes(256, UNTOUCHED), response);
}

// A port that reports more bytes than it was asked for is taken to have
// moved what it was asked for: no position passes the end of a buffer.
TEST_F(TransactionTest, CountsAboveTheLengthAskedForAreCutToIt) {
    manager->SetWriteCallback(&write_callback, 4);
    manager->SetReadCallback(&read_callback, 0);
    Port().write_counts = {9, 9, 9, 0, 0};
    Port().read_counts = {50, 0, 0};
    Buffers(10, 10);

    EXPECT_TRUE(Execute(10, 10));
    EXPECT_EQ(10u, response_size);
    EXPECT_EQ(
        (Lines{"Write @0 4 t=500", "OnTransfer write @0 4 size=10", "Write @4 4 t=500",
               "OnTransfer write @4 4 size=10", "Write @8 2 t=500", "OnTransfer write @8 2 size=10",
               "Read @0 10 t=5000", "OnTransfer read @0 10 size=0"}),
        Transcript());
}

int allocations = 0;
void* (*real_malloc)(size_t) = nullptr;
void* (*real_calloc)(size_t, size_t) = nullptr;
void* (*real_realloc)(void*, size_t) = nullptr;

void* CountingMalloc(size_t size) {
    ++allocations;
    return real_malloc(size);
}
void* CountingCalloc(size_t count, size_t size) {
    ++allocations;
    return real_calloc(count, size);
}
void* CountingRealloc(void* block, size_t size) {
    ++allocations;
    return real_realloc(block, size);
}

TEST_F(TransactionTest, AllocatesNothing) {
    // The heap functions the DLL imports from its C runtime, whichever that
    // is; malloc at the least (operator new goes through it).
    ImportPatch malloc_patch(library.Handle(), nullptr, "malloc",
                             reinterpret_cast<const void*>(&CountingMalloc));
    ImportPatch calloc_patch(library.Handle(), nullptr, "calloc",
                             reinterpret_cast<const void*>(&CountingCalloc));
    ImportPatch realloc_patch(library.Handle(), nullptr, "realloc",
                              reinterpret_cast<const void*>(&CountingRealloc));
    ASSERT_TRUE(malloc_patch.Applied());
    real_malloc = malloc_patch.Original<void* (*)(size_t)>();
    real_calloc = calloc_patch.Original<void* (*)(size_t, size_t)>();
    real_realloc = realloc_patch.Original<void* (*)(void*, size_t)>();
    manager->SetWriteCallback(&write_callback, 64);
    manager->SetReadCallback(&read_callback, 4);
    Port().write_counts = {0};
    Port().read_counts = {0};
    Buffers(200, 10);
    allocations = 0;

    EXPECT_TRUE(Execute(200, 10));
    EXPECT_EQ(0, allocations);
}

// The one transaction that really pauses.
TEST_F(OpenTransaction, RetryReallyPausesOneSecond) {
    Port().write_counts = {0};
    const testing_support::Stopwatch watch;
    EXPECT_TRUE(Execute(4, 2));
    // Lower bound only, with room for the counters' granularity.
    EXPECT_GE(watch.ElapsedMs(), 950u);
    EXPECT_EQ((Lines{"Write @0 4 t=500", "Write @0 4 t=500", "Read @0 2 t=5000"}), Transcript());
}

}  // namespace
}  // namespace transaction_tests
