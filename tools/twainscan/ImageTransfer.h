#ifndef TOOLS_TWAINSCAN_IMAGETRANSFER_H
#define TOOLS_TWAINSCAN_IMAGETRANSFER_H

#include <string>
#include <vector>

#include "DataSource.h"
#include "ScanOptions.h"
#include "TransferMeters.h"

namespace twainscan {

// One image from a source in state 6, by one of the three transfer
// mechanisms; each ends in state 7 after TWRC_XFERDONE, the bytes told to
// `meter` as they arrive. False after a message when the transfer failed.

// DAT_IMAGENATIVEXFER: the packed DIB of the handle, behind a file header,
// as the bytes of a BMP file.
bool TransferNative(DataSource& source, hostkit::ProgressBar& meter,
                    std::vector<unsigned char>* bmp);

// DAT_IMAGEMEMXFER: strips into a buffer of the size DAT_SETUPMEMXFER
// prefers, laid into the page of `info`, as the bytes of a BMP file.
bool TransferMemory(DataSource& source, const TW_IMAGEINFO& info, hostkit::ProgressBar& meter,
                    std::vector<unsigned char>* bmp);

// DAT_IMAGEFILEXFER: the source writes the BMP file set up before
// (SetUpFileTransfer); its size is told to `meter`.
bool TransferFile(DataSource& source, const std::string& path, hostkit::ProgressBar& meter);

// DAT_SETUPFILEXFER: the file the source writes, as a BMP file.
bool SetUpFileTransfer(DataSource& source, const std::string& path);

// The bytes a transfer of the image that `info` describes moves: its rows
// padded to 4 bytes, behind the DIB's header and palette (native), and the
// file header too (file).
unsigned long ExpectedBytes(const TW_IMAGEINFO& info, Transfer transfer);

}  // namespace twainscan

#endif
