// The simulated scanner's module, loaded and driven directly, as the I/O
// manager drives a port: the protocol of PROTOCOL.md and the port contract.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "ModulePort.h"
#include "ScriptedHub.h"
#include "SimBuilds.h"
#include "SimProtocol.h"

using namespace sim_testing;
using testing_support::ModulePort;
using testing_support::ModulePortFactory;

namespace {

typedef std::vector<unsigned char> Bytes;

struct PortDeleter {
    // A port is ended through its own Delete member, not a delete expression, since the object was
    // made by the module's code.
    void operator()(ModulePort* port) const { port->Delete(); }
};
typedef std::unique_ptr<ModulePort, PortDeleter> PortPointer;

// The module loaded from its build, unloaded at the end of the test.
class SimModule {
public:
    SimModule() : module(::LoadLibraryA(SimModuleBuild().c_str())) {
        // A failed load leaves the factory null, and so does a module without the export. The cast
        // goes through void* because GetProcAddress returns a function pointer of an unrelated
        // type.
        if (module)
            factory = reinterpret_cast<ModulePortFactory>(
                reinterpret_cast<void*>(::GetProcAddress(module, "CreateDevicePort")));
    }
    ~SimModule() {
        if (module) ::FreeLibrary(module);
    }
    bool Loaded() const { return factory != nullptr; }
    // Calls the factory without a check, so a test asserts Loaded() first. The port must be gone
    // before the module is unloaded, because its code lies there.
    PortPointer NewPort() const { return PortPointer(factory()); }

private:
    HMODULE module;
    ModulePortFactory factory = nullptr;
};

// Larger than any length used here, so a call that stores no count at all fails the check that the
// count is within the length.
const unsigned long UNTOUCHED = 0xDEADBEEF;
const unsigned char GUARD = 0xEE;

// One Write call, checked against the port contract; returns the count.
unsigned long WriteOnce(ModulePort& port, const Bytes& bytes) {
    unsigned long done = UNTOUCHED;
    const bool result =
        port.Write(bytes.data(), static_cast<unsigned long>(bytes.size()), &done, 500);
    EXPECT_LE(done, bytes.size());
    // The result must be true exactly when bytes were moved; a call that moved none returns false
    // with a stored count of 0.
    EXPECT_EQ(done != 0, result);
    return done;
}

// One Read call asking for `length` bytes, checked against the port
// contract (count stored, never more than asked, nothing written beyond).
Bytes ReadOnce(ModulePort& port, unsigned long length) {
    // Sixteen spare bytes follow the part the port may fill. They keep the guard value unless the
    // port writes past `length`.
    Bytes buffer(length + 16, GUARD);
    unsigned long done = UNTOUCHED;
    const bool result = port.Read(buffer.data(), length, &done, 5000);
    EXPECT_LE(done, length);
    EXPECT_EQ(done != 0, result);
    for (unsigned long i = length; i < buffer.size(); ++i) EXPECT_EQ(GUARD, buffer[i]) << i;
    // The checks above do not stop the function, so a wrong count is cut to `length` here. Without
    // that, an unstored count would grow the buffer to more than three billion bytes.
    buffer.resize(done <= length ? done : length);
    return buffer;
}

// Reads as a host does, in calls of `call_length`, until `expected` bytes
// have come or two calls in a row moved nothing. `counts` gets every count.
Bytes ReadResponse(ModulePort& port, unsigned long expected, unsigned long call_length,
                   std::vector<unsigned long>* counts = nullptr) {
    Bytes response;
    int empty_in_a_row = 0;
    // One empty call is no end, because a port moves nothing once during an image; two in a row
    // are. Each call asks for the full `call_length`, even when fewer bytes are still expected, so
    // surplus bytes in the last call show up in the result.
    while (response.size() < expected && empty_in_a_row < 2) {
        const Bytes part = ReadOnce(port, call_length);
        if (counts) counts->push_back(static_cast<unsigned long>(part.size()));
        empty_in_a_row = part.empty() ? empty_in_a_row + 1 : 0;
        response.insert(response.end(), part.begin(), part.end());
    }
    return response;
}

// One command and its whole response, read in large calls.
Bytes Command(ModulePort& port, const Bytes& command, unsigned long expected) {
    // The command must go out in a single Write, so this suits commands within the 16384 bytes a
    // call takes.
    EXPECT_EQ(command.size(), WriteOnce(port, command));
    return ReadResponse(port, expected, 0x10000);
}

Bytes SetParameters(unsigned width, unsigned height, unsigned bits) {
    Bytes command(sim::SET_PARAMETERS_LENGTH);
    sim::EncodeSetParameters(width, height, bits, command.data());
    return command;
}

Bytes ReadImage(unsigned long count) {
    Bytes command(sim::READ_IMAGE_LENGTH);
    sim::EncodeReadImage(count, command.data());
    return command;
}

class SimPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fatal checks in SetUp keep the test body from running, so the tests can use `port`
        // without checking it.
        ASSERT_TRUE(module.Loaded()) << SimModuleBuild();
        port = module.NewPort();
        ASSERT_TRUE(port);
        ASSERT_TRUE(port->Open(&local));
    }

    // A page of `width` x `height` set, and a read of all of it asked for.
    void RequestWholePage(unsigned width, unsigned height, unsigned bits) {
        ASSERT_EQ(Bytes{sim::STATUS_OK}, Command(*port, SetParameters(width, height, bits), 1));
        // The answer is left unread so that the test can choose its call length and see the
        // counts. A 640x480 page of 24 bits asks for 640 * 480 * 24 / 8 = 921600 bytes.
        ASSERT_EQ(sim::READ_IMAGE_LENGTH, WriteOnce(*port, ReadImage(width * height * bits / 8)));
    }

    // Members are destroyed in reverse order: the port goes first, then the config it was opened
    // with, and the module is unloaded last. Moving `module` below `port` would unload the code
    // that Delete runs.
    SimModule module;
    testing_support::FakeConfig local;
    PortPointer port;
};

TEST_F(SimPortTest, IdentifyAnswersTheDocumentedIdentityOnce) {
    EXPECT_EQ(1u, WriteOnce(*port, {sim::COMMAND_IDENTIFY}));
    // Asking for 100 bytes takes the 65-byte identity in one call and would also show any bytes
    // after it.
    EXPECT_EQ(DocumentedIdentifyResponse(), ReadOnce(*port, 100));
    EXPECT_TRUE(ReadOnce(*port, 100).empty()) << "a response is served once";
}

TEST(SimPort, OpensForALocalConfigOnlyAndMovesNothingWhileClosed) {
    SimModule module;
    ASSERT_TRUE(module.Loaded());
    testing_support::FakeConfig network(true);
    PortPointer refused = module.NewPort();
    ::SetLastError(0);
    // The last error is cleared just before, so the code checked next must come from this Open and
    // not from an earlier call.
    EXPECT_FALSE(refused->Open(&network));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), ::GetLastError());

    testing_support::FakeConfig local;
    PortPointer port = module.NewPort();
    EXPECT_EQ(0u, WriteOnce(*port, {sim::COMMAND_IDENTIFY})) << "before Open";
    ASSERT_TRUE(port->Open(&local));
    EXPECT_EQ(1u, WriteOnce(*port, {sim::COMMAND_IDENTIFY}));
    // The identity asked for above is still unread here, so the empty read that follows shows the
    // effect of Close and not merely a lack of data.
    EXPECT_TRUE(port->Close());
    EXPECT_TRUE(ReadOnce(*port, 100).empty()) << "after Close";
    EXPECT_EQ(0u, WriteOnce(*port, {sim::COMMAND_IDENTIFY})) << "after Close";
}

// Command sequences on a fresh port and the status of the last one; an
// error status is the whole response.
struct StatusCase {
    const char* name;
    std::vector<Bytes> commands;
    unsigned char status;
};

TEST(SimPort, AnswersEachCommandWithTheDocumentedStatus) {
    // This page is 2 * 2 * 1 = 4 bytes, which makes 4 the largest read that fits and 5 the first
    // that does not.
    const Bytes set_2x2_grey = SetParameters(2, 2, 8);
    // The rows probe both sides of each limit and the state kept between commands. Reads add up:
    // after 4 bytes of the small page, 1 more is past its end. Refused parameters leave the
    // earlier page in force, while accepted ones start again from its first byte.
    const StatusCase cases[] = {
        {"colour 640x480", {SetParameters(640, 480, 24)}, sim::STATUS_OK},
        {"grey 1x1", {SetParameters(1, 1, 8)}, sim::STATUS_OK},
        {"largest 4096x4096", {SetParameters(4096, 4096, 24)}, sim::STATUS_OK},
        {"width 0", {SetParameters(0, 480, 24)}, sim::STATUS_BAD_PARAMETERS},
        {"height 0", {SetParameters(640, 0, 8)}, sim::STATUS_BAD_PARAMETERS},
        {"width 4097", {SetParameters(4097, 1, 8)}, sim::STATUS_BAD_PARAMETERS},
        {"16 bits", {SetParameters(640, 480, 16)}, sim::STATUS_BAD_PARAMETERS},
        {"read before parameters", {ReadImage(1)}, sim::STATUS_NO_PARAMETERS},
        {"read after failed parameters",
         {SetParameters(0, 0, 8), ReadImage(1)},
         sim::STATUS_NO_PARAMETERS},
        {"read 0 bytes", {set_2x2_grey, ReadImage(0)}, sim::STATUS_BAD_PARAMETERS},
        {"read the whole page", {set_2x2_grey, ReadImage(4)}, sim::STATUS_OK},
        {"read one byte past the page", {set_2x2_grey, ReadImage(5)}, sim::STATUS_PAST_END_OF_PAGE},
        {"read after the whole page",
         {set_2x2_grey, ReadImage(4), ReadImage(1)},
         sim::STATUS_PAST_END_OF_PAGE},
        {"bad parameters keep the earlier page",
         {set_2x2_grey, SetParameters(9, 9, 1), ReadImage(4)},
         sim::STATUS_OK},
        {"new parameters restart the page",
         {set_2x2_grey, ReadImage(4), set_2x2_grey, ReadImage(4)},
         sim::STATUS_OK},
        {"unknown code", {{0x7F}}, sim::STATUS_UNKNOWN_COMMAND},
    };
    SimModule module;
    ASSERT_TRUE(module.Loaded());
    testing_support::FakeConfig local;
    for (const StatusCase& each : cases) {
        SCOPED_TRACE(each.name);
        // Parameters and page position belong to the port, so a fresh one per row keeps one row
        // from changing the next.
        PortPointer port = module.NewPort();
        ASSERT_TRUE(port->Open(&local));
        Bytes response;
        // Asking for far more than will come makes the read go on until two empty calls, so the
        // whole response is collected. Only the last command's response is kept for the checks.
        for (const Bytes& command : each.commands) response = Command(*port, command, 0x10000);
        ASSERT_FALSE(response.empty());
        EXPECT_EQ(each.status, response[0]);
        // A successful image read carries pixels after its status, so the length is checked for
        // error rows alone.
        if (each.status != sim::STATUS_OK) {
            EXPECT_EQ(1u, response.size());
        }
    }
}

// Pixels of the 640x480 page where PROTOCOL.md says what they are.
struct Landmark {
    const char* what;
    unsigned x, y;
    unsigned char red, green, blue;
};

// The bar points from white to blue lie 80 pixels apart. The ring points are 120 pixels right of
// the centre (320, 240) and 117 above it. The middle of the ramp agrees with 320 * 255 / 639 =
// 127.7, rounded down.
const Landmark LANDMARKS[] = {
    {"white bar", 10, 10, 255, 255, 255},
    {"yellow bar", 90, 10, 255, 255, 0},
    {"cyan bar", 170, 100, 0, 255, 255},
    {"green bar", 250, 10, 0, 255, 0},
    {"magenta bar", 330, 10, 255, 0, 255},
    {"red bar", 410, 10, 255, 0, 0},
    {"blue bar", 490, 10, 0, 0, 255},
    {"black bar", 639, 119, 0, 0, 0},
    {"ramp start", 0, 479, 0, 0, 0},
    {"ramp middle", 320, 360, 127, 127, 127},
    {"ramp end", 639, 400, 255, 255, 255},
    {"ring right", 440, 240, 255, 0, 0},
    {"ring top, inner edge", 320, 123, 255, 0, 0},
    {"inside the ring, off the grid", 330, 250, 255, 255, 255},
    {"grid column", 352, 250, 160, 160, 160},
    {"grid row at the centre", 330, 224, 160, 160, 160},
};

TEST_F(SimPortTest, ServesTheWholeDocumentedPageInPartialTransfers) {
    RequestWholePage(640, 480, 24);
    std::vector<unsigned long> counts;
    // One status byte comes before the 921600 pixel bytes. Each call asks for 65536 bytes, so the
    // port's own limit decides how much it moves.
    const Bytes response = ReadResponse(*port, 1 + 921600, 0x10000, &counts);
    ASSERT_EQ(1u + 921600u, response.size());
    EXPECT_EQ(sim::STATUS_OK, response[0]);
    const Bytes pixels(response.begin() + 1, response.end());
    EXPECT_TRUE(pixels == PageBytes(640, 480, 24));
    for (const Landmark& mark : LANDMARKS) {
        // Rows follow one another from the top with three bytes per pixel, in the order red,
        // green, blue. The yellow point (90, 10) is at (10 * 640 + 90) * 3 = 19470.
        const size_t at = (static_cast<size_t>(mark.y) * 640 + mark.x) * 3;
        EXPECT_EQ((Bytes{mark.red, mark.green, mark.blue}), Bytes(&pixels[at], &pixels[at + 3]))
            << mark.what;
    }
    // Every call moves the 16384 bytes of the limit, but the last and the
    // one empty call.
    ASSERT_GT(counts.size(), 3u);
    // The third call is the empty one. It is taken out so that the loop can hold the remaining
    // calls, except the last, to the full limit.
    EXPECT_EQ(0u, counts[2]);
    counts.erase(counts.begin() + 2);
    for (size_t i = 0; i + 1 < counts.size(); ++i) EXPECT_EQ(16384u, counts[i]) << i;
    // 921601 bytes are 56 full calls of 16384 and a last one of 4097.
    EXPECT_EQ((1 + 921600) % 16384, counts.back());
}

TEST_F(SimPortTest, GreyPageHoldsTheDocumentedGreyOfEachColour) {
    RequestWholePage(640, 480, 8);
    const Bytes response = ReadResponse(*port, 1 + 640 * 480, 0x10000);
    ASSERT_EQ(1u + 640 * 480, response.size());
    const Bytes pixels(response.begin() + 1, response.end());
    EXPECT_TRUE(pixels == PageBytes(640, 480, 8));
    for (const Landmark& mark : LANDMARKS) {
        // The weights add up to 256, and the 128 rounds to the nearest value. Yellow gives (19635
        // + 38250 + 128) / 256 = 226, the fixed number checked at the end without the formula.
        const unsigned grey = (77 * mark.red + 150 * mark.green + 29 * mark.blue + 128) / 256;
        EXPECT_EQ(grey, pixels[mark.y * 640 + mark.x]) << mark.what;
    }
    EXPECT_EQ(226, pixels[10 * 640 + 90]) << "yellow";
}

// The first page must show a gap and the second none, so the gap comes once per port and not once
// per page. The second port shows it again, so the count is not shared through the module.
TEST(SimPort, EachPortMovesNothingOnceOnItsThirdImageRead) {
    SimModule module;
    ASSERT_TRUE(module.Loaded());
    testing_support::FakeConfig local;
    for (int port_number = 1; port_number <= 2; ++port_number) {
        SCOPED_TRACE(port_number);
        PortPointer port = module.NewPort();
        ASSERT_TRUE(port->Open(&local));
        for (int page_number = 1; page_number <= 2; ++page_number) {
            SCOPED_TRACE(page_number);
            ASSERT_EQ(Bytes{sim::STATUS_OK}, Command(*port, SetParameters(64, 64, 8), 1));
            WriteOnce(*port, ReadImage(4096));
            std::vector<unsigned long> counts;
            const Bytes response = ReadResponse(*port, 1 + 4096, 1000, &counts);
            // 4097 bytes in calls of 1000 make four full calls and one of 97. The status read of
            // the parameters command does not count towards the third read.
            const std::vector<unsigned long> expected =
                page_number == 1 ? std::vector<unsigned long>{1000, 1000, 0, 1000, 1000, 97}
                                 : std::vector<unsigned long>{1000, 1000, 1000, 1000, 97};
            EXPECT_EQ(expected, counts);
            EXPECT_TRUE(Bytes(response.begin() + 1, response.end()) == PageBytes(64, 64, 8));
        }
    }
}

TEST_F(SimPortTest, TakesCommandsInPiecesAndAtMostTheTransferLimitPerCall) {
    // A command split over calls of one byte.
    for (unsigned char byte : SetParameters(2, 2, 8)) EXPECT_EQ(1u, WriteOnce(*port, {byte}));
    // A single OK status shows that the pieces were joined into one command; a call of 100 bytes
    // would also bring any extra answers.
    EXPECT_EQ(Bytes{sim::STATUS_OK}, ReadResponse(*port, 1, 100));

    // At most 16384 bytes per call; the response is the last command's.
    EXPECT_EQ(16384u, WriteOnce(*port, Bytes(20000, sim::COMMAND_IDENTIFY)));
    EXPECT_EQ(DocumentedIdentifyResponse(), ReadResponse(*port, 65, 100));

    // A new command drops the unread rest of the previous response.
    WriteOnce(*port, {sim::COMMAND_IDENTIFY});
    // Leaves 55 of the 65 bytes unread, so the next response must start at its own first byte and
    // nothing may follow it.
    EXPECT_EQ(10u, ReadOnce(*port, 10).size());
    WriteOnce(*port, {sim::COMMAND_IDENTIFY});
    EXPECT_EQ(DocumentedIdentifyResponse(), ReadResponse(*port, 65, 100));
    EXPECT_TRUE(ReadOnce(*port, 100).empty());
}

}  // namespace
