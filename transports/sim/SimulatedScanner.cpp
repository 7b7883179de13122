/*
 * Plays the device as a byte-driven state machine: Accept gathers command bytes, runs a command
 * when its last byte arrives and leaves a response that Serve hands out in pieces. A response is a
 * short head, held in memory, and for an image read a range of the page, computed while it is
 * served. Commands and responses share no queue, so a host must read a response fully before it
 * sends the next command.
 */
#include "SimulatedScanner.h"

#include <string.h>

namespace sim {

SimulatedScanner::SimulatedScanner()
    : command_length(0),
      page(1, 1, GREY_BITS),
      has_parameters(false),
      page_position(0),
      head_length(0),
      image_start(0),
      image_length(0),
      served(0),
      image_reads(0) {}

void SimulatedScanner::Accept(const unsigned char* data, unsigned long length) {
    for (unsigned long i = 0; i < length; ++i) {
        // Only the first byte of a command drops the old response, so even an unfinished command
        // discards it.
        if (command_length == 0) {
            // A new command: the rest of the old response is never sent.
            head_length = 0;
            image_length = 0;
            served = 0;
        }
        // The code byte is stored before its length is looked up. No length exceeds
        // LONGEST_COMMAND, so the buffer cannot overrun, and a command may be split over several
        // calls.
        command[command_length++] = data[i];
        if (command_length == CommandLength(command[0])) {
            Run();
            command_length = 0;
        }
    }
}

unsigned long SimulatedScanner::Serve(unsigned char* out, unsigned long length) {
    unsigned long count = Pending();
    if (count > length) count = length;
    // The order matters: calls that could move nothing are not counted as image reads. The empty
    // call leaves `served` alone, so the next call delivers the same bytes.
    if (count == 0 || SkipsThisImageRead()) return 0;

    unsigned long moved = 0;
    if (served < head_length) {
        moved = head_length - served;
        if (moved > count) moved = count;
        memcpy(out, head + served, moved);
    }
    if (moved < count) {
        // With a 1-byte head and reads of 40, the first call moves the status and image bytes 0 to
        // 38; the second starts at offset 40 + 0 - 1 = 39.
        const unsigned long image_offset = served + moved - head_length;
        page.Copy(image_start + image_offset, out + moved, count - moved);
    }
    served += count;
    return count;
}

bool SimulatedScanner::SkipsThisImageRead() {
    // Counting stops at the empty call, so that it comes exactly once.
    if (image_length == 0 || image_reads == EMPTY_IMAGE_READ_CALL) return false;
    return ++image_reads == EMPTY_IMAGE_READ_CALL;
}

unsigned long SimulatedScanner::CommandLength(unsigned char code) {
    switch (code) {
    case COMMAND_SET_PARAMETERS: return SET_PARAMETERS_LENGTH;
    case COMMAND_READ_IMAGE: return READ_IMAGE_LENGTH;
    default: return IDENTIFY_LENGTH;  // IDENTIFY, and an unknown code alone
    }
}

void SimulatedScanner::Run() {
    switch (command[0]) {
    case COMMAND_IDENTIFY: Identify(); break;
    case COMMAND_SET_PARAMETERS: SetParameters(); break;
    case COMMAND_READ_IMAGE: ReadImage(); break;
    default: AnswerStatus(STATUS_UNKNOWN_COMMAND); break;
    }
}

void SimulatedScanner::Identify() {
    memset(head, 0, sizeof(head));
    head[0] = STATUS_OK;
    unsigned char* identity = head + 1;
    // The terminating zero is left out; the cleared head supplies the padding.
    memcpy(identity + VENDOR_OFFSET, VENDOR, sizeof(VENDOR) - 1);
    memcpy(identity + MODEL_OFFSET, MODEL, sizeof(MODEL) - 1);
    memcpy(identity + FIRMWARE_OFFSET, FIRMWARE, sizeof(FIRMWARE) - 1);
    head_length = IDENTIFY_RESPONSE_SIZE;
}

void SimulatedScanner::SetParameters() {
    const unsigned width = static_cast<unsigned>(GetLittleEndian(command + 1, 2));
    const unsigned height = static_cast<unsigned>(GetLittleEndian(command + 3, 2));
    const unsigned bits = command[5];
    // Refused parameters leave the former page and its position in force.
    if (!ValidParameters(width, height, bits)) {
        AnswerStatus(STATUS_BAD_PARAMETERS);
        return;
    }
    page = TestPage(width, height, bits);
    has_parameters = true;
    page_position = 0;
    AnswerStatus(STATUS_OK);
}

void SimulatedScanner::ReadImage() {
    const unsigned long count = GetLittleEndian(command + 1, 4);
    if (!has_parameters) {
        AnswerStatus(STATUS_NO_PARAMETERS);
    } else if (count == 0) {
        AnswerStatus(STATUS_BAD_PARAMETERS);
    } else if (count > page.Size() - page_position) {
        AnswerStatus(STATUS_PAST_END_OF_PAGE);
    } else {
        AnswerStatus(STATUS_OK);
        image_start = page_position;
        image_length = count;
        // The position moves when the command is accepted, not as bytes are served, so image bytes
        // dropped by a new command are not offered again until SET PARAMETERS rewinds the page.
        page_position += count;
    }
}

void SimulatedScanner::AnswerStatus(unsigned char status) {
    head[0] = status;
    head_length = STATUS_RESPONSE_SIZE;
}

}  // namespace sim
