// The network module behind the real IOManager.dll, against the network
// scanner on loopback: each way Open fails, and transactions with a server
// that never answers, answers in pieces or closes in the middle of a
// response, as the results and the trace in "Log.txt" show them.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <regex>
#include <vector>

#include "CaseTables.h"
#include "IOManagerLibrary.h"
#include "ImportPatch.h"
#include "LoopbackPeer.h"
#include "NetScenario.h"
#include "QuillornFolder.h"
#include "ScriptedHub.h"
#include "SimBuilds.h"
#include "SimProtocol.h"

using namespace net_testing;
using testing_support::FakeConfig;
using testing_support::IOManagerLibrary;
using testing_support::ManagerUnderTest;
using testing_support::QuillornFolder;

namespace {

typedef std::vector<unsigned char> Bytes;

const char LOG_TO_FILE[] = "[Modules]\nIOManager=2\n";
const char OPENED[] = "Open: port opened by '{F}qornw2_64.dll'";
const unsigned char IDENTIFY[] = {sim::COMMAND_IDENTIFY};

std::string OpenFailure(unsigned long error) {
    return "Open: can't open port by '{F}qornw2_64.dll' (error: " + std::to_string(error) + ")";
}

// A manager of a fresh copy of IOManager.dll in `folder`, opened for a
// network scanner, tracing to "Log.txt". Trace() reads the lines from
// "Open: network" on, once the manager and its library are gone.
class NetworkRun {
public:
    explicit NetworkRun(const NetScenario& folder)
        : folder(folder), library(Settings(quillorn, folder)), manager(library) {}

    bool Open() {
        FakeConfig network(true);
        return manager.Open(&network);
    }
    ManagerUnderTest& Manager() { return manager; }

    Lines Trace() {
        manager.Destroy();
        return TraceFrom(quillorn.Log(), "Open: network", folder.Path());
    }

private:
    // The settings come before the library, whose first line reads them.
    static std::string Settings(const QuillornFolder& quillorn, const NetScenario& folder) {
        quillorn.WriteSettings(LOG_TO_FILE);
        return folder.LibraryPath();
    }

    QuillornFolder quillorn;
    const NetScenario& folder;
    IOManagerLibrary library;
    ManagerUnderTest manager;
};

// IDENTIFY through an opened manager succeeds with the simulated scanner's
// identity.
void ExpectIdentifyAnswered(ManagerUnderTest& manager) {
    Bytes response(sim::IDENTIFY_RESPONSE_SIZE);
    unsigned long size = sim::IDENTIFY_RESPONSE_SIZE;
    EXPECT_TRUE(manager.Execute(IDENTIFY, sizeof(IDENTIFY), response.data(), &size));
    EXPECT_EQ(sim_testing::DocumentedIdentifyResponse(), response);
}

// A loopback port on which nothing listens for as long as the object lives:
// bound, so that no other program takes it, but not listening.
class RefusingPort {
public:
    RefusingPort() {
        WSADATA winsock;
        ::WSAStartup(MAKEWORD(2, 2), &winsock);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        bound = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ::bind(bound, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        int size = sizeof(address);
        ::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &size);
        port = ::ntohs(address.sin_port);
    }
    ~RefusingPort() {
        ::closesocket(bound);
        ::WSACleanup();
    }
    unsigned short Port() const { return port; }

private:
    SOCKET bound;
    unsigned short port = 0;
};

TEST(NetworkOpen, RefusedConnectionFailsOpenWithTheSocketError) {
    RefusingPort refusing;
    ASSERT_NE(0, refusing.Port());
    NetScenario folder;
    folder.PointAt(refusing.Port());
    NetworkRun run(folder);
    EXPECT_FALSE(run.Open());
    EXPECT_EQ((Lines{"Open: network", OpenFailure(WSAECONNREFUSED), "Open: device not found!",
                     "~IOManager"}),
              run.Trace());
}

struct SettingsCase {
    const char* name;
    bool has_file;
    std::string settings;
    unsigned long error;
};

class NetworkSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(NetworkSettings, UnusableSettingsFailOpenWithTheirError) {
    NetScenario folder;
    if (GetParam().has_file) folder.WriteSettings(GetParam().settings);
    NetworkRun run(folder);
    EXPECT_FALSE(run.Open());
    EXPECT_EQ((Lines{"Open: network", OpenFailure(GetParam().error), "Open: device not found!",
                     "~IOManager"}),
              run.Trace());
}

const std::string LONGEST_HOST(254, 'h');

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkSettings,
    ::testing::ValuesIn(std::vector<SettingsCase>{
        {"MissingFile", false, "", ERROR_FILE_NOT_FOUND},
        {"PortNoNumber", true, "[Scanner]\nPort=50100x\n", ERROR_BAD_CONFIGURATION},
        {"PortZero", true, "[Scanner]\nPort=0\n", ERROR_BAD_CONFIGURATION},
        {"PortAboveRange", true, "[Scanner]\nPort=65536\n", ERROR_BAD_CONFIGURATION},
        {"PortEmpty", true, "[Scanner]\nPort=\n", ERROR_BAD_CONFIGURATION},
        {"HostEmpty", true, "[Scanner]\nHost=\n", ERROR_BAD_CONFIGURATION},
        {"HostTooLong", true, "[Scanner]\nHost=" + LONGEST_HOST + "h\n", ERROR_BAD_CONFIGURATION},
        {"HostEmptyBrackets", true, "[Scanner]\nHost=[]\n", ERROR_BAD_CONFIGURATION},
    }),
    testing_support::RowName());

// The code of Windows' winerror.h, which mingw-w64's lacks.
const DWORD ERROR_DIRECTORY_NOT_SUPPORTED_CODE = 336;

// A folder in place of the settings file, removed at the end of the test.
class SettingsFolder {
public:
    explicit SettingsFolder(const NetScenario& folder) : path(folder.PathOf("qornw2_64.ini")) {
        created = ::CreateDirectoryA(path.c_str(), NULL) != FALSE;
    }
    ~SettingsFolder() { ::RemoveDirectoryA(path.c_str()); }
    bool Created() const { return created; }

private:
    const std::string path;
    bool created;
};

// A folder of that name read as a file without keys would point the port
// at the defaults, where another scanner may listen.
TEST(NetworkSettingsFile, AFolderOfItsNameIsRefused) {
    NetScenario folder;
    SettingsFolder settings(folder);
    ASSERT_TRUE(settings.Created());
    NetworkRun run(folder);
    EXPECT_FALSE(run.Open());
    EXPECT_EQ((Lines{"Open: network", OpenFailure(ERROR_DIRECTORY_NOT_SUPPORTED_CODE),
                     "Open: device not found!", "~IOManager"}),
              run.Trace());
}

// The address the module asks the system for, caught at its getaddrinfo
// (patched in the module's imports), which then fails.
struct AskedAddress {
    std::string host;
    std::string service;
};
AskedAddress asked_address;

int WSAAPI CatchAskedAddress(const char* host, const char* service, const addrinfo*,
                             addrinfo** result) {
    asked_address = {host ? host : "(none)", service ? service : "(none)"};
    *result = nullptr;
    return WSANO_RECOVERY;
}

// The default port of this machine may be held by another program (a
// netscanner started by hand, another test run beside this one), so the
// address is caught on its way to the system rather than served.
TEST(NetworkSettingsDefaults, AnEmptyFilePointsAtTheDefaultPortOfThisMachine) {
    NetScenario folder;
    folder.WriteSettings("");
    NetworkRun run(folder);
    // The manager's Open loads this same file, and so the patched module.
    const HMODULE module = ::LoadLibraryA(folder.PathOf("qornw2_64.dll").c_str());
    ASSERT_NE(nullptr, module);
    asked_address = {};
    {
        testing_support::ImportPatch patch(module, "ws2_32.dll", "getaddrinfo",
                                           reinterpret_cast<const void*>(&CatchAskedAddress));
        ASSERT_TRUE(patch.Applied());
        EXPECT_FALSE(run.Open());
        run.Trace();  // the manager and its reference to the module gone
    }
    ::FreeLibrary(module);
    EXPECT_EQ("127.0.0.1", asked_address.host);
    EXPECT_EQ("50100", asked_address.service);
}

TEST(NetworkSettingsHost, AHostNameIsResolvedToItsAddress) {
    NetScanner server;
    ASSERT_NE(0, server.Port());
    NetScenario folder;
    folder.PointAt(server.Port(), "localhost");
    NetworkRun run(folder);
    EXPECT_TRUE(run.Open());
}

// The IPv6 loopback address, where the machine and Wine have it.
class Ipv6Host : public ::testing::TestWithParam<const char*> {};

TEST_P(Ipv6Host, AnIpv6AddressIsConnectedToAndAnswers) {
    NetScanner server("--listen ::1");
    if (server.Port() == 0)
        GTEST_SKIP() << "netscanner cannot listen on ::1: no IPv6 loopback here";
    NetScenario folder;
    folder.PointAt(server.Port(), GetParam());
    NetworkRun run(folder);
    ASSERT_TRUE(run.Open());
    ExpectIdentifyAnswered(run.Manager());
}

INSTANTIATE_TEST_SUITE_P(Spellings, Ipv6Host, ::testing::Values("::1", "[::1]"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.index == 0 ? std::string("Plain") : "InBrackets";
                         });

// A name that the resolver answers with two loopback addresses, the first
// refusing: the module's getaddrinfo and freeaddrinfo (patched in its
// imports) give and take back this list, whatever this machine's resolver
// knows.
struct TwoAddresses {
    sockaddr_in refusing = {};
    sockaddr_in serving = {};
    addrinfo second = {};
    addrinfo first = {};
    std::string asked_host;
    int lists_given = 0;
    int lists_freed = 0;

    void Set(unsigned short refusing_port, unsigned short serving_port) {
        *this = TwoAddresses();
        Point(refusing, refusing_port, first);
        Point(serving, serving_port, second);
        first.ai_next = &second;
    }

private:
    static void Point(sockaddr_in& address, unsigned short port, addrinfo& info) {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        address.sin_port = ::htons(port);
        info.ai_family = AF_INET;
        info.ai_socktype = SOCK_STREAM;
        info.ai_protocol = IPPROTO_TCP;
        info.ai_addrlen = sizeof(address);
        info.ai_addr = reinterpret_cast<sockaddr*>(&address);
    }
};
TwoAddresses two_addresses;

int WSAAPI ResolveToTwoAddresses(const char* host, const char*, const addrinfo*,
                                 addrinfo** result) {
    two_addresses.asked_host = host ? host : "(none)";
    ++two_addresses.lists_given;
    *result = &two_addresses.first;
    return 0;
}

void WSAAPI FreeTwoAddresses(addrinfo* list) {
    if (list == &two_addresses.first) ++two_addresses.lists_freed;
}

TEST(NetworkSettingsHost, EachAddressOfANameIsTriedInTurn) {
    RefusingPort refusing;
    NetScanner server;
    ASSERT_NE(0, refusing.Port());
    ASSERT_NE(0, server.Port());
    two_addresses.Set(refusing.Port(), server.Port());
    NetScenario folder;
    folder.PointAt(server.Port(), "scanner.example");
    NetworkRun run(folder);
    // The manager's Open loads this same file, and so the patched module.
    const HMODULE module = ::LoadLibraryA(folder.PathOf("qornw2_64.dll").c_str());
    ASSERT_NE(nullptr, module);
    {
        testing_support::ImportPatch resolve(module, "ws2_32.dll", "getaddrinfo",
                                             reinterpret_cast<const void*>(&ResolveToTwoAddresses));
        testing_support::ImportPatch release(module, "ws2_32.dll", "freeaddrinfo",
                                             reinterpret_cast<const void*>(&FreeTwoAddresses));
        ASSERT_TRUE(resolve.Applied());
        ASSERT_TRUE(release.Applied());
        ASSERT_TRUE(run.Open());
        ExpectIdentifyAnswered(run.Manager());
        run.Trace();  // the manager and its reference to the module gone
    }
    ::FreeLibrary(module);
    EXPECT_EQ("scanner.example", two_addresses.asked_host);
    EXPECT_EQ(1, two_addresses.lists_given);
    EXPECT_EQ(1, two_addresses.lists_freed);
}

// --- Transactions ---------------------------------------------------------

// The trace with each "spent N ms" as "spent # ms", and the times in order.
struct TimedTrace {
    Lines lines;
    std::vector<unsigned long> spent;
};

TimedTrace Timed(const Lines& trace) {
    static const std::regex SPENT("spent (\\d+) ms");
    TimedTrace timed;
    for (const std::string& line : trace) {
        std::smatch match;
        if (std::regex_search(line, match, SPENT)) timed.spent.push_back(std::stoul(match[1]));
        timed.lines.push_back(std::regex_replace(line, SPENT, "spent # ms"));
    }
    return timed;
}

// A transaction with a server started with `switches`: IDENTIFY, with a
// read time-out of `read_timeout` (0: automatic).
struct IdentifyRun {
    bool done = false;
    Bytes response = Bytes(sim::IDENTIFY_RESPONSE_SIZE, 0xEE);
    unsigned long size = sim::IDENTIFY_RESPONSE_SIZE;
    DWORD elapsed = 0;
    bool closed = false;
    TimedTrace trace;
};

IdentifyRun RunIdentify(const std::string& switches, unsigned long read_timeout = 0) {
    IdentifyRun result;
    NetScanner server(switches);
    EXPECT_NE(0, server.Port());
    NetScenario folder;
    folder.PointAt(server.Port());
    NetworkRun run(folder);
    if (!run.Open()) {
        ADD_FAILURE() << "the port did not open";
        return result;
    }
    run.Manager().SetTimeouts(0, read_timeout);
    const DWORD start = ::GetTickCount();
    result.done =
        run.Manager().Execute(IDENTIFY, sizeof(IDENTIFY), result.response.data(), &result.size);
    result.elapsed = ::GetTickCount() - start;
    result.closed = run.Manager().Close();
    result.trace = Timed(run.Trace());
    return result;
}

const unsigned long SHORT_TIMEOUT = 300;
// What a busy machine may add to a call or a pause, and how far two clocks
// (the tick counter the DLL's "spent" times come from, and the one that
// ends a wait) may disagree: under load Wine's tick counter falls behind
// real time by tens of milliseconds.
const unsigned long SLACK_MS = 250;
const unsigned long TICK_TOLERANCE_MS = 60;

TEST(NetworkTransaction, SilentServerMakesEachReadWaitOutItsTimeOutThenTheTransactionFails) {
    const IdentifyRun run = RunIdentify("--silent", SHORT_TIMEOUT);
    EXPECT_FALSE(run.done);
    EXPECT_EQ(0u, run.size);
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(
        (Lines{"Open: network", OPENED, "SetTimeouts: 0, 300",
               "Execute: [1 bytes: 49], expected 65 bytes response",
               "Execute: written 1 bytes (spent # ms)",
               "Execute: written 1 of 1 bytes (spent # ms)", "Execute: read failed (spent # ms)!",
               "Execute: read failed (spent # ms)!", "Execute: read 0 of 65 bytes (spent # ms)",
               "Execute: failed [0 bytes:]!", "Close", "~IOManager"}),
        run.trace.lines);
    ASSERT_EQ(5u, run.trace.spent.size());
    // Each empty read took its time-out and no more; the phase holds both
    // and the pause of one second between them.
    for (size_t read = 2; read <= 3; ++read) {
        EXPECT_GE(run.trace.spent[read], SHORT_TIMEOUT - TICK_TOLERANCE_MS) << "read " << read;
        EXPECT_LE(run.trace.spent[read], SHORT_TIMEOUT + SLACK_MS) << "read " << read;
    }
    const unsigned long phase = 2 * SHORT_TIMEOUT + 1000;
    EXPECT_GE(run.trace.spent[4], phase - TICK_TOLERANCE_MS);
    EXPECT_LE(run.trace.spent[4], phase + 2 * SLACK_MS);
    EXPECT_LE(run.elapsed, phase + 2 * SLACK_MS);
}

TEST(NetworkTransaction, AnswerInPiecesIsReassembledByExecute) {
    const IdentifyRun run = RunIdentify("--pieces 4");
    EXPECT_TRUE(run.done);
    EXPECT_EQ(sim::IDENTIFY_RESPONSE_SIZE, run.size);
    EXPECT_EQ(sim_testing::DocumentedIdentifyResponse(), run.response);
    static const std::regex READ("Execute: read (\\d+) bytes \\(spent # ms\\)");
    std::vector<unsigned long> counts;
    for (const std::string& line : run.trace.lines) {
        std::smatch match;
        if (std::regex_match(line, match, READ)) counts.push_back(std::stoul(match[1]));
    }
    unsigned long total = 0;
    for (unsigned long count : counts) total += count;
    EXPECT_GT(counts.size(), 1u);
    EXPECT_EQ(sim::IDENTIFY_RESPONSE_SIZE, total);
}

TEST(NetworkTransaction, ServerClosingMidResponseGivesAShortFailedTransaction) {
    const IdentifyRun run = RunIdentify("--close-after 10");
    EXPECT_FALSE(run.done);
    ASSERT_EQ(10u, run.size);
    const Bytes documented = sim_testing::DocumentedIdentifyResponse();
    EXPECT_TRUE(Bytes(documented.begin(), documented.begin() + 10) ==
                Bytes(run.response.begin(), run.response.begin() + 10));
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(
        (Lines{
            "Open: network", OPENED, "SetTimeouts: 0, 0",
            "Execute: [1 bytes: 49], expected 65 bytes response",
            "Execute: written 1 bytes (spent # ms)", "Execute: written 1 of 1 bytes (spent # ms)",
            "Execute: read 10 bytes (spent # ms)", "Execute: read failed (spent # ms)!",
            "Execute: read failed (spent # ms)!", "Execute: read 10 of 65 bytes (spent # ms)",
            "Execute: failed [10 bytes: 00 51 75 69 6c 6c 6f 72 6e 00]!", "Close", "~IOManager"}),
        run.trace.lines);
    // A closed connection reads nothing at once, long before the automatic
    // time-out of 5 seconds.
    ASSERT_EQ(6u, run.trace.spent.size());
    EXPECT_LE(run.trace.spent[3], SLACK_MS);
    EXPECT_LE(run.trace.spent[4], SLACK_MS);
}

}  // namespace
