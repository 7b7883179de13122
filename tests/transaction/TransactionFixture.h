#ifndef TESTS_TRANSACTION_TRANSACTIONFIXTURE_H
#define TESTS_TRANSACTION_TRANSACTIONFIXTURE_H

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "IOManagerLibrary.h"
#include "ImportPatch.h"
#include "ScriptedClock.h"
#include "ScenarioFolder.h"
#include "ScriptedHub.h"

namespace transaction_tests {

// One transaction of a table: what the host passes, how the port answers
// and what must come of it. The port moves whole lengths once its scripted
// counts are used up.
struct TransactionCase {
    const char* name;
    bool command_given;
    unsigned long command_size;
    bool response_given;
    unsigned long expected;
    std::deque<unsigned long> write_counts;
    std::deque<unsigned long> read_counts;
    bool result;
    unsigned long size_after;
    std::vector<std::string> transcript;
};

using testing_support::ActingCallback;

// A copy of IOManager.dll with the fake port open, the host's buffers and
// its two callbacks, which both watch `response_size`. The journal starts
// empty after Open.
class OpenTransaction : public testing::Test {
protected:
    OpenTransaction();
    void SetUp() override;

    testing_support::PortScript& Port() {
        return testing_support::Hub().Script(testing_support::USB);
    }

    // Sizes the buffers; the command holds the bytes 0, 1, 2, ... and the
    // response is filled with UNTOUCHED.
    void Buffers(size_t command_size, size_t response_capacity);

    // Runs Execute on the buffers with `expected` response bytes; null
    // pointers where `command_given` or `response_given` is false.
    bool Execute(unsigned long command_size, unsigned long expected, bool command_given = true,
                 bool response_given = true);

    // The journal since Open, one line per event with the positions as
    // offsets into the host's buffers:
    //   "Write @64 64 t=502", "Read @0 4 t=5000",
    //   "OnTransfer write @64 64 size=10", "Sleep 1000".
    std::vector<std::string> Transcript() const;

    // The lengths that the port calls of one direction ("Write", "Read")
    // asked for, in order.
    std::vector<unsigned long> AskedLengths(const char* what) const;

    static constexpr unsigned char UNTOUCHED = 0xEE;

    testing_support::ScenarioFolder folder;
    testing_support::IOManagerLibrary library;
    std::optional<testing_support::ManagerUnderTest> manager;
    testing_support::FakeConfig config;
    ActingCallback write_callback{"write"};
    ActingCallback read_callback{"read"};
    std::vector<unsigned char> command;
    std::vector<unsigned char> response;
    unsigned long response_size = 0;
};

// The same with the DLL's Sleep and GetTickCount replaced: a pause is
// journalled and moves a fake tick counter on instead of blocking, so that
// the tick readings see the pauses as they would have passed (and nothing
// else: the counter stands still between pauses).
class TransactionTest : public OpenTransaction {
protected:
    TransactionTest();
    void SetUp() override;

    // Runs each case on fresh scripts and a fresh journal.
    void Check(const std::vector<TransactionCase>& cases);

    testing_support::ScriptedClock clock;
};

}  // namespace transaction_tests

#endif
