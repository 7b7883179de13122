// A DLL built with the runtime of the Visual Studio ABI build, whose exports
// exercise the runtime's pieces where they can fail: statics made once
// across threads, a static whose making throws, allocation failures and
// static destructors at unload. Destructions are
// reported to the test program that loaded it, which exports
//
//     extern "C" __declspec(dllexport) void RuntimeProbeDestroyed(const char* what);
#include <windows.h>

#include <stdint.h>

#include <new>

#define PROBE_EXPORT extern "C" __declspec(dllexport)

namespace {

typedef void (*DestroyedReport)(const char* what);

void ReportDestroyed(const char* what) {
    DestroyedReport report = reinterpret_cast<DestroyedReport>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA(NULL), "RuntimeProbeDestroyed")));
    if (report != NULL) report(what);
}

struct Noted {
    explicit Noted(const char* name) : name(name) {}
    ~Noted() { ReportDestroyed(name); }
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
