/*
 * Turns the command line into Options and back: ParseOptions reads it, and PartCommandLine writes
 * the one a child will read, so a flag meant for children has to be known to both. RunPart and
 * RunPartUnderDebugger start such a child, the second without a results file. OpenManager then
 * carries the transactions, with one pair of buffers for both sizes, and MachineLine describes the
 * machine for the heading.
 */
#include "Harness.h"

#include <windows.h>
#include <cpuid.h>
#include <stdio.h>
#include <string.h>

#include "ScenarioFolder.h"

namespace bench {

const char* const SETTINGS_LEVEL_0 = "[Modules]\nIOManager=0\n";
const char* const SETTINGS_LEVEL_2 =
    "[Modules]\nIOManager=2\n[Format]\nShowTime=1\nShowModule=1\nShowThread=1\n";

namespace {

const char PART_FLAG[] = "--part=";
const char RESULTS_FLAG[] = "--results=";

// Matches by prefix and leaves `value` alone otherwise: "--part=level0" with the flag "--part="
// gives "level0".
bool TakeValue(const char* argument, const char* flag, std::string& value) {
    const size_t length = strlen(flag);
    if (strncmp(argument, flag, length) != 0) return false;
    value = argument + length;
    return true;
}

void ExitWithUsage(const char* usage) {
    fprintf(stderr, "%s", usage);
    exit(2);
}

std::string ProgramPath() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(NULL, path, MAX_PATH);
    return path;
}

std::string PartCommandLine(const Options& options, const std::string& part,
                            const std::string& results) {
    // The results flag and its path share one pair of quotes, so a path with spaces reaches the
    // child as a single argument. The net word is not passed on, because the part name implies it.
    std::string line = "\"" + ProgramPath() + "\" " + PART_FLAG + part;
    if (options.short_mode) line += " --short";
    if (!results.empty()) line += " \"" + std::string(RESULTS_FLAG) + results + "\"";
    return line;
}

std::string ProcessorName() {
    // The brand string is 48 bytes: three leaves of four 4-byte registers, and leaf 1 fills
    // brand[4] to brand[7]. It may end early with a null, which the c_str() assignment below cuts
    // at, and may start with spaces, which are skipped.
    unsigned int brand[12] = {};
    unsigned int highest = __get_cpuid_max(0x80000000u, nullptr);
    if (highest < 0x80000004u) return "unknown processor";
    for (unsigned int leaf = 0; leaf < 3; ++leaf)
        __get_cpuid(0x80000002u + leaf, &brand[leaf * 4], &brand[leaf * 4 + 1],
                    &brand[leaf * 4 + 2], &brand[leaf * 4 + 3]);
    std::string name(reinterpret_cast<const char*>(brand), sizeof brand);
    name = name.c_str();
    const size_t first = name.find_first_not_of(' ');
    return first == std::string::npos ? "unknown processor" : name.substr(first);
}

// Wine says which Wine it is through an export of its ntdll.
std::string WineVersion() {
    typedef const char*(__cdecl * VersionFunction)();
    // On Windows itself the export does not exist, so the pointer is null and must be tested
    // before the call.
    const VersionFunction version = reinterpret_cast<VersionFunction>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version")));
    return version ? std::string("Wine ") + version() : std::string("not Wine");
}

}  // namespace

Options ParseOptions(int argc, char** argv, const char* usage) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--short") == 0) {
            options.short_mode = true;
        } else if (strcmp(argv[i], PART_NET) == 0) {
            options.network = true;
        } else if (!TakeValue(argv[i], PART_FLAG, options.part) &&
                   !TakeValue(argv[i], RESULTS_FLAG, options.results)) {
            ExitWithUsage(usage);
        }
    }
    if (!options.part.empty() && options.part != PART_LEVEL_0 && options.part != PART_LEVEL_2 &&
        options.part != PART_NET)
        ExitWithUsage(usage);
    if (options.part == PART_NET) options.network = true;
    return options;
}

unsigned long RunPart(const Options& options, const std::string& part, const std::string& results) {
    // The child writes to the same standard output; without the flush, text still buffered here
    // would appear after the child's.
    fflush(stdout);
    std::string line = PartCommandLine(options, part, results);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA(NULL, &line[0], NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "cannot start %s (error %lu)\n", line.c_str(), ::GetLastError());
        return 1;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    // Stays 1, a failure, if the exit code cannot be fetched.
    DWORD exit_code = 1;
    ::GetExitCodeProcess(process.hProcess, &exit_code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return exit_code;
}

odscapture::CaptureResult RunPartUnderDebugger(const Options& options, const std::string& part) {
    fflush(stdout);
    return odscapture::RunUnderDebugger(PartCommandLine(options, part, std::string()));
}

std::string TransportModulePath() { return testing_support::ProgramFolder() + testing_support::DM; }

std::string MachineLine() {
    OSVERSIONINFOA version = {};
    // GetVersionExA fails unless the structure's size is set first.
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ::GetVersionExA(&version);
#pragma GCC diagnostic pop
    SYSTEM_INFO system = {};
    ::GetNativeSystemInfo(&system);
    LARGE_INTEGER frequency = {};
    ::QueryPerformanceFrequency(&frequency);
    char line[512];
    snprintf(line, sizeof line,
             "machine: %s, %lu logical processors, %s, Windows %lu.%lu.%lu as programs see it, "
             "performance counter %lld Hz",
             ProcessorName().c_str(), system.dwNumberOfProcessors, WineVersion().c_str(),
             version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber,
             static_cast<long long>(frequency.QuadPart));
    return line;
}

// The total is never reset here, and the benchmark's direct loop adds to it as well as the
// manager.
bool CountingCallback::OnTransfer(const void*, unsigned long count) {
    bytes += count;
    return true;
}

// The buffers have the large sizes, and a small transaction uses their first bytes. A failed Open
// is not reported here, so callers ask IsOpen. The manager is declared after the device and the
// callbacks and is therefore destroyed before them, while the pointers it was given are still
// valid.
OpenManager::OpenManager() : command(LARGE_COMMAND, 0x5a), response(LARGE_RESPONSE, 0xa5) {
    Open();
}

void OpenManager::UseCallbacks(bool use) {
    manager.SetWriteCallback(use ? &write_progress : nullptr, LARGE_CHUNK);
    manager.SetReadCallback(use ? &read_progress : nullptr, LARGE_CHUNK);
}

bool OpenManager::Run(unsigned long command_size, unsigned long response_size) {
    // `received` goes in as the size wanted and comes back as the size delivered, so a successful
    // call with a short response still counts as a failure. Neither size may exceed its buffer.
    unsigned long received = response_size;
    return manager.Execute(command.data(), command_size, response.data(), &received) &&
           received == response_size;
}

}  // namespace bench
