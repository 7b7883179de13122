#include "DebugCapture.h"

#include <windows.h>

namespace odscapture {
namespace {

// The exit code of a program that a start check ended.
const UINT ENDED_BEFORE_IT_RAN = 1;
// A program whose first debug event does not come in this time never
// started: under load Wine now and then leaves a new debuggee stuck before
// it. It is ended, and the start reported as failed (WAIT_TIMEOUT), so
// that the caller may try again instead of waiting for ever.
const DWORD FIRST_EVENT_BOUND_MS = 30000;
// How long a program may take to be gone once its exit event has come. Under
// load Wine now and then leaves a program that ended in its start-up (before
// its own code ran) for ever in its last steps: its exit code is the event's
// already, so what is left of it is ended.
const DWORD GONE_AFTER_EXIT_BOUND_MS = 10000;

// Ends a debuggee that does not go on by itself, detached first so that no
// later event of it reaches this thread's next debuggee.
void EndDebuggee(const PROCESS_INFORMATION& process, UINT exit_code) {
    ::DebugActiveProcessStop(process.dwProcessId);
    ::TerminateProcess(process.hProcess, exit_code);
}

void EndStuckStart(const PROCESS_INFORMATION& process) {
    EndDebuggee(process, ENDED_BEFORE_IT_RAN);
    ::WaitForSingleObject(process.hProcess, FIRST_EVENT_BOUND_MS);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

// Reads a zero-terminated string from the debuggee. The length in the debug
// event is a 16-bit field and cannot be trusted for long strings, so read
// up to the terminating zero, at most to the end of a page at a time.
std::string ReadDebuggeeString(HANDLE process, const char* address) {
    std::string text;
    const SIZE_T PAGE = 4096;
    char buffer[PAGE];
    for (;;) {
        // Never read across a page boundary in one go: the next page may be
        // unmapped even though the string ends before it.
        const ULONG_PTR offset_in_page = reinterpret_cast<ULONG_PTR>(address) % PAGE;
        const SIZE_T wanted = PAGE - offset_in_page;
        SIZE_T got = 0;
        if (!::ReadProcessMemory(process, address, buffer, wanted, &got) || got == 0) return text;
        for (SIZE_T i = 0; i < got; ++i) {
            if (buffer[i] == '\0') return text;
            text.push_back(buffer[i]);
        }
        address += got;
    }
}

}  // namespace

CaptureResult RunUnderDebugger(const std::string& command_line, const StringSink& sink,
                               const char* working_directory, const StartCheck& on_start) {
    CaptureResult result;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    std::vector<char> mutable_line(command_line.begin(), command_line.end());
    mutable_line.push_back('\0');
    if (!::CreateProcessA(NULL, mutable_line.data(), NULL, NULL, TRUE, DEBUG_ONLY_THIS_PROCESS,
                          NULL, working_directory, &startup, &process)) {
        result.start_error = ::GetLastError();
        return result;
    }
    result.started = true;
    // The program waits at its first debug event until this loop continues
    // it, so an end here comes before any code of its own.
    if (on_start && !on_start()) ::TerminateProcess(process.hProcess, ENDED_BEFORE_IT_RAN);

    for (bool first = true;; first = false) {
        DEBUG_EVENT event = {};
        if (!::WaitForDebugEvent(&event, first ? FIRST_EVENT_BOUND_MS : INFINITE)) {
            if (first && ::GetLastError() == ERROR_SEM_TIMEOUT) {
                EndStuckStart(process);
                result.started = false;
                result.start_error = WAIT_TIMEOUT;
                return result;
            }
            // Let the debuggee run on alone, so that it can end and its
            // exit code is still known.
            result.wait_error = ::GetLastError();
            ::DebugActiveProcessStop(process.dwProcessId);
            break;
        }
        DWORD continue_status = DBG_CONTINUE;
        bool finished = false;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile) ::CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile) ::CloseHandle(event.u.LoadDll.hFile);
            break;
        case OUTPUT_DEBUG_STRING_EVENT: {
            const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
            if (!info.fUnicode) {
                std::string text = ReadDebuggeeString(process.hProcess, info.lpDebugStringData);
                if (sink) sink(text);
                result.strings.push_back(std::move(text));
            }
            break;
        }
        case EXCEPTION_DEBUG_EVENT:
            // The loader's breakpoint is ours to swallow; every other
            // exception (C++ throws among them) goes back to the debuggee.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                continue_status = DBG_EXCEPTION_NOT_HANDLED;
            else
                result.ran = true;
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            result.exit_code = event.u.ExitProcess.dwExitCode;
            finished = true;
            break;
        default: break;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continue_status);
        if (finished) break;
    }
    if (result.wait_error != 0)
        ::WaitForSingleObject(process.hProcess, INFINITE);
    else if (::WaitForSingleObject(process.hProcess, GONE_AFTER_EXIT_BOUND_MS) == WAIT_TIMEOUT)
        EndDebuggee(process, result.exit_code);
    if (result.wait_error != 0) {
        DWORD exit_code = 0;
        ::GetExitCodeProcess(process.hProcess, &exit_code);
        result.exit_code = exit_code;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return result;
}

}  // namespace odscapture
