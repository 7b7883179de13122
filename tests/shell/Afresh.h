#ifndef TESTS_SHELL_AFRESH_H
#define TESTS_SHELL_AFRESH_H

// The compiler takes the import address table for constant memory: within
// one function it may load an imported function's address once and reuse it
// across an ImportPatch, so that a patched call would still reach the
// original. Afresh(call) runs `call` in a function of its own that is never
// inlined or analysed across, so that every import it reaches is looked up
// at the time of the call. Every call of the code under test that must see
// a patch goes through it.
#if defined(__clang__)
#define AFRESH_NOT_INLINED __attribute__((noinline))
#elif defined(__GNUC__)
#define AFRESH_NOT_INLINED __attribute__((noipa))
#else
#define AFRESH_NOT_INLINED __declspec(noinline)
#endif

template <class Call>
AFRESH_NOT_INLINED auto Afresh(Call call) -> decltype(call()) {
    return call();
}

#endif
