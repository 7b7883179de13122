#ifndef TRANSPORTS_SIM_SIMPROTOCOL_H
#define TRANSPORTS_SIM_SIMPROTOCOL_H

// The command protocol of the simulated scanner (PROTOCOL.md in this
// folder): codes, sizes, statuses and the byte layouts, shared by the
// module, by hosts that drive it and by their tests.

namespace sim {

// The most bytes one Write or Read call of the port moves.
const unsigned long MAX_TRANSFER = 16384;

// In the life of a port, this Read call serving image data moves nothing.
const unsigned long EMPTY_IMAGE_READ_CALL = 3;

const unsigned char COMMAND_IDENTIFY = 0x49;        // 'I'
const unsigned char COMMAND_SET_PARAMETERS = 0x50;  // 'P'
const unsigned char COMMAND_READ_IMAGE = 0x52;      // 'R'

const unsigned long IDENTIFY_LENGTH = 1;
const unsigned long SET_PARAMETERS_LENGTH = 6;
const unsigned long READ_IMAGE_LENGTH = 5;
const unsigned long LONGEST_COMMAND = SET_PARAMETERS_LENGTH;

const unsigned char STATUS_OK = 0x00;
const unsigned char STATUS_UNKNOWN_COMMAND = 0x01;
const unsigned char STATUS_BAD_PARAMETERS = 0x02;
const unsigned char STATUS_NO_PARAMETERS = 0x03;
const unsigned char STATUS_PAST_END_OF_PAGE = 0x04;

// The identity block that follows the status of IDENTIFY: three text fields,
// each padded with zero bytes.
const unsigned long VENDOR_OFFSET = 0;
const unsigned long VENDOR_SIZE = 16;
const unsigned long MODEL_OFFSET = 16;
const unsigned long MODEL_SIZE = 32;
const unsigned long FIRMWARE_OFFSET = 48;
const unsigned long FIRMWARE_SIZE = 16;
const unsigned long IDENTITY_SIZE = 64;
const unsigned long IDENTIFY_RESPONSE_SIZE = 1 + IDENTITY_SIZE;
const unsigned long STATUS_RESPONSE_SIZE = 1;

const char VENDOR[] = "Quillorn";
const char MODEL[] = "SIM-1 simulated scanner";
const char FIRMWARE[] = "1.0.0";

// Scan parameters.
const unsigned MAX_SIDE = 4096;
const unsigned GREY_BITS = 8;
const unsigned COLOUR_BITS = 24;

inline bool ValidParameters(unsigned width, unsigned height, unsigned bits) {
    return width >= 1 && width <= MAX_SIDE && height >= 1 && height <= MAX_SIDE &&
           (bits == GREY_BITS || bits == COLOUR_BITS);
}

// The text of a status, for messages.
inline const char* StatusName(unsigned char status) {
    switch (status) {
    case STATUS_OK: return "ok";
    case STATUS_UNKNOWN_COMMAND: return "unknown command";
    case STATUS_BAD_PARAMETERS: return "bad parameters";
    case STATUS_NO_PARAMETERS: return "no parameters";
    case STATUS_PAST_END_OF_PAGE: return "past end of page";
    default: return "unknown status";
    }
}

// Little-endian fields.
inline void PutLittleEndian(unsigned char* out, unsigned long value, unsigned size) {
    for (unsigned i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline unsigned long GetLittleEndian(const unsigned char* in, unsigned size) {
    unsigned long value = 0;
    for (unsigned i = size; i > 0; --i) value = (value << 8) | in[i - 1];
    return value;
}

// Command encoders for hosts: each fills `out` (the command's length) and
// returns that length.
inline unsigned long EncodeSetParameters(unsigned width, unsigned height, unsigned bits,
                                         unsigned char* out) {
    out[0] = COMMAND_SET_PARAMETERS;
    PutLittleEndian(out + 1, width, 2);
    PutLittleEndian(out + 3, height, 2);
    out[5] = static_cast<unsigned char>(bits);
    return SET_PARAMETERS_LENGTH;
}

inline unsigned long EncodeReadImage(unsigned long count, unsigned char* out) {
    out[0] = COMMAND_READ_IMAGE;
    PutLittleEndian(out + 1, count, 4);
    return READ_IMAGE_LENGTH;
}

}  // namespace sim

#endif
