#ifndef TESTS_RUNTIME_PROBENOTICE_H
#define TESTS_RUNTIME_PROBENOTICE_H

#include <windows.h>

// Reports what a probe DLL sees to the test program that loaded it, which
// exports
//
//     extern "C" __declspec(dllexport) void RuntimeProbeNotice(const char* what);
inline void ProbeNotice(const char* what) {
    typedef void (*NoticeReport)(const char* what);
    NoticeReport report = reinterpret_cast<NoticeReport>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA(NULL), "RuntimeProbeNotice")));
    if (report != NULL) report(what);
}

#endif
