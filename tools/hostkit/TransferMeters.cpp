#include "TransferMeters.h"

#include <io.h>
#include <windows.h>

namespace hostkit {
namespace {

const unsigned BAR_WIDTH = 40;

}  // namespace

bool IsConsole(FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // Only a console has a console mode: pipes, files and the NUL device fail.
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != FALSE;
}

bool TransferCounter::OnTransfer(const void*, unsigned long count) {
    ++chunks;
    bytes += count;
    return true;
}

ProgressBar::ProgressBar(FILE* out, const char* label, unsigned long total)
    : out(out), label(label), total(total), redraws(IsConsole(out)) {}

bool ProgressBar::OnTransfer(const void* data, unsigned long count) {
    TransferCounter::OnTransfer(data, count);
    const unsigned percent = Percent();
    if (redraws && static_cast<int>(percent) != shown_percent) Draw(percent);
    return true;
}

void ProgressBar::Finish() {
    if (!redraws && Chunks() > 0) Draw(Percent());
    if (shown_percent >= 0) fputc('\n', out);
    fflush(out);
}

unsigned ProgressBar::Percent() const {
    const unsigned long long done = Bytes() < total ? Bytes() : total;
    return total == 0 ? 100 : static_cast<unsigned>(done * 100 / total);
}

void ProgressBar::Draw(unsigned percent) {
    shown_percent = static_cast<int>(percent);
    const unsigned filled = percent * BAR_WIDTH / 100;
    char bar[BAR_WIDTH + 1];
    for (unsigned i = 0; i < BAR_WIDTH; ++i) bar[i] = i < filled ? '#' : '.';
    bar[BAR_WIDTH] = '\0';
    // The "\r" goes back to the start of a console line; off a console the
    // bar is drawn once, on a line of its own.
    fprintf(out, "%s%s [%s] %3u%%  %lu of %lu bytes", redraws ? "\r" : "", label, bar, percent,
            Bytes(), total);
    fflush(out);
}

}  // namespace hostkit
