// odscapture: runs a Windows program and prints every string it writes to
// the debugger console, byte for byte, as a debugger would see it.
//
//   odscapture [--output FILE] PROGRAM [ARGUMENTS...]
//   odscapture --help
//
// The strings go to standard output, or to FILE once the program has
// started; the program's own output goes where it would go anyway. The exit
// code is the program's, or CANNOT_RUN when the program cannot be started or
// its debugger strings were lost, or BAD_USAGE when the arguments name no
// program (or --output no file).
#include "DebugCapture.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

namespace {

const int DONE = 0;
const int CANNOT_RUN = 2;
// Far from the small codes that programs end with, as env and timeout use it.
const int BAD_USAGE = 125;

const char USAGE[] =
    "usage: odscapture [--output FILE] PROGRAM [ARGUMENTS...]\n"
    "       odscapture --help\n";

// The command line after odscapture's own options.
struct Arguments {
    bool help = false;
    const char* output = nullptr;  // null: standard output
    int program = 0;               // the index of PROGRAM in argv; 0: none given
};

// False when --output lacks its file.
bool ParseArguments(int argc, char** argv, Arguments* arguments) {
    int next = 1;
    for (; next < argc; ++next) {
        if (strcmp(argv[next], "--help") == 0) {
            arguments->help = true;
            return true;
        }
        if (strcmp(argv[next], "--output") != 0) break;
        if (++next == argc) return false;
        arguments->output = argv[next];
    }
    if (next < argc) arguments->program = next;
    return true;
}

// The rest of this process's command line after `skip` arguments, exactly as
// it was quoted, so that the program receives its arguments unchanged.
const char* CommandLineAfter(int skip) {
    const char* p = ::GetCommandLineA();
    for (int i = 0; i < skip; ++i) {
        while (*p == ' ' || *p == '\t') ++p;
        bool quoted = false;
        while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '"') quoted = !quoted;
            ++p;
        }
    }
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    const bool parsed = ParseArguments(argc, argv, &arguments);
    if (parsed && arguments.help) {
        fputs(USAGE, stdout);
        return DONE;
    }
    if (!parsed || arguments.program == 0) {
        fputs(USAGE, stderr);
        return BAD_USAGE;
    }
    _setmode(_fileno(stdout), _O_BINARY);

    // The file is opened, and an earlier capture in it replaced, only once
    // the program has started: a program that cannot start leaves it alone.
    FILE* output = stdout;
    int open_error = 0;
    const auto open_output = [&]() {
        if (arguments.output != nullptr) output = fopen(arguments.output, "wb");
        open_error = errno;
        return output != NULL;
    };
    const odscapture::CaptureResult result = odscapture::RunUnderDebugger(
        CommandLineAfter(arguments.program),
        [&output](const std::string& text) {
            fwrite(text.data(), 1, text.size(), output);
            fflush(output);
        },
        nullptr, open_output);
    const char* program = argv[arguments.program];
    if (!result.started) {
        fprintf(stderr, "odscapture: cannot start %s (error %lu)\n", program, result.start_error);
        return CANNOT_RUN;
    }
    if (output == NULL) {
        fprintf(stderr, "odscapture: cannot write %s: %s\n", arguments.output,
                strerror(open_error));
        return CANNOT_RUN;
    }
    if (output != stdout) fclose(output);
    if (result.wait_error != 0) {
        fprintf(stderr, "odscapture: lost the debugger events of %s (error %lu)\n", program,
                result.wait_error);
        return CANNOT_RUN;
    }
    return static_cast<int>(result.exit_code);
}
