// odscapture: runs a Windows program and prints every string it writes to
// the debugger console, byte for byte, as a debugger would see it.
//
//   odscapture [--output FILE] PROGRAM [ARGUMENTS...]
//
// The strings go to standard output, or to FILE; the program's own output
// goes where it would go anyway. The exit code is the program's, or 2 when
// the program cannot be started or its debugger strings were lost.
#include "DebugCapture.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

namespace {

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

int Usage() {
    fputs("usage: odscapture [--output FILE] PROGRAM [ARGUMENTS...]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const bool to_file = argc > 2 && strcmp(argv[1], "--output") == 0;
    const int program_argument = to_file ? 3 : 1;
    // Nothing to run leaves the output file as it was.
    if (program_argument >= argc) return Usage();
    FILE* output = stdout;
    if (to_file) {
        output = fopen(argv[2], "wb");
        if (output == NULL) {
            fprintf(stderr, "odscapture: cannot write %s\n", argv[2]);
            return 2;
        }
    }
    _setmode(_fileno(stdout), _O_BINARY);

    const odscapture::CaptureResult result = odscapture::RunUnderDebugger(
        CommandLineAfter(program_argument), [output](const std::string& text) {
            fwrite(text.data(), 1, text.size(), output);
            fflush(output);
        });
    if (output != stdout) fclose(output);
    if (!result.started) {
        fprintf(stderr, "odscapture: cannot start %s (error %lu)\n", argv[program_argument],
                result.start_error);
        return 2;
    }
    if (result.wait_error != 0) {
        fprintf(stderr, "odscapture: lost the debugger events of %s (error %lu)\n",
                argv[program_argument], result.wait_error);
        return 2;
    }
    return static_cast<int>(result.exit_code);
}
