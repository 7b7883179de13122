#ifndef TESTS_MODLOG_THROWINGPROFILEREADS_H
#define TESTS_MODLOG_THROWINGPROFILEREADS_H

#include <windows.h>

#include <stdexcept>

#include "ImportPatch.h"

// For its life, GetPrivateProfileIntA as this test program imports it (and
// so as the settings reader compiled into it calls it) throws at its
// `throw_at_call`-th call, counted from 1, and reads the file as usual at
// every other call.
class ThrowingProfileReads {
public:
    explicit ThrowingProfileReads(int throw_at_call)
        : patch(::GetModuleHandleA(NULL), "kernel32.dll", "GetPrivateProfileIntA",
                reinterpret_cast<const void*>(&Read)) {
        CallsLeft() = throw_at_call;
        Original() = patch.Original<ProfileIntRead>();
    }

    bool Applied() const { return patch.Applied(); }

private:
    typedef UINT(WINAPI* ProfileIntRead)(LPCSTR, LPCSTR, INT, LPCSTR);

    static int& CallsLeft() {
        static int calls_left = 0;
        return calls_left;
    }

    static ProfileIntRead& Original() {
        static ProfileIntRead original = NULL;
        return original;
    }

    static UINT WINAPI Read(LPCSTR section, LPCSTR key, INT default_value, LPCSTR path) {
        if (--CallsLeft() == 0) throw std::runtime_error("profile read interrupted");
        return Original()(section, key, default_value, path);
    }

    testing_support::ImportPatch patch;
};

#endif
