// The simulated scanner behind the real IOManager.dll: a page read in one
// transaction rides out the scanner's deliberate empty read.
#include <gtest/gtest.h>

#include "ScriptedHub.h"
#include "SimProtocol.h"
#include "SimScenario.h"

using namespace sim_testing;

namespace {

typedef std::vector<unsigned char> Bytes;

// Notes the offset and size of every chunk it is told of.
class ChunkJournal : public IOCallback {
public:
    explicit ChunkJournal(const unsigned char* start) : start(start) {}
    bool OnTransfer(const void* data, unsigned long count) override {
        offsets.push_back(static_cast<const unsigned char*>(data) - start);
        counts.push_back(count);
        return true;
    }
    std::vector<long> offsets;
    std::vector<unsigned long> counts;

private:
    const unsigned char* start;
};

TEST(SimThroughManager, PageTransactionRidesOutTheEmptyReadWithNothingLost) {
    SimScenario folder;
    testing_support::IOManagerLibrary library(folder.LibraryPath());
    ASSERT_TRUE(library.Complete());
    testing_support::ManagerUnderTest manager(library);
    testing_support::FakeConfig local;
    ASSERT_TRUE(manager.Open(&local));

    unsigned char set[sim::SET_PARAMETERS_LENGTH];
    sim::EncodeSetParameters(128, 128, 24, set);
    unsigned char status = 0xEE;
    unsigned long status_size = 1;
    ASSERT_TRUE(manager.Execute(set, sizeof(set), &status, &status_size));
    ASSERT_EQ(sim::STATUS_OK, status);

    const unsigned long page_size = 128 * 128 * 3;
    Bytes response(1 + page_size, 0xEE);
    ChunkJournal chunks(response.data());
    manager.SetReadCallback(&chunks, 0x10000);
    unsigned char read[sim::READ_IMAGE_LENGTH];
    sim::EncodeReadImage(page_size, read);
    unsigned long size = 1 + page_size;
    EXPECT_TRUE(manager.Execute(read, sizeof(read), response.data(), &size));
    manager.SetReadCallback(nullptr, 0x10000);

    EXPECT_EQ(1 + page_size, size);
    EXPECT_EQ(sim::STATUS_OK, response[0]);
    EXPECT_TRUE(PageBytes(128, 128, 24) == Bytes(response.begin() + 1, response.end()));
    // The empty third call is no chunk: four calls moved the page, each
    // starting where the one before it ended.
    EXPECT_EQ((std::vector<unsigned long>{16384, 16384, 16384, 1}), chunks.counts);
    EXPECT_EQ((std::vector<long>{0, 16384, 32768, 49152}), chunks.offsets);
}

}  // namespace
