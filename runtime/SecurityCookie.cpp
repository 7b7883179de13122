// Stack protection (/GS) of every module built with this runtime. A
// protected function keeps __security_cookie, mixed with its stack pointer,
// between its locals and its return address, and hands that value to
// __security_check_cookie before it returns: an overrun of a local buffer
// that reaches the return address changes it on the way.
#include <windows.h>

#include <stdint.h>

// The conventional default. The loader recognises it through the load
// configuration (LoadConfiguration.cpp) and puts a random cookie in its
// place before the module runs any code.
const uintptr_t DEFAULT_SECURITY_COOKIE = 0x00002B992DDFA232ull;

extern "C" {

uintptr_t __security_cookie = DEFAULT_SECURITY_COOKIE;

// Called first by the entry point. A loader that randomised the cookie has
// changed it already; otherwise (an older loader, or one that ignores the
// load configuration) the module makes one of its own. It must not protect
// its own frame: the cookie it would check on return is not the one it
// stored on entry.
__attribute__((no_stack_protector)) void __cdecl __security_init_cookie(void) {
    if (__security_cookie != DEFAULT_SECURITY_COOKIE) return;
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER counter = {};
    ::QueryPerformanceCounter(&counter);
    uintptr_t cookie = (static_cast<uintptr_t>(now.dwHighDateTime) << 32) ^ now.dwLowDateTime;
    cookie ^= static_cast<uintptr_t>(counter.QuadPart) << 16 ^ counter.QuadPart;
    cookie ^= static_cast<uintptr_t>(::GetCurrentProcessId()) << 32 ^ ::GetCurrentThreadId();
    cookie ^= ::GetTickCount64();
    cookie ^= reinterpret_cast<uintptr_t>(&cookie);  // where the stack lies, randomised too
    // Neither the default (which would make it again next time) nor 0.
    if (cookie == DEFAULT_SECURITY_COOKIE || cookie == 0) cookie = DEFAULT_SECURITY_COOKIE + 1;
    __security_cookie = cookie;
}

// The stack is overrun: nothing of the process can be trusted any more, not
// even its exception handlers, so it ends at once (status 0xC0000409,
// STATUS_STACK_BUFFER_OVERRUN) without unwinding and without running a
// handler; the system's error reporting records it.
[[noreturn]] void __cdecl __report_gsfailure(uintptr_t) {
    __fastfail(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE);
}

void __cdecl __security_check_cookie(uintptr_t cookie) {
    if (cookie != __security_cookie) __report_gsfailure(cookie);
}

}  // extern "C"
