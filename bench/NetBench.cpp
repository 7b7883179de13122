// Winsock's header must come before windows.h, which the others include.
#include <winsock2.h>

#include "NetBench.h"

#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "Harness.h"
#include "LoopbackServer.h"
#include "NetScenario.h"
#include "ScenarioFolder.h"
#include "SimProtocol.h"

namespace bench {
namespace {

// The host's chunks, as iohost sets them for a scan.
const unsigned long READ_CHUNK = 32768;
const unsigned long WRITE_CHUNK = 64;
// iohost's bands: whole rows of at most this many bytes.
const unsigned long BAND_LIMIT = 65536;
const unsigned long STREAM_WAIT_MS = 5000;
const int SCAN_ROUNDS = 7;

class NetworkDevice : public IOConfig {
public:
    bool IsNetwork(int, int) override { return true; }
};

// "qornw2_64.ini" beside this program's IOManager.dll, pointing at a port
// on the loopback address; removed with the object.
class SettingsFile {
public:
    SettingsFile() : path(testing_support::ProgramFolder() + "qornw2_64.ini") {}
    ~SettingsFile() { ::DeleteFileA(path.c_str()); }
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    bool PointAt(unsigned short port) const {
        FILE* file = fopen(path.c_str(), "w");
        if (file == NULL) return false;
        fprintf(file, "[Scanner]\nHost=127.0.0.1\nPort=%u\n", static_cast<unsigned>(port));
        return fclose(file) == 0;
    }

private:
    const std::string path;
};

// A manager opened on the network module; closed with the object, so that
// the next one may open.
class NetworkManager {
public:
    NetworkManager() { opened = manager.Open(&device); }
    ~NetworkManager() { manager.Close(); }
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    bool Opened() const { return opened; }
    IOManager& Manager() { return manager; }

    // As iohost sets them for a scan.
    void UseHostChunks() {
        manager.SetWriteCallback(&write_progress, WRITE_CHUNK);
        manager.SetReadCallback(&read_progress, READ_CHUNK);
    }

    bool Transact(const unsigned char* command, unsigned long command_size, unsigned char* response,
                  unsigned long response_size) {
        unsigned long received = response_size;
        return manager.Execute(command, command_size, response, &received) &&
               received == response_size;
    }

private:
    NetworkDevice device;
    IOManager manager;
    CountingCallback write_progress;
    CountingCallback read_progress;
    bool opened;
};

// The benchmark's own blocking socket, making the calls that the module
// makes, with the same lengths.
class DirectConnection {
public:
    explicit DirectConnection(unsigned short port) : connection(ConnectLoopback(port)) {}
    ~DirectConnection() {
        if (connection != INVALID_SOCKET) ::closesocket(connection);
    }
    DirectConnection(const DirectConnection&) = delete;
    DirectConnection& operator=(const DirectConnection&) = delete;

    bool Connected() const { return connection != INVALID_SOCKET; }

    // A command sent in one call, its answer received in calls of at most
    // `chunk` bytes; false when the connection failed.
    bool Transact(const unsigned char* command, unsigned long command_size, unsigned char* response,
                  unsigned long response_size, unsigned long chunk) {
        if (::send(connection, reinterpret_cast<const char*>(command),
                   static_cast<int>(command_size), 0) != static_cast<int>(command_size))
            return false;
        for (unsigned long moved = 0; moved < response_size;) {
            const unsigned long left = response_size - moved;
            const int got = ::recv(connection, reinterpret_cast<char*>(response + moved),
                                   static_cast<int>(left < chunk ? left : chunk), 0);
            if (got <= 0) return false;
            moved += static_cast<unsigned long>(got);
        }
        return true;
    }

    // A raw stream of `size` bytes, received in 32 KiB calls with a select
    // before each; false when it broke off.
    bool Stream(unsigned long size, unsigned char* buffer) {
        unsigned char command[NET_STREAM_COMMAND] = {NET_STREAM};
        for (int i = 0; i < 4; ++i) command[1 + i] = static_cast<unsigned char>(size >> (8 * i));
        if (::send(connection, reinterpret_cast<const char*>(command), sizeof(command), 0) !=
            static_cast<int>(sizeof(command)))
            return false;
        for (unsigned long moved = 0; moved < size;) {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(connection, &ready);
            timeval limit = {STREAM_WAIT_MS / 1000, 0};
            if (::select(0, &ready, NULL, NULL, &limit) != 1) return false;
            const unsigned long left = size - moved;
            const int got = ::recv(connection, reinterpret_cast<char*>(buffer),
                                   static_cast<int>(left < READ_CHUNK ? left : READ_CHUNK), 0);
            if (got <= 0) return false;
            moved += static_cast<unsigned long>(got);
        }
        return true;
    }

private:
    SOCKET connection;
};

bool Fail(const char* message) {
    fprintf(stderr, "iombench net: %s\n", message);
    return false;
}

// (a) and (b): the transactions through the manager against the same calls
// on the benchmark's own connection, both to the in-memory server.
bool MeasureTransactions(const Plan& plan, const SettingsFile& settings, Results& results) {
    LoopbackServer server;
    if (server.Port() == 0 || !settings.PointAt(server.Port()))
        return Fail("the loopback server did not start");
    NetworkManager open;
    DirectConnection direct(server.Port());
    if (!open.Opened() || !direct.Connected()) return Fail("cannot connect to the loopback server");

    std::vector<unsigned char> response(NET_BAND_RESPONSE);
    const unsigned char small[NET_SMALL_COMMAND] = {NET_SMALL};
    const unsigned char band[NET_BAND_COMMAND] = {NET_BAND};
    bool all_done = true;
    results.Pair(NET_SMALL_KEY,
                 MeasureSideBySide(
                     [&] {
                         all_done &= open.Transact(small, sizeof(small), response.data(),
                                                   NET_SMALL_RESPONSE);
                     },
                     [&] {
                         all_done &= direct.Transact(small, sizeof(small), response.data(),
                                                     NET_SMALL_RESPONSE, NET_SMALL_RESPONSE);
                     },
                     plan));
    open.UseHostChunks();
    results.Pair(NET_BAND_KEY, MeasureSideBySide(
                                   [&] {
                                       all_done &= open.Transact(
                                           band, sizeof(band), response.data(), NET_BAND_RESPONSE);
                                   },
                                   [&] {
                                       all_done &=
                                           direct.Transact(band, sizeof(band), response.data(),
                                                           NET_BAND_RESPONSE, READ_CHUNK);
                                   },
                                   plan));
    return all_done || Fail("a transaction failed");
}

struct Page {
    unsigned width;
    unsigned height;
    unsigned bits;
    unsigned long RowSize() const { return (width * bits / 8 + 3) / 4 * 4; }
    unsigned long Bytes() const { return RowSize() * height; }
};

// A page scanned as iohost scans it: its parameters, then a band
// transaction for each group of whole rows of at most 64 KiB.
bool ScanPage(NetworkManager& open, const Page& page, std::vector<unsigned char>& response) {
    unsigned char command[sim::LONGEST_COMMAND];
    unsigned long size = sim::EncodeSetParameters(page.width, page.height, page.bits, command);
    if (!open.Transact(command, size, response.data(), sim::STATUS_RESPONSE_SIZE)) return false;
    const unsigned long row_size = page.RowSize();
    const unsigned long rows_per_band = BAND_LIMIT / row_size > 0 ? BAND_LIMIT / row_size : 1;
    for (unsigned long row = 0; row < page.height; row += rows_per_band) {
        const unsigned long rows =
            page.height - row < rows_per_band ? page.height - row : rows_per_band;
        size = sim::EncodeReadImage(rows * row_size, command);
        if (!open.Transact(command, size, response.data(), 1 + rows * row_size)) return false;
    }
    return true;
}

// A scan through netscanner against a raw stream of the same size from the
// in-memory server, side by side.
bool MeasureScan(bool short_mode, const SettingsFile& settings, Results& results) {
    const Page page = short_mode ? Page{256, 256, sim::GREY_BITS}
                                 : Page{sim::MAX_SIDE, sim::MAX_SIDE, sim::COLOUR_BITS};
    net_testing::NetScanner scanner;
    LoopbackServer server;
    if (scanner.Port() == 0 || server.Port() == 0 || !settings.PointAt(scanner.Port()))
        return Fail("netscanner or the loopback server did not start");
    NetworkManager open;
    DirectConnection direct(server.Port());
    if (!open.Opened() || !direct.Connected()) return Fail("cannot connect to netscanner");
    open.UseHostChunks();

    std::vector<unsigned char> response(BAND_LIMIT + 1);
    std::vector<unsigned char> stream(READ_CHUNK);
    bool all_done = true;
    // One scan a batch, after one of each that is not counted.
    const Plan scans = {short_mode ? 3 : SCAN_ROUNDS, 0};
    results.Pair(
        NET_SCAN_KEY,
        MeasureSideBySide([&] { all_done &= ScanPage(open, page, response); },
                          [&] { all_done &= direct.Stream(page.Bytes(), stream.data()); }, scans));
    if (!all_done) return Fail("the scan or the raw stream failed");
    results.Time("net_scan_bytes", static_cast<double>(page.Bytes()));
    return true;
}

}  // namespace

bool MeasureNetwork(const Plan& plan, bool short_mode, Results& results) {
    Winsock winsock;
    if (!winsock.Started()) return Fail("Winsock did not start");
    const SettingsFile settings;
    return MeasureTransactions(plan, settings, results) &&
           MeasureScan(short_mode, settings, results);
}

}  // namespace bench
