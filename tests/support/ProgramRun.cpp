#include "ProgramRun.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ProgramStart.h"

namespace testing_support {
namespace {

// A pipe whose write end the child inherits.
struct CapturePipe {
    HANDLE read = NULL;
    HANDLE write = NULL;

    CapturePipe() {
        SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), NULL, TRUE};
        ::CreatePipe(&read, &write, &inheritable, 0);
        ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
    CapturePipe(const CapturePipe&) = delete;
    CapturePipe& operator=(const CapturePipe&) = delete;
    ~CapturePipe() {
        CloseWriteEnd();
        if (read) ::CloseHandle(read);
    }
    void CloseWriteEnd() {
        if (write) ::CloseHandle(write);
        write = NULL;
    }
};

// How long a read waits for the child between looks at the pipe.
const DWORD POLL_MS = 10;

// Reads until the pipe's last writer is gone, or until the child has ended
// and the pipe holds nothing more: what the child wrote is in the pipe
// once it has ended, but a process it started may hold the write end on
// (under Wine, the desktop process that the first window in a prefix
// starts inherits it, and lives as long as the test program).
void Drain(HANDLE pipe, HANDLE child, std::string* text) {
    char buffer[4096];
    bool ended = false;
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe, NULL, 0, NULL, &available, NULL)) return;  // no writer left
        if (available == 0) {
            if (ended) return;
            ended = ::WaitForSingleObject(child, POLL_MS) == WAIT_OBJECT_0;
            continue;
        }
        DWORD got = 0;
        const DWORD wanted = available < sizeof(buffer) ? available : sizeof(buffer);
        if (!::ReadFile(pipe, buffer, wanted, &got, NULL) || got == 0) return;
        text->append(buffer, got);
    }
}

}  // namespace

ProgramOutput RunProgram(const std::string& command_line, const char* working_directory) {
    ProgramOutput output;
    CapturePipe out;
    CapturePipe err;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = NULL;
    startup.hStdOutput = out.write;
    startup.hStdError = err.write;
    PROCESS_INFORMATION process = {};
    std::vector<char> mutable_line(command_line.begin(), command_line.end());
    mutable_line.push_back('\0');
    output.start_error = StartWithRetries(command_line, [&]() -> unsigned long {
        return ::CreateProcessA(NULL, mutable_line.data(), NULL, NULL, TRUE, 0, NULL,
                                working_directory, &startup, &process)
                   ? 0
                   : ::GetLastError();
    });
    if (output.start_error != 0) {
        ADD_FAILURE() << "program never started (error " << output.start_error
                      << "): " << command_line;
        return output;
    }
    output.started = true;
    // Only the child (and what it starts) may hold the write ends now.
    out.CloseWriteEnd();
    err.CloseWriteEnd();
    // Both pipes at once, so that a child filling one never waits on us.
    std::thread error_reader(Drain, err.read, process.hProcess, &output.standard_error);
    Drain(out.read, process.hProcess, &output.standard_output);
    error_reader.join();
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    output.exit_code = code;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return output;
}

std::string WithLineFeeds(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

ProgramOutput RunTextProgram(const std::string& path, const std::string& arguments,
                             const char* working_directory) {
    ProgramOutput run = RunProgram("\"" + path + "\" " + arguments, working_directory);
    run.standard_output = WithLineFeeds(run.standard_output);
    run.standard_error = WithLineFeeds(run.standard_error);
    return run;
}

}  // namespace testing_support
