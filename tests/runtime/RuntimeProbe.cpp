// A DLL built with the runtime of the Visual Studio ABI build, whose exports
// exercise the runtime's pieces where they can fail: statics made once
// across threads, a static whose making throws, allocation failures, static
// destructors at unload, a stack overrun and the terminate handler.
// Destructions are reported to the test program that loaded it.
#include <windows.h>

#include <stdint.h>

#include <new>

#include "ProbeNotice.h"

#define PROBE_EXPORT extern "C" __declspec(dllexport)

namespace {

struct Noted {
    explicit Noted(const char* name) : name(name) {}
    ~Noted() { ProbeNotice(name); }
    const char* name;
};

// Made by the module's initialisers when it is loaded.
Noted global_object("global");

volatile LONG slow_statics_made = 0;

struct SlowToMake {
    SlowToMake() {
        ::Sleep(50);  // long enough for other threads to arrive meanwhile
        ::InterlockedIncrement(&slow_statics_made);
    }
};

int throwing_attempts = 0;

struct ThrowsTheFirstTime {
    ThrowsTheFirstTime() {
        if (throwing_attempts++ == 0) throw 1;
    }
};

// Kept where the compiler cannot see it, so that no allocation is elided.
void* volatile kept_block = nullptr;

}  // namespace

PROBE_EXPORT const void* SharedSlowStatic() {
    static SlowToMake shared;
    return &shared;
}

PROBE_EXPORT long SlowStaticsMade() { return slow_statics_made; }

// 1 when the static is made, 0 when its making threw and was caught.
PROBE_EXPORT int MakeThrowingStatic() {
    try {
        static ThrowsTheFirstTime made;
        return 1;
    } catch (...) {
        return 0;
    }
}

PROBE_EXPORT int ThrowingStaticAttempts() { return throwing_attempts; }

// 1 when new of `size` bytes threw and catch (...) caught it.
PROBE_EXPORT int FailedNewIsCaught(size_t size) {
    try {
        kept_block = new char[size];
    } catch (...) {
        return 1;
    }
    delete[] static_cast<char*>(kept_block);
    return 0;
}

// 1 when the nothrow new of `size` bytes gave null.
PROBE_EXPORT int FailedNothrowNewIsNull(size_t size) {
    kept_block = new (std::nothrow) char[size];
    const int null = kept_block == nullptr ? 1 : 0;
    delete[] static_cast<char*>(kept_block);
    return null;
}

// Makes a function-local static whose destructor reports "local".
PROBE_EXPORT void MakeLocalStatic() { static Noted local("local"); }

extern "C" uintptr_t __security_cookie;

// The module's stack cookie, as its protected functions see it.
PROBE_EXPORT uintptr_t SecurityCookie() { return __security_cookie; }

// Writes `length` bytes into a buffer of 16 on the stack and returns
// `length`: more than 16 overrun it, up to its cookie and beyond.
PROBE_EXPORT size_t FillStackBuffer(size_t length) {
    char buffer[16];
    volatile char* at = buffer;
    for (size_t i = 0; i < length; ++i) at[i] = 'x';
    return length;
}

// The system C runtime's, declared here as it exports it (extern "C").
typedef void(__cdecl* TerminateHandler)(void);
extern "C" __declspec(dllimport) TerminateHandler __cdecl set_terminate(TerminateHandler handler);
// The runtime's: what the compiler calls where an exception leaves a
// noexcept function (once a handler above has been found for it).
extern "C" [[noreturn]] void __cdecl __std_terminate();

// Installs a terminate handler that ends the process with `exit_code`, then
// terminates as the compiler does: never returns.
PROBE_EXPORT size_t TerminateThroughHandler(size_t exit_code) {
    static UINT handler_exit_code;
    handler_exit_code = static_cast<UINT>(exit_code);
    set_terminate([] { ::ExitProcess(handler_exit_code); });
    __std_terminate();
}
