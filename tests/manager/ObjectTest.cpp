// The object's fields, its setters, the raw Write and Read, and ExecuteEP0.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <string>

#include "ManagerScenario.h"

namespace manager_tests {
namespace {

using testing_support::FakeConfig;
using testing_support::Hub;
using testing_support::RecordingCallback;

// Hosts allocate the object themselves: its layout is the binary interface.
static_assert(offsetof(IOManager, port) == 0, "port first");
// These numbers hold for 8-byte pointers and 4-byte unsigned long: port takes bytes 0 to 7, the
// four numbers 8 to 23, and the two callback pointers 24 to 39, which makes 40 with no padding.
static_assert(offsetof(IOManager, read_timeout) == 8, "then read_timeout");
static_assert(offsetof(IOManager, write_timeout) == 12, "then write_timeout");
static_assert(offsetof(IOManager, read_chunk) == 16, "then read_chunk");
static_assert(offsetof(IOManager, write_chunk) == 20, "then write_chunk");
static_assert(offsetof(IOManager, read_callback) == 24, "then read_callback");
static_assert(offsetof(IOManager, write_callback) == 32, "then write_callback");
static_assert(sizeof(IOManager) == 40, "and nothing else");

// The object is constructed in storage filled with 0xCD, so a field the constructor skipped would
// read as 0xCDCDCDCD and not happen to be zero.
TEST(Construction, SetsEveryFieldOverGarbage) {
    ManagerScenario scenario;
    const IOManager& fields = scenario.manager.Fields();
    EXPECT_EQ(nullptr, fields.port);
    EXPECT_EQ(0u, fields.read_timeout);
    EXPECT_EQ(0u, fields.write_timeout);
    EXPECT_EQ(0x10000u, fields.read_chunk);
    EXPECT_EQ(0x10000u, fields.write_chunk);
    EXPECT_EQ(nullptr, fields.read_callback);
    EXPECT_EQ(nullptr, fields.write_callback);
    EXPECT_EQ(Texts{}, Journal());  // nothing is loaded
}

// One row of setter arguments, in the order in which Apply passes them: the write value stands
// before the read value, and each callback before its chunk.
struct Settings {
    const char* name;
    unsigned long write_timeout, read_timeout;
    IOCallback* write_callback;
    unsigned long write_chunk;
    IOCallback* read_callback;
    unsigned long read_chunk;
};
void PrintTo(const Settings& row, std::ostream* os) { *os << row.name; }

// These live as long as the program because the Settings rows hold their addresses, and the tests
// compare those addresses with the stored fields.
RecordingCallback writer("writer");
RecordingCallback reader("reader");

void Apply(testing_support::ManagerUnderTest& manager, const Settings& settings) {
    EXPECT_TRUE(manager.SetTimeouts(settings.write_timeout, settings.read_timeout));
    EXPECT_TRUE(manager.SetWriteCallback(settings.write_callback, settings.write_chunk));
    EXPECT_TRUE(manager.SetReadCallback(settings.read_callback, settings.read_chunk));
}

void ExpectFields(const IOManager& fields, const Settings& settings) {
    EXPECT_EQ(settings.write_timeout, fields.write_timeout);
    EXPECT_EQ(settings.read_timeout, fields.read_timeout);
    EXPECT_EQ(settings.write_callback, fields.write_callback);
    EXPECT_EQ(settings.write_chunk, fields.write_chunk);
    EXPECT_EQ(settings.read_callback, fields.read_callback);
    EXPECT_EQ(settings.read_chunk, fields.read_chunk);
}

class Setters : public ::testing::TestWithParam<Settings> {};

// Every value is taken and kept across Open and Close; write and read
// values differ in each row, so a swap shows.
TEST_P(Setters, StoreEveryValueAndKeepItAcrossOpenAndClose) {
    ManagerScenario scenario;
    scenario.AddModule(USB);
    // The values are set before the first Open, so the later checks would catch an Open or Close
    // that put the constructor's defaults back.
    Apply(scenario.manager, GetParam());
    ExpectFields(scenario.manager.Fields(), GetParam());

    FakeConfig config;
    ASSERT_TRUE(scenario.manager.Open(&config));
    ExpectFields(scenario.manager.Fields(), GetParam());
    ASSERT_TRUE(scenario.manager.Close());
    ExpectFields(scenario.manager.Fields(), GetParam());
}

// The rows cover the edges: zero and null must be stored like other values and not replaced by a
// default, and 0xFFFFFFFF and 0x80000000 have the top bit set, so a limit at the signed maximum
// would show.
INSTANTIATE_TEST_SUITE_P(Values, Setters,
                         ::testing::Values(Settings{"ZeroChunks", 0, 1, nullptr, 0, &reader, 1},
                                           Settings{"NullReadCallback", 100, 200, &writer, 64,
                                                    nullptr, 0},
                                           Settings{"LargestValues", 0xFFFFFFFF, 0x80000000,
                                                    &writer, 0xFFFFFFFF, &reader, 0x7FFFFFFF}),
                         RowName());

class RawTransfer : public ::testing::Test {
protected:
    // The journal is cleared after Open because loading the module and opening the port leave
    // entries of their own, and OnlyCall expects just the transfer. If Open fails, the fatal
    // assertion keeps the test body from running.
    void SetUp() override {
        scenario.AddModule(USB);
        ASSERT_TRUE(scenario.manager.Open(&config));
        ClearJournal();
    }
    // Checks that exactly one call was journaled and returns it. The check is not fatal, since a
    // function that returns a value cannot use ASSERT, so an empty journal yields a default Call
    // instead of reaching front() on an empty vector.
    testing_support::Call OnlyCall() {
        EXPECT_EQ(1u, Hub().Journal().size());
        return Hub().Journal().empty() ? testing_support::Call() : Hub().Journal().front();
    }

    ManagerScenario scenario;
    FakeConfig config;
};

// One port call with the host's buffer, length and the stored time-out as
// they are: 0 until set, then the write time-out for Write, the read one for
// Read.
TEST_F(RawTransfer, PassesBufferLengthAndStoredTimeout) {
    // The unset pass has to come first: both passes share one manager, and time-outs once stored
    // stay stored.
    for (bool timeouts_set : {false, true}) {
        SCOPED_TRACE(timeouts_set ? "SetTimeouts(100, 200)" : "time-outs never set");
        if (timeouts_set) scenario.manager.SetTimeouts(100, 200);
        const char command[] = "command";
        ClearJournal();
        EXPECT_EQ(7u, scenario.manager.Write(command, 7));
        testing_support::Call call = OnlyCall();
        EXPECT_EQ(USB + std::string(" Write 7 t=") + (timeouts_set ? "100" : "0"), call.Text());
        // Compares addresses, not contents: the port must receive the host's own buffer and not a
        // copy of it.
        EXPECT_EQ(command, call.data);

        // The text has eight characters and fills the buffer exactly, leaving no room for a
        // terminating zero, hence memcmp below.
        Hub().Script(USB).read_source = "response";
        char response[8] = {};
        ClearJournal();
        EXPECT_EQ(8u, scenario.manager.Read(response, 8));
        call = OnlyCall();
        EXPECT_EQ(USB + std::string(" Read 8 t=") + (timeouts_set ? "200" : "0"), call.Text());
        EXPECT_EQ(response, call.data);
        EXPECT_EQ(0, memcmp(response, "response", 8));
    }
    // Both passes wrote through the same port script, which gathers the bytes: 7 and 7 give these
    // 14 characters.
    EXPECT_EQ("commandcommand", Hub().Script(USB).written);
}

// A short count, 0 included, is returned as the port stored it, with no
// second call; a count above the length asked for, which breaks the port's
// contract, is cut to that length, so that a host that trusts it stays in
// its buffer.
TEST_F(RawTransfer, ReturnsAShortCountAsItIsAndNeverMoreThanAsked) {
    char buffer[64] = {};
    // With 64 bytes asked for, 0 and 10 come back unchanged, while 65, one too many, and
    // 0xFFFFFFFF are both cut to 64.
    const struct {
        unsigned long stored;
        unsigned long returned;
    } counts[] = {{0, 0}, {10, 10}, {65, 64}, {0xFFFFFFFF, 64}};
    for (const auto& count : counts) {
        SCOPED_TRACE(count.stored);
        Hub().Script(USB).write_counts = {count.stored};
        ClearJournal();
        EXPECT_EQ(count.returned, scenario.manager.Write(buffer, 64));
        EXPECT_EQ(USB + std::string(" Write 64 t=0"), OnlyCall().Text());

        Hub().Script(USB).read_counts = {count.stored};
        ClearJournal();
        EXPECT_EQ(count.returned, scenario.manager.Read(buffer, 64));
        EXPECT_EQ(USB + std::string(" Read 64 t=0"), OnlyCall().Text());
    }
}

// Runs through three ways of having no port, all on one scenario, so each state starts from what
// the one before left. The failing Open comes last because its script setting stays in force and
// would make the Open of the "closed" state fail too.
TEST(RawTransferWithoutPort, ReturnsZeroAndCallsNothing) {
    ManagerScenario scenario;
    scenario.AddModule(USB);
    char buffer[16] = {};
    FakeConfig config;
    const struct {
        const char* state;
        // A plain function pointer is enough because the lambdas capture nothing. They return
        // void, which ASSERT needs; a failed ASSERT leaves only the lambda, and the loop goes on.
        void (*enter)(ManagerScenario&, FakeConfig&);
    } states[] = {
        {"never opened", [](ManagerScenario&, FakeConfig&) {}},
        {"closed",
         [](ManagerScenario& s, FakeConfig& c) {
             ASSERT_TRUE(s.manager.Open(&c));
             ASSERT_TRUE(s.manager.Close());
         }},
        {"Open failed",
         [](ManagerScenario& s, FakeConfig& c) {
             Hub().Script(USB).open_result = false;
             ASSERT_FALSE(s.manager.Open(&c));
         }},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.state);
        state.enter(scenario, config);
        ClearJournal();
        EXPECT_EQ(0u, scenario.manager.Write(buffer, sizeof(buffer)));
        EXPECT_EQ(0u, scenario.manager.Read(buffer, sizeof(buffer)));
        EXPECT_EQ(Texts{}, Journal());
    }
}

// Not supported: false, with or without a port, and nothing touched: no
// call, no field, neither of the host's buffers.
TEST(ExecuteEP0, FailsTouchingNothing) {
    ManagerScenario scenario;
    scenario.AddModule(USB);
    FakeConfig config;
    // The state without a port is tested first, then the same object is opened for the second
    // pass.
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "port open" : "no port");
        if (open) {
            ASSERT_TRUE(scenario.manager.Open(&config));
        }
        ClearJournal();
        // A byte copy of the whole object covers every field at once, the port pointer included.
        // It is taken after Open, so changes made by Open do not count.
        unsigned char before[sizeof(IOManager)];
        memcpy(before, &scenario.manager.Fields(), sizeof(before));
        char data[4] = {1, 2, 3, 4};
        unsigned long length = sizeof(data);

        EXPECT_FALSE(scenario.manager.ExecuteEP0(0xC0, 1, 2, 3, data, &length));
        EXPECT_EQ(0, memcmp(before, &scenario.manager.Fields(), sizeof(before)));
        EXPECT_EQ(4u, length);
        // The data bytes are compared as well as the length, because the call receives both by
        // pointer and could change either.
        EXPECT_EQ(0, memcmp(data, "\x01\x02\x03\x04", 4));
        EXPECT_EQ(Texts{}, Journal());
    }
}

}  // namespace
}  // namespace manager_tests
