#ifndef TOOLS_IOHOST_SCANNERSESSION_H
#define TOOLS_IOHOST_SCANNERSESSION_H

#include <string>
#include <vector>

#include "IOManager.h"

namespace iohost {

struct Identity {
    std::string vendor;
    std::string model;
    std::string firmware;
};

// The commands of the simulated scanner's protocol, each one transaction
// through an open IOManager. Each returns false with a message in Failure()
// when the transaction fails or the scanner answers an error status.
class ScannerSession {
public:
    explicit ScannerSession(IOManager& manager) : manager(manager) {}

    bool Identify(Identity* identity);
    bool SetParameters(unsigned width, unsigned height, unsigned bits);
    // Reads the next `count` bytes of the page into `out`.
    bool ReadImage(unsigned char* out, unsigned long count);

    const std::string& Failure() const { return failure; }

private:
    // One transaction; on success `response` holds the `expected` bytes.
    bool Transact(const char* what, const unsigned char* command, unsigned long command_size,
                  unsigned long expected);

    IOManager& manager;
    std::vector<unsigned char> response;
    std::string failure;
};

}  // namespace iohost

#endif
