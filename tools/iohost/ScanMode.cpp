#include <windows.h>

#include <stdio.h>

#include "BmpFile.h"
#include "Modes.h"
#include "OutputFile.h"
#include "ScannerSession.h"
#include "SimProtocol.h"
#include "TransferMeters.h"

namespace iohost {
namespace {

using hostkit::PageImage;

// The page is read in bands of whole rows of at most this many bytes, one
// transaction each.
const unsigned long BAND_LIMIT = 65536;

// Chunks asked for in one port call while the callbacks are set. Larger than
// the port's own transfer limit, so that partial transfers show in the trace.
const unsigned long READ_CHUNK = 32768;
const unsigned long WRITE_CHUNK = 64;

unsigned long RowsPerBand(unsigned long row_size) {
    const unsigned long rows = BAND_LIMIT / row_size;
    return rows > 0 ? rows : 1;
}

// What the scan will receive in all: the status of the parameters, each
// band's status byte and the page.
unsigned long ExpectedBytes(const PageImage& page, unsigned long row_size) {
    const unsigned long rows = RowsPerBand(row_size);
    const unsigned long bands = (page.height + rows - 1) / rows;
    return sim::STATUS_RESPONSE_SIZE + bands + row_size * page.height;
}

bool ScanPage(ScannerSession& session, PageImage& page, unsigned long row_size) {
    if (!session.SetParameters(page.width, page.height, page.bits)) return false;
    const unsigned long rows_per_band = RowsPerBand(row_size);
    for (unsigned long row = 0; row < page.height; row += rows_per_band) {
        const unsigned long rows =
            page.height - row < rows_per_band ? page.height - row : rows_per_band;
        if (!session.ReadImage(page.pixels.data() + row * row_size, rows * row_size)) return false;
    }
    return true;
}

// Identifies the scanner and scans the page, showing the progress.
int Scan(IOManager& manager, PageImage& page) {
    ScannerSession session(manager);
    Identity identity;
    if (!session.Identify(&identity)) {
        PrintError("%s", session.Failure().c_str());
        return EXIT_FAILED;
    }
    printf("Scanner: %s %s, firmware %s\n", identity.vendor.c_str(), identity.model.c_str(),
           identity.firmware.c_str());

    const unsigned long row_size = page.RowSize();
    page.pixels.assign(row_size * page.height, 0);
    printf("Scanning %u x %u pixels, %u bits per pixel (%lu bytes)\n", page.width, page.height,
           page.bits, row_size * page.height);

    hostkit::TransferCounter sent;
    hostkit::ProgressBar received(stdout, "Scanning", ExpectedBytes(page, row_size));
    manager.SetWriteCallback(&sent, WRITE_CHUNK);
    manager.SetReadCallback(&received, READ_CHUNK);
    const DWORD start = ::GetTickCount();
    const bool scanned = ScanPage(session, page, row_size);
    const DWORD elapsed = ::GetTickCount() - start;
    received.Finish();
    // The meters end with this function; the manager outlives them.
    manager.SetReadCallback(NULL, READ_CHUNK);
    manager.SetWriteCallback(NULL, WRITE_CHUNK);
    if (!scanned) {
        PrintError("%s", session.Failure().c_str());
        return EXIT_FAILED;
    }
    printf("Received %lu bytes in %lu chunks, sent %lu command bytes in %lu chunks, %lu ms\n",
           received.Bytes(), received.Chunks(), sent.Bytes(), sent.Chunks(),
           static_cast<unsigned long>(elapsed));
    return EXIT_DONE;
}

}  // namespace

int RunScan(const HostOptions& options) {
    PageImage page;
    page.width = options.width;
    page.height = options.height;
    page.bits = options.grey ? sim::GREY_BITS : sim::COLOUR_BITS;

    // A page that could not be saved is a scan wasted: the file goes first.
    hostkit::OutputFile output(options.output);
    std::string error;
    if (!output.Create(&error)) {
        PrintError("%s", error.c_str());
        return EXIT_FILE_ERROR;
    }
    IOManager manager;
    if (!OpenScanner(manager, options)) return EXIT_NO_SCANNER;
    const int result = Scan(manager, page);
    CloseScanner(manager);
    if (result != EXIT_DONE) return result;

    if (!output.Save(hostkit::EncodeBmp(page), &error)) {
        PrintError("%s", error.c_str());
        return EXIT_FILE_ERROR;
    }
    printf("Saved %s: %u x %u pixels, %s\n", options.output.c_str(), page.width, page.height,
           options.grey ? "8-bit grey" : "24-bit colour");
    return EXIT_DONE;
}

}  // namespace iohost
