// The entry point of a console program built with this runtime, in the
// order of Visual Studio's own: the stack cookie is made, the C runtime DLL
// (ucrtbase.dll) learns that this is a console program and makes its
// arguments and environment, the program's C and C++ initialisers run, then
// main, and main's result goes to exit. exit runs the functions given to
// atexit, last in first out (the destructors of the program's static
// objects among them), flushes the C runtime's streams and ends the process
// with that code, as it does when the program calls exit itself.
//
// A C++ exception that nothing catches (one that a static's constructor or
// main lets out, among others) ends in std::terminate, as the language has
// it: the C runtime's terminate() calls the handler given to set_terminate,
// or abort(). It is called from the process's unhandled-exception filter,
// before any frame is unwound, so that a debugger or a crash dump still sees
// where the exception was thrown; other exceptions go on to the system.
#include <windows.h>

#include <corecrt_startup.h>
#include <stdlib.h>

#include "Initialisers.h"

extern "C" int __cdecl main(int argc, char** argv, char** environment);
extern "C" void __cdecl __security_init_cookie(void);
extern "C" __declspec(dllimport) __declspec(noreturn) void __cdecl terminate(void);

namespace {

// The exit code of a program whose start failed before main, as with Visual
// Studio's runtime.
const int START_FAILED = 255;

// The code of the exception that every C++ throw raises in this ABI.
const DWORD CXX_EXCEPTION_CODE = 0xE06D7363;

LONG WINAPI TerminateOnUncaughtCxxException(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode == CXX_EXCEPTION_CODE) terminate();
    return EXCEPTION_CONTINUE_SEARCH;
}

bool PrepareArgumentsAndEnvironment() {
    ::SetUnhandledExceptionFilter(&TerminateOnUncaughtCxxException);
    _set_app_type(_crt_console_app);
    return _configure_narrow_argv(_crt_argv_unexpanded_arguments) == 0 &&
           _initialize_narrow_environment() == 0;
}

[[noreturn]] void Start() {
    if (!PrepareArgumentsAndEnvironment() || !iom_runtime::RunInitialisers()) exit(START_FAILED);
    exit(main(__argc, __argv, _get_initial_narrow_environment()));
}

}  // namespace

// The stack cookie is made before any protected function runs; this frame,
// entered before it, is therefore not protected itself.
extern "C" __attribute__((no_stack_protector)) int __cdecl mainCRTStartup() {
    __security_init_cookie();
    Start();
}
