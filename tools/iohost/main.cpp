// iohost: the sample host of IOManager.dll. Runs single transactions from
// the command line, or scans a page with the simulated scanner and saves it
// as a BMP file (--help tells how).
#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "Modes.h"

namespace iohost {
namespace {

// A scanner attached locally or reached over the network.
class HostConfig : public IOConfig {
public:
    explicit HostConfig(bool network) : network(network) {}
    bool IsNetwork(int, int) override { return network; }

private:
    const bool network;
};

}  // namespace

void PrintError(const char* format, ...) {
    fputs("iohost: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fputc('\n', stderr);
}

// The manager asks the configuration only while it opens.
bool OpenScanner(IOManager& manager, const HostOptions& options) {
    HostConfig config(options.network);
    if (!manager.Open(&config)) {
        PrintError("no scanner found: no transport module beside IOManager.dll opened a port");
        return false;
    }
    manager.SetTimeouts(options.write_timeout, options.read_timeout);
    return true;
}

void CloseScanner(IOManager& manager) {
    if (!manager.Close()) PrintError("the scanner did not close cleanly");
}

}  // namespace iohost

int main(int argc, char** argv) {
    using namespace iohost;
    HostOptions options;
    std::string error;
    if (!ParseArguments(argc, argv, &options, &error)) {
        PrintError("%s", error.c_str());
        fputs("Try 'iohost --help'.\n", stderr);
        return EXIT_BAD_ARGUMENTS;
    }
    switch (options.mode) {
    case Mode::Exec: return RunExec(options);
    case Mode::Scan: return RunScan(options);
    case Mode::Version: printf("iohost (IOManager) %s\n", IOMANAGER_VERSION); return EXIT_DONE;
    default: fputs(UsageText(), stdout); return EXIT_DONE;
    }
}
