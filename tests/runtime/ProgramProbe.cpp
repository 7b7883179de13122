// A console program built with the program runtime of the Visual Studio ABI
// build. It prints what the runtime did for it: its static objects made
// before main and destroyed at exit (last made, first destroyed), its
// arguments, a C++ exception thrown and caught, a virtual call on an object
// made with new (its class's run-time type information refers to the
// runtime's type_info table).
//   runtime_program_probe.exe return|exit CODE ARGUMENTS...
// ends with CODE by returning it from main or by calling exit deeper down;
//   runtime_program_probe.exe overrun COUNT
// writes COUNT bytes into a local buffer of 8, past its end when COUNT is
// larger, which the stack cookie's check is there to stop;
//   runtime_program_probe.exe static-throws|main-throws
// lets an exception out of a static's constructor or out of main.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct Noted {
    explicit Noted(const char* name) : name(name) { printf("made: %s\n", name); }
    ~Noted() { printf("destroyed: %s\n", name); }
    const char* name;
};

Noted global_object("global");

// Made after global_object: throws when the first argument is "static-throws".
struct ThrowsWhenAsked {
    ThrowsWhenAsked() {
        if (__argc > 1 && strcmp(__argv[1], "static-throws") == 0) throw 1;
    }
} throws_when_asked;

void MakeLocalStatic() { static Noted local("local"); }

class Named {
public:
    virtual ~Named() = default;
    virtual const char* Name() const = 0;
};

class Probe : public Named {
public:
    const char* Name() const override { return "probe"; }
};

// Out of line, so that the call below goes through the table.
__declspec(noinline) Named* MakeNamed() { return new Probe; }

int ThrowAndCatch(int value) {
    try {
        throw value;
    } catch (int caught) {
        return caught;
    }
}

[[noreturn]] void ExitFromBelowMain(int code) { exit(code); }

__declspec(noinline) void WriteIntoSmallBuffer(int count) {
    char buffer[8];
    volatile char* const bytes = buffer;  // every store is made
    for (int i = 0; i < count; ++i) bytes[i] = 'x';
}

}  // namespace

int main(int argc, char** argv) {
    printf("arguments:");
    for (int i = 1; i < argc; ++i) printf(" [%s]", argv[i]);
    printf("\ncaught: %d\n", ThrowAndCatch(42));
    Named* const named = MakeNamed();
    printf("virtual: %s\n", named->Name());
    delete named;
    MakeLocalStatic();
    const int code = argc > 2 ? atoi(argv[2]) : 0;
    if (argc > 1 && strcmp(argv[1], "exit") == 0) ExitFromBelowMain(code);
    if (argc > 1 && strcmp(argv[1], "overrun") == 0) WriteIntoSmallBuffer(code);
    if (argc > 1 && strcmp(argv[1], "main-throws") == 0) throw 2;
    return code;
}
