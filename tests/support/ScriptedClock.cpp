/*
 * Keeps the scripted time in file-wide variables, because the replacement functions are called
 * without any object to read it from.
 */
#include "ScriptedClock.h"

#include "ScriptedHub.h"

namespace testing_support {
namespace {

DWORD ticks = 0;
DWORD ticks_per_reading = 0;

DWORD WINAPI ScriptedTickCount() {
    // The step counts from the next reading on: with start 1000 and step 10, readings give 1000,
    // then 1010.
    const DWORD now = ticks;
    ticks += ticks_per_reading;
    return now;
}

void WINAPI JournalledSleep(DWORD milliseconds) {
    Call call{"kernel32", "Sleep"};
    call.length = milliseconds;
    Hub().Note(call);
    ticks += milliseconds;
}

}  // namespace

ScriptedClock::ScriptedClock(HMODULE library, DWORD start, DWORD step)
    : tick_patch(library, "kernel32.dll", "GetTickCount",
                 reinterpret_cast<const void*>(&ScriptedTickCount)),
      sleep_patch(library, "kernel32.dll", "Sleep",
                  reinterpret_cast<const void*>(&JournalledSleep)) {
    ticks = start;
    ticks_per_reading = step;
}

ScriptedClock::~ScriptedClock() { ticks_per_reading = 0; }

}  // namespace testing_support
