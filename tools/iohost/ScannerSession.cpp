/*
 * Builds each scanner command, runs it as one transaction and unpacks the answer. All commands go
 * through Transact, which leaves the answer in the shared `response` buffer: a status byte first,
 * then any data. The next command overwrites that buffer, so the callers copy out what they need
 * before they return.
 */
#include "ScannerSession.h"

#include <stdio.h>
#include <string.h>

#include "SimProtocol.h"

namespace iohost {
namespace {

// A zero-padded text field of the identity block.
std::string Field(const unsigned char* block, unsigned long offset, unsigned long size) {
    const char* text = reinterpret_cast<const char*>(block + offset);
    // A text that fills its field has no closing zero, so the search stops at `size` and the whole
    // field is taken.
    const void* end = memchr(text, '\0', size);
    return std::string(text, end ? static_cast<const char*>(end) - text : size);
}

}  // namespace

bool ScannerSession::Identify(Identity* identity) {
    // The bytes after the command code are zero.
    const unsigned char command[sim::IDENTIFY_LENGTH] = {sim::COMMAND_IDENTIFY};
    if (!Transact("identify", command, sizeof(command), sim::IDENTIFY_RESPONSE_SIZE)) return false;
    const unsigned char* block = response.data() + 1;
    identity->vendor = Field(block, sim::VENDOR_OFFSET, sim::VENDOR_SIZE);
    identity->model = Field(block, sim::MODEL_OFFSET, sim::MODEL_SIZE);
    identity->firmware = Field(block, sim::FIRMWARE_OFFSET, sim::FIRMWARE_SIZE);
    return true;
}

bool ScannerSession::SetParameters(unsigned width, unsigned height, unsigned bits) {
    unsigned char command[sim::SET_PARAMETERS_LENGTH];
    const unsigned long size = sim::EncodeSetParameters(width, height, bits, command);
    return Transact("set scan parameters", command, size, sim::STATUS_RESPONSE_SIZE);
}

bool ScannerSession::ReadImage(unsigned char* out, unsigned long count) {
    unsigned char command[sim::READ_IMAGE_LENGTH];
    const unsigned long size = sim::EncodeReadImage(count, command);
    // One byte more than the image data, for the status: 65536 bytes of pixels need a response of
    // 65537. `out` is written only on success.
    if (!Transact("read image", command, size, 1 + count)) return false;
    memcpy(out, response.data() + 1, count);
    return true;
}

bool ScannerSession::Transact(const char* what, const unsigned char* command,
                              unsigned long command_size, unsigned long expected) {
    response.assign(expected, 0);
    unsigned long received = expected;
    const bool done = manager.Execute(command, command_size, response.data(), &received);
    char message[256];
    // The status is tested before `done`, so an error status from the scanner is reported even if
    // the transaction also failed. Without a received byte, response[0] is just the zero put there
    // by assign().
    if (received >= 1 && response[0] != sim::STATUS_OK) {
        snprintf(message, sizeof(message), "%s: the scanner answered status 0x%02x (%s)", what,
                 response[0], sim::StatusName(response[0]));
    } else if (!done) {
        snprintf(message, sizeof(message),
                 "%s: the transaction failed after %lu of %lu response bytes", what, received,
                 expected);
    } else {
        return true;
    }
    // Success does not clear an earlier message, so Failure() describes the latest failed command.
    failure = message;
    return false;
}

}  // namespace iohost
