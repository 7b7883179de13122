#ifndef TOOLS_IOHOST_TRANSFERMETERS_H
#define TOOLS_IOHOST_TRANSFERMETERS_H

#include <stdio.h>

#include "IOCallback.h"

namespace iohost {

// Counts the chunks and bytes of every port call that moved bytes.
class TransferCounter : public IOCallback {
public:
    bool OnTransfer(const void* data, unsigned long count) override;

    unsigned long Chunks() const { return chunks; }
    unsigned long Bytes() const { return bytes; }

private:
    unsigned long chunks = 0;
    unsigned long bytes = 0;
};

// A counter that also draws a progress bar on one console line, redrawn
// with "\r" whenever the shown percentage changes.
class ProgressBar : public TransferCounter {
public:
    // `total`: the bytes the whole job will receive.
    ProgressBar(FILE* out, const char* label, unsigned long total);

    bool OnTransfer(const void* data, unsigned long count) override;
    // Ends the console line.
    void Finish();

private:
    void Draw(unsigned percent);

    FILE* out;
    const char* label;
    unsigned long total;
    int shown_percent = -1;
};

}  // namespace iohost

#endif
