#ifndef TESTS_SUPPORT_SCRIPTEDCLOCK_H
#define TESTS_SUPPORT_SCRIPTEDCLOCK_H

#include <windows.h>

#include "ImportPatch.h"

namespace testing_support {

// The tick counter and the pauses of one loaded IOManager.dll, replaced for
// the life of the object: GetTickCount reads a counter of the test's own,
// which moves on by `step` at every reading, and Sleep is journalled on the
// hub ("kernel32 Sleep 1000") and moves the counter on by its milliseconds
// instead of blocking. One clock at a time.
class ScriptedClock {
public:
    ScriptedClock(HMODULE library, DWORD start, DWORD step);
    ~ScriptedClock();
    ScriptedClock(const ScriptedClock&) = delete;
    ScriptedClock& operator=(const ScriptedClock&) = delete;

    bool Applied() const { return tick_patch.Applied() && sleep_patch.Applied(); }

private:
    ImportPatch tick_patch;
    ImportPatch sleep_patch;
};

}  // namespace testing_support

#endif
