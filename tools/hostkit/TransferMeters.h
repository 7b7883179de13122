#ifndef TOOLS_HOSTKIT_TRANSFERMETERS_H
#define TOOLS_HOSTKIT_TRANSFERMETERS_H

#include <stdio.h>

#include "IOCallback.h"

namespace hostkit {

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

// A counter that also shows a progress bar. On a console the bar is one
// line, redrawn with "\r" whenever the shown percentage changes; anywhere
// else (a pipe, a file: a log that keeps every byte) redraws would pile up
// on one line, so the bar is printed once, with the final figures, by
// Finish().
class ProgressBar : public TransferCounter {
public:
    // `total`: the bytes the whole job will receive.
    ProgressBar(FILE* out, const char* label, unsigned long total);

    bool OnTransfer(const void* data, unsigned long count) override;
    // Ends the bar's line; off a console, prints the bar as it ends first.
    // Prints nothing when nothing was transferred.
    void Finish();

private:
    unsigned Percent() const;
    void Draw(unsigned percent);

    FILE* out;
    const char* label;
    unsigned long total;
    const bool redraws;
    int shown_percent = -1;
};

// Whether `stream` is a console window, where a line can be redrawn.
bool IsConsole(FILE* stream);

}  // namespace hostkit

#endif
