/*
 * Runs transactions of an opened manager against a scripted port and renders the recorded calls as
 * text that a table of cases can state in advance. SetUp opens the manager, Buffers prepares the
 * data, Execute runs one transaction and Transcript reads the journal it left. Check repeats the
 * last three steps for each case on the same open manager, so the journal, port script and buffers
 * are renewed every time.
 */
#include "TransactionFixture.h"

#include <windows.h>

#include <stdint.h>

#include <algorithm>

using namespace testing_support;

namespace transaction_tests {
namespace {

// Shows a pointer as its distance from the buffer's start, which keeps transcripts independent of
// real addresses. The subtraction is done on integers, so a pointer outside the buffer can be
// shown too: in a 64-bit build, two bytes before the start gives "@-2".
std::string Offset(const void* pointer, const std::vector<unsigned char>& buffer) {
    const long long offset = static_cast<long long>(reinterpret_cast<uintptr_t>(pointer) -
                                                    reinterpret_cast<uintptr_t>(buffer.data()));
    return "@" + std::to_string(offset);
}

}  // namespace

OpenTransaction::OpenTransaction() : library(folder.LibraryPath()) {}

void OpenTransaction::SetUp() {
    Hub().Reset();
    ASSERT_TRUE(library.Complete()) << "load error " << library.LoadError();
    manager.emplace(library);
    // The module has to be in the folder before Open looks for it.
    folder.AddModule(USB);
    ASSERT_TRUE(manager->Open(&config));
    // Drops the calls made while opening, so a transcript starts with the transaction itself.
    Hub().Journal().clear();
    write_callback.observed_size = &response_size;
    read_callback.observed_size = &response_size;
    Buffers(256, 256);
}

// Command bytes count up and wrap after 255, so byte 256 is 0 again. The whole response is
// refilled, so bytes left by an earlier transaction can't pass for new ones.
void OpenTransaction::Buffers(size_t command_size, size_t response_capacity) {
    command.resize(command_size);
    for (size_t i = 0; i < command_size; ++i) command[i] = static_cast<unsigned char>(i);
    response.assign(response_capacity, UNTOUCHED);
}

bool OpenTransaction::Execute(unsigned long command_size, unsigned long expected,
                              bool command_given, bool response_given) {
    // The size goes in as the expected length and comes back as whatever the manager leaves there,
    // so it is set anew for every call.
    response_size = expected;
    return manager->Execute(command_given ? command.data() : nullptr, command_size,
                            response_given ? response.data() : nullptr, &response_size);
}

std::vector<std::string> OpenTransaction::Transcript() const {
    std::vector<std::string> lines;
    for (const Call& call : Hub().Journal()) {
        const std::string length = std::to_string(call.length);
        if (call.what == "Write" || call.what == "Read") {
            // Written data is measured from the command and read data from the response: a read of
            // 192 bytes placed 64 bytes into the response, with timeout 7000, becomes "Read @64
            // 192 t=7000".
            const std::vector<unsigned char>& buffer = call.what == "Write" ? command : response;
            lines.push_back(call.what + " " + Offset(call.data, buffer) + " " + length +
                            " t=" + std::to_string(call.timeout));
        } else if (call.what == "OnTransfer") {
            const bool writing = call.who == "callback:write";
            lines.push_back(std::string("OnTransfer ") + (writing ? "write " : "read ") +
                            Offset(call.data, writing ? command : response) + " " + length +
                            " size=" + std::to_string(call.observed));
        } else if (call.what == "Sleep") {
            lines.push_back("Sleep " + length);
        } else {
            lines.push_back(call.Text());
        }
    }
    return lines;
}

std::vector<unsigned long> OpenTransaction::AskedLengths(const char* what) const {
    std::vector<unsigned long> lengths;
    for (const Call& call : Hub().Journal())
        if (call.what == what) lengths.push_back(call.length);
    return lengths;
}

// With a step of 0, reading the tick counter doesn't advance it.
TransactionTest::TransactionTest() : clock(library.Handle(), 0, 0) {}

void TransactionTest::SetUp() {
    OpenTransaction::SetUp();
    ASSERT_TRUE(clock.Applied());
}

void TransactionTest::Check(const std::vector<TransactionCase>& cases) {
    for (const TransactionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Hub().Journal().clear();
        Port().write_counts = c.write_counts;
        Port().read_counts = c.read_counts;
        // A zero length still gets a one-byte buffer, because an empty vector's data() may be null
        // and the case would then test a missing buffer instead. Execute is still given the length
        // 0.
        Buffers(std::max<size_t>(c.command_size, 1), std::max<size_t>(c.expected, 1));
        EXPECT_EQ(c.result, Execute(c.command_size, c.expected, c.command_given, c.response_given));
        EXPECT_EQ(c.size_after, response_size);
        EXPECT_EQ(c.transcript, Transcript());
    }
}

}  // namespace transaction_tests
