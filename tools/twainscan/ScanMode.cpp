#include <stdio.h>
#include <string.h>

#include "Capabilities.h"
#include "DataSource.h"
#include "ImageTransfer.h"
#include "Modes.h"
#include "OutputFile.h"
#include "TwainNames.h"

namespace twainscan {
namespace {

TW_UINT16 Mechanism(Transfer transfer) {
    switch (transfer) {
    case Transfer::Memory: return TWSX_MEMORY;
    case Transfer::File: return TWSX_FILE;
    default: return TWSX_NATIVE;
    }
}

const char* MechanismName(Transfer transfer) {
    switch (transfer) {
    case Transfer::Memory: return "memory";
    case Transfer::File: return "file";
    default: return "native";
    }
}

// The scan's own settings, in state 4: the transfer, the pixel type, the
// resolution when given, and the file of a file transfer.
bool Configure(DataSource& source, const ScanOptions& options) {
    const std::string dpi = std::to_string(options.dpi);
    return SetOneValue(source, ICAP_XFERMECH, TWTY_UINT16,
                       std::to_string(Mechanism(options.transfer))) &&
           SetOneValue(source, ICAP_PIXELTYPE, TWTY_UINT16,
                       std::to_string(options.grey ? TWPT_GRAY : TWPT_RGB)) &&
           (options.dpi == 0 || (SetOneValue(source, ICAP_XRESOLUTION, TWTY_FIX32, dpi) &&
                                 SetOneValue(source, ICAP_YRESOLUTION, TWTY_FIX32, dpi))) &&
           (options.transfer != Transfer::File || SetUpFileTransfer(source, options.output));
}

// Waits in state 5 for the source's MSG_XFERREADY.
bool WaitUntilReady(DataSource& source, unsigned long seconds) {
    const TW_UINT16 message = source.WaitForMessage(seconds);
    if (message == MSG_XFERREADY) return true;
    if (message == MSG_NULL)
        PrintError("the source sent no MSG_XFERREADY in %lu s", seconds);
    else
        PrintError("the source sent %s before an image was ready", MessageName(message).c_str());
    return false;
}

// State 7 back to 5: the pending transfers ended, then any left reset. After
// a failed transfer (state 6) MSG_ENDXFER ends it as well.
void EndTransfers(DataSource& source) {
    TW_PENDINGXFERS pending;
    memset(&pending, 0, sizeof pending);
    if (source.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS ||
        pending.Count != 0) {
        memset(&pending, 0, sizeof pending);
        source.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    }
}

bool Transfer(DataSource& source, const ScanOptions& options, std::vector<unsigned char>* bmp) {
    TW_IMAGEINFO info;
    memset(&info, 0, sizeof info);
    if (source.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS) return false;
    printf("Scanning %ld x %ld pixels, %d bits per pixel, %s transfer\n",
           static_cast<long>(info.ImageWidth), static_cast<long>(info.ImageLength),
           info.BitsPerPixel, MechanismName(options.transfer));
    hostkit::ProgressBar meter(stdout, "Scanning", ExpectedBytes(info, options.transfer));
    const DWORD start = ::GetTickCount();
    bool done = false;
    switch (options.transfer) {
    case Transfer::Memory: done = TransferMemory(source, info, meter, bmp); break;
    case Transfer::File: done = TransferFile(source, options.output, meter); break;
    default: done = TransferNative(source, meter, bmp); break;
    }
    const DWORD elapsed = ::GetTickCount() - start;
    meter.Finish();
    if (done && options.transfer == Transfer::Memory)
        printf("Received %lu bytes in %lu strips, %lu ms\n", meter.Bytes(), meter.Chunks(),
               static_cast<unsigned long>(elapsed));
    else if (done)
        printf("Received %lu bytes in one %s transfer, %lu ms\n", meter.Bytes(),
               MechanismName(options.transfer), static_cast<unsigned long>(elapsed));
    return done;
}

// From state 4: configured, enabled, the image transferred, back to 4.
bool Scan(DataSource& source, const ScanOptions& options, HWND window,
          std::vector<unsigned char>* bmp) {
    if (!Configure(source, options) || !source.Enable(window)) return false;
    bool done = false;
    if (WaitUntilReady(source, options.wait_seconds)) {
        done = Transfer(source, options, bmp);
        EndTransfers(source);
    }
    source.Disable();
    return done;
}

}  // namespace

int RunScan(const ScanOptions& options, HWND window) {
    // A page that could not be saved is a scan wasted: the file goes first.
    // With a file transfer the source writes the file itself.
    hostkit::OutputFile output(options.output);
    std::string error;
    const bool writes_file = options.transfer != Transfer::File;
    if (writes_file && !output.Create(&error)) {
        PrintError("%s", error.c_str());
        return EXIT_FILE_ERROR;
    }
    std::vector<unsigned char> bmp;
    {
        DataSourceManager dsm;
        DataSource source(dsm);
        if (!OpenSource(dsm, source, options, window)) return EXIT_NO_SOURCE;
        // A capability option that failed leaves the source otherwise than
        // asked: nothing is scanned.
        if (!RunSteps(source, options) || !Scan(source, options, window, &bmp)) return EXIT_FAILED;
    }
    if (writes_file && !output.Save(bmp, &error)) {
        PrintError("%s", error.c_str());
        return EXIT_FILE_ERROR;
    }
    printf("Saved %s: %s\n", options.output.c_str(), options.grey ? "8-bit grey" : "24-bit colour");
    return EXIT_DONE;
}

}  // namespace twainscan
