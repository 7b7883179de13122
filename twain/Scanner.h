#ifndef TWAIN_SCANNER_H
#define TWAIN_SCANNER_H

// The scanner as the data source sees it: opened at MSG_OPENDS, asked for
// one page per transfer, closed at MSG_CLOSEDS.
#include "ScanSettings.h"

namespace twain_source {

enum class ScanResult {
    Done,
    NoAnswer,     // a transaction failed: the scanner stopped answering
    ErrorStatus,  // the scanner answered with an error status
    NoMemory,     // the source could not allocate what the scan needs
};

enum class OpenResult {
    Opened,
    NoLibrary,  // IOManager.dll is not beside the source, or not the one expected
    NoScanner,  // no transport module opened a port, or the scanner did not answer
};

class Scanner {
public:
    virtual OpenResult Open() = 0;
    virtual void Close() = 0;
    // The page of `geometry` into `pixels` (geometry.PageBytes() bytes),
    // rows from top to bottom without padding.
    virtual ScanResult Scan(const PageGeometry& geometry, unsigned char* pixels) = 0;

protected:
    ~Scanner() {}
};

}  // namespace twain_source

#endif
