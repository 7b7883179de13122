// start_program PROGRAM [ARGUMENTS...]: runs a Windows program that is no
// test program (a tool, for a ctest entry of its own) as the test programs
// are run. ctest starts it through start-test-program.sh, which it tells of
// its start; it starts the program through RunProgram, which tries a start
// that the system refuses again. The program's output and exit code pass
// through; a program that never starts ends it with exit code 125.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <string>

#include "ProgramRun.h"
#include "StartMark.h"

namespace {

const int NEVER_STARTED = 125;

std::string CommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) line += (i > 1 ? " \"" : "\"") + std::string(argv[i]) + "\"";
    return line;
}

void PassThrough(const std::string& text, FILE* stream) {
    _setmode(_fileno(stream), _O_BINARY);  // the program's own line ends, unchanged
    fwrite(text.data(), 1, text.size(), stream);
    fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
    testing_support::NoteStart();
    if (argc < 2) {
        fputs("usage: start_program PROGRAM [ARGUMENTS...]\n", stderr);
        return NEVER_STARTED;
    }
    const testing_support::ProgramOutput run = testing_support::RunProgram(CommandLine(argc, argv));
    PassThrough(run.standard_output, stdout);
    PassThrough(run.standard_error, stderr);
    if (!run.started) {
        fprintf(stderr, "start_program: %s never started (error %lu)\n", argv[1], run.start_error);
        return NEVER_STARTED;
    }
    return static_cast<int>(run.exit_code);
}
