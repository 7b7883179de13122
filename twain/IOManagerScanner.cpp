/*
 * Drives the scanner through a C++ class whose members are looked up by decorated name in a DLL
 * loaded at run time. Open loads the library, builds the object inside this one, opens it and asks
 * the scanner to identify itself. Scan then sends the page's size and reads the pixels band by
 * band, and Close takes everything down in reverse order. The exchanges go through Transact, which
 * turns the transport's result and the status byte into one ScanResult.
 */
#include "IOManagerScanner.h"

#include <stdlib.h>
#include <string.h>

#include "ModuleFiles.h"
#include "SimProtocol.h"

namespace twain_source {
namespace {

const char LIBRARY_NAME[] = "IOManager.dll";
// The page is read in bands of whole rows of at most this many bytes, one
// transaction each.
const unsigned long BAND_LIMIT = 65536;

class SourceConfig : public IOConfig {
public:
    explicit SourceConfig(bool network) : network(network) {}
    bool IsNetwork(int, int) override { return network; }

private:
    const bool network;
};

template <typename Function>
bool Resolve(HMODULE library, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(::GetProcAddress(library, name));
    return *function != nullptr;
}

}  // namespace

bool IOManagerScanner::Load() {
    capture::ModuleFiles files;
    char path[MAX_PATH];
    if (!files.Locate() || !files.BesideModule(LIBRARY_NAME, path)) return false;
    library = ::LoadLibraryA(path);
    if (!library) return false;
    // The decorated names carry parameter and return types, so a DLL whose members have other
    // signatures fails the lookup instead of being called wrongly.
    if (Resolve(library, "??0IOManager@@QEAA@XZ", &members.construct) &&
        Resolve(library, "??1IOManager@@QEAA@XZ", &members.destruct) &&
        Resolve(library, "?Open@IOManager@@QEAA_NPEAVIOConfig@@@Z", &members.open) &&
        Resolve(library, "?Close@IOManager@@QEAA_NXZ", &members.close) &&
        Resolve(library, "?Execute@IOManager@@QEAA_NPEBXKPEAXPEAK@Z", &members.execute))
        return true;
    Unload();
    return false;
}

void IOManagerScanner::Unload() {
    if (library) ::FreeLibrary(library);
    library = nullptr;
    members = Members();
}

OpenResult IOManagerScanner::Open() {
    Close();
    if (!Load()) return OpenResult::NoLibrary;
    // The object is built in place in `storage`, so no delete ever ends it: Close must call the
    // destructor by hand.
    manager = reinterpret_cast<IOManager*>(storage);
    members.construct(manager);
    SourceConfig config(network);
    unsigned char identity[sim::IDENTIFY_RESPONSE_SIZE];
    const unsigned char identify[sim::IDENTIFY_LENGTH] = {sim::COMMAND_IDENTIFY};
    if (members.open(manager, &config) &&
        Transact(identify, sizeof(identify), identity, sizeof(identity)) == ScanResult::Done)
        return OpenResult::Opened;
    // Close rather than Unload: the object is already constructed and must be destroyed while the
    // library's code is still mapped.
    Close();
    return OpenResult::NoScanner;
}

void IOManagerScanner::Close() {
    if (manager) {
        members.close(manager);
        members.destruct(manager);
        manager = nullptr;
    }
    Unload();
}

ScanResult IOManagerScanner::Transact(const unsigned char* command, unsigned long command_size,
                                      unsigned char* response, unsigned long expected) {
    unsigned long received = expected;
    const bool done = members.execute(manager, command, command_size, response, &received);
    // The status is looked at before `done`, so an answer cut short to an error byte gives
    // ErrorStatus rather than NoAnswer.
    if (received >= 1 && response[0] != sim::STATUS_OK) return ScanResult::ErrorStatus;
    return done ? ScanResult::Done : ScanResult::NoAnswer;
}

ScanResult IOManagerScanner::Scan(const PageGeometry& geometry, unsigned char* pixels) {
    if (!manager) return ScanResult::NoAnswer;
    unsigned char command[sim::LONGEST_COMMAND];
    unsigned char status = 0;
    unsigned long size =
        sim::EncodeSetParameters(geometry.width, geometry.height, geometry.bits, command);
    ScanResult result = Transact(command, size, &status, sim::STATUS_RESPONSE_SIZE);
    const unsigned long row_bytes = geometry.RowBytes();
    // Whole rows per transaction, at least one. The full glass in colour at 300 dpi has rows of
    // 7650 bytes, so 8 rows (61200 bytes) fit a band; its 3300 rows take 413 transactions, the
    // last with 4 rows.
    const unsigned long rows_per_band = row_bytes < BAND_LIMIT ? BAND_LIMIT / row_bytes : 1;
    // A band's response: its status byte, then its rows.
    unsigned char* response = static_cast<unsigned char*>(malloc(1 + rows_per_band * row_bytes));
    if (!response) return ScanResult::NoMemory;
    // When the parameters were refused, `result` is not Done, so no band is read and that result
    // is returned.
    for (unsigned long row = 0; result == ScanResult::Done && row < geometry.height;
         row += rows_per_band) {
        const unsigned long rows =
            geometry.height - row < rows_per_band ? geometry.height - row : rows_per_band;
        size = sim::EncodeReadImage(rows * row_bytes, command);
        result = Transact(command, size, response, 1 + rows * row_bytes);
        if (result == ScanResult::Done)
            memcpy(pixels + static_cast<size_t>(row) * row_bytes, response + 1,
                   static_cast<size_t>(rows) * row_bytes);
    }
    free(response);
    return result;
}

}  // namespace twain_source
