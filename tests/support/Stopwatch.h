#ifndef TESTS_SUPPORT_STOPWATCH_H
#define TESTS_SUPPORT_STOPWATCH_H

#include <windows.h>

namespace testing_support {

// The milliseconds since it was started, by the performance counter. Under
// Wine, GetTickCount reads a tick that the Wine server moves on now and
// then, which lags behind under load: a 200 ms Sleep once measured 169 ms.
// A test that checks that a call waited at least a time measures with this.
class Stopwatch {
public:
    Stopwatch() { Restart(); }

    void Restart() { ::QueryPerformanceCounter(&start); }

    unsigned long ElapsedMs() const {
        LARGE_INTEGER now;
        LARGE_INTEGER frequency;
        ::QueryPerformanceCounter(&now);
        ::QueryPerformanceFrequency(&frequency);
        return static_cast<unsigned long>((now.QuadPart - start.QuadPart) * 1000 /
                                          frequency.QuadPart);
    }

private:
    LARGE_INTEGER start;
};

}  // namespace testing_support

#endif
