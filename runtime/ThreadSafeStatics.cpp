// Thread-safe initialisation of function-local statics, as the compiler of
// the Visual Studio ABI calls it. Each static has a guard: 0 before it is
// made, -1 while one thread makes it, and afterwards the global epoch at the
// time it was made. Each thread keeps the epoch it last saw in
// _Init_thread_epoch; the compiler's inline check `guard > epoch` sends a
// thread here only for a static that it has not seen made.
#include <windows.h>

#include <limits.h>

namespace {

const int UNINITIALISED = 0;
const int BEING_INITIALISED = -1;

SRWLOCK guard_lock = SRWLOCK_INIT;
CONDITION_VARIABLE guard_changed = CONDITION_VARIABLE_INIT;
int global_epoch = INT_MIN;

}  // namespace

extern "C" {

__declspec(thread) int _Init_thread_epoch = INT_MIN;

// On return the guard is -1 when the caller is to make the static; otherwise
// the static is made and the caller goes on without making it.
void __cdecl _Init_thread_header(int* guard) {
    ::AcquireSRWLockExclusive(&guard_lock);
    while (*guard == BEING_INITIALISED)
        ::SleepConditionVariableSRW(&guard_changed, &guard_lock, INFINITE, 0);
    if (*guard == UNINITIALISED)
        *guard = BEING_INITIALISED;
    else
        _Init_thread_epoch = global_epoch;
    ::ReleaseSRWLockExclusive(&guard_lock);
}

// The static is made.
void __cdecl _Init_thread_footer(int* guard) {
    ::AcquireSRWLockExclusive(&guard_lock);
    ++global_epoch;
    *guard = global_epoch;
    _Init_thread_epoch = global_epoch;
    ::ReleaseSRWLockExclusive(&guard_lock);
    ::WakeAllConditionVariable(&guard_changed);
}

// Making the static threw: the next thread to come tries again.
void __cdecl _Init_thread_abort(int* guard) {
    ::AcquireSRWLockExclusive(&guard_lock);
    *guard = UNINITIALISED;
    ::ReleaseSRWLockExclusive(&guard_lock);
    ::WakeAllConditionVariable(&guard_changed);
}

}  // extern "C"
