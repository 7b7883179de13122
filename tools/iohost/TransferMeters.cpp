/*
 * Counts transferred chunks and bytes and draws them as a bar, redrawn from within the transfer
 * callback itself when the whole percentage changes.
 */
#include "TransferMeters.h"

namespace iohost {
namespace {

const unsigned BAR_WIDTH = 40;

}  // namespace

bool TransferCounter::OnTransfer(const void*, unsigned long count) {
    ++chunks;
    bytes += count;
    return true;
}

ProgressBar::ProgressBar(FILE* out, const char* label, unsigned long total)
    : out(out), label(label), total(total) {}

bool ProgressBar::OnTransfer(const void* data, unsigned long count) {
    TransferCounter::OnTransfer(data, count);
    // Held at `total` so the bar stops at 100%, and 64 bits wide because done * 100 passes 32 bits
    // from about 43 MB.
    const unsigned long long done = Bytes() < total ? Bytes() : total;
    const unsigned percent = total == 0 ? 100 : static_cast<unsigned>(done * 100 / total);
    if (static_cast<int>(percent) != shown_percent) Draw(percent);
    return true;
}

void ProgressBar::Finish() {
    // Still -1 if no bar was drawn, and then there is no line to end.
    if (shown_percent >= 0) fputc('\n', out);
    fflush(out);
}

void ProgressBar::Draw(unsigned percent) {
    shown_percent = static_cast<int>(percent);
    // Rounds down: 33% fills 13 of the 40 places.
    const unsigned filled = percent * BAR_WIDTH / 100;
    char bar[BAR_WIDTH + 1];
    for (unsigned i = 0; i < BAR_WIDTH; ++i) bar[i] = i < filled ? '#' : '.';
    bar[BAR_WIDTH] = '\0';
    fprintf(out, "\r%s [%s] %3u%%  %lu of %lu bytes", label, bar, percent, Bytes(), total);
    fflush(out);
}

}  // namespace iohost
