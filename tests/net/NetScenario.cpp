/*
 * Runs a netscanner process for a test and prepares the folder and settings that lead the network
 * module to it. The server's constructor blocks until the child prints its first line, so the port
 * it yields can go straight into the settings file. After a run, the log text is cut down to lines
 * that compare equal whatever folder the test ran in.
 */
#include "NetScenario.h"

#include <stdexcept>
#include <vector>

#include "ProgramStart.h"
#include "QuillornFolder.h"

namespace net_testing {
namespace {

const char LISTENING[] = "netscanner: listening on ";
const char LIFETIME_MS[] = "60000";

// The first line the server prints, or what it printed before it ended.
std::string FirstLine(HANDLE pipe) {
    // Reading a byte at a time stops right at the newline, while the server goes on running. If
    // the server ends first, ReadFile fails once no write end is left, so the loop cannot hang on
    // a dead child.
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (::ReadFile(pipe, &c, 1, &got, NULL) && got == 1 && c != '\n') line += c;
    return line;
}

}  // namespace

std::string NetModuleBuild() {
    return testing_support::ProgramFolder() + "..\\transports\\qornw2_64.dll";
}

NetScanner::NetScanner(const std::string& switches, unsigned short wanted_port) {
    // Both pipe ends are created inheritable because the child needs the write end; the read end
    // is then taken out of inheritance.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), NULL, TRUE};
    HANDLE read_end = NULL;
    HANDLE write_end = NULL;
    if (!::CreatePipe(&read_end, &write_end, &inheritable, 0))
        throw std::runtime_error("cannot make a pipe for netscanner");
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::string command = "\"" + testing_support::ProgramFolder() + "netscanner.exe\" --port " +
                          std::to_string(wanted_port) + " --lifetime " + LIFETIME_MS + " " +
                          switches;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    const bool started = testing_support::StartWithRetries("netscanner", [&]() -> unsigned long {
                             return ::CreateProcessA(NULL, line.data(), NULL, NULL, TRUE, 0, NULL,
                                                     NULL, &startup, &process)
                                        ? 0
                                        : ::GetLastError();
                         }) == 0;
    // Only the server holds the write end now: the read ends with it.
    ::CloseHandle(write_end);
    // A failed start or an unexpected first line leaves the port at 0. From "netscanner: listening
    // on [::1]:50100" the last colon gives 50100.
    const std::string first = started ? FirstLine(read_end) : std::string();
    ::CloseHandle(read_end);
    // "ADDRESS:PORT", an IPv6 address in brackets: the port follows the last colon.
    if (first.compare(0, sizeof(LISTENING) - 1, LISTENING) == 0)
        port = static_cast<unsigned short>(std::stoul(first.substr(first.rfind(':') + 1)));
}

NetScanner::~NetScanner() {
    // The handle stays null when no process was started. Termination is asynchronous, hence the
    // wait before the handles are closed.
    if (process.hProcess == NULL) return;
    ::TerminateProcess(process.hProcess, 0);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

NetScenario::NetScenario() { AddFile(NetModuleBuild(), "qornw2_64.dll"); }

void NetScenario::WriteSettings(const std::string& text) {
    testing_support::WriteFileBytes(TrackFile("qornw2_64.ini"), text);
}

void NetScenario::PointAt(unsigned short port, const std::string& host) {
    WriteSettings("[Scanner]\nHost=" + host + "\nPort=" + std::to_string(port) + "\n");
}

Lines TraceFrom(const std::string& log, const std::string& first, const std::string& folder) {
    Lines lines;
    size_t start = 0;
    // Text after the last CR LF is dropped as an incomplete line.
    for (size_t end = log.find("\r\n"); end != std::string::npos;
         start = end + 2, end = log.find("\r\n", start)) {
        std::string line = log.substr(start, end - start);
        // An empty result means that `first` has not been met; later lines are kept whatever they
        // say.
        if (lines.empty() && line != first) continue;
        // With `folder` as "C:\T\", "C:\T\a.dll" becomes "{F}a.dll". `folder` must not be empty,
        // as an empty text is found again at the same position without end.
        for (size_t at = line.find(folder); at != std::string::npos; at = line.find(folder, at))
            line.replace(at, folder.size(), "{F}");
        lines.push_back(line);
    }
    return lines;
}

}  // namespace net_testing
