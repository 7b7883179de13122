// twainscan: a small TWAIN application. Lists the data sources of the
// system's (or a given) Data Source Manager, gets and sets their
// capabilities, and scans a page into a BMP file by a native, memory or
// file transfer (--help tells how).
#include <windows.h>

#include <stdio.h>

#include <string>

#include "DataSourceManager.h"
#include "Modes.h"

namespace twainscan {
namespace {

// The application's window: hidden, the parent of the DSM and the source,
// and the owner of the thread's message queue the DSM posts to.
HWND CreateApplicationWindow() {
    return ::CreateWindowExA(0, "STATIC", "twainscan", WS_POPUP, 0, 0, 0, 0, NULL, NULL,
                             ::GetModuleHandleA(NULL), NULL);
}

int Run(const ScanOptions& options) {
    const HWND window = CreateApplicationWindow();
    if (!window) {
        PrintError("cannot create the application's window (error %lu)", ::GetLastError());
        return EXIT_FAILED;
    }
    int result = EXIT_FAILED;
    switch (options.mode) {
    case Mode::List: result = RunList(options, window); break;
    case Mode::Capabilities: result = RunCapabilities(options, window); break;
    default: result = RunScan(options, window); break;
    }
    ::DestroyWindow(window);
    return result;
}

}  // namespace
}  // namespace twainscan

int main(int argc, char** argv) {
    using namespace twainscan;
    ScanOptions options;
    std::string error;
    if (!ParseArguments(argc, argv, &options, &error)) {
        PrintError("%s", error.c_str());
        fputs("Try 'twainscan --help'.\n", stderr);
        return EXIT_BAD_ARGUMENTS;
    }
    switch (options.mode) {
    case Mode::Help: fputs(UsageText(), stdout); return EXIT_DONE;
    case Mode::Version: printf("twainscan (IOManager) %s\n", TWAINSCAN_VERSION); return EXIT_DONE;
    default: return Run(options);
    }
}
