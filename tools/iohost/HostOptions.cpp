/*
 * Turns the command line into a HostOptions in two passes. While the arguments are read, the
 * option table stores each value and notes which modes the names point to. Only when all of them
 * are in are those notes checked against each other, so the options may come in any order. Every
 * refusal puts its message in `error`, and the options may by then be partly filled, so they are
 * of use only after a true result.
 */
#include "HostOptions.h"

#include "CommandLine.h"
#include "HexText.h"
#include "SimProtocol.h"

namespace iohost {
namespace {

using hostkit::ParseNumber;

// Lets both time-outs take the full range of a 32-bit unsigned long.
const unsigned long MAX_TIMEOUT = 0xFFFFFFFFul;

// "A<separator>B", both numbers up to `maximum`.
bool ParsePair(const std::string& text, char separator, unsigned long maximum, unsigned long* first,
               unsigned long* second) {
    // Splits at the first separator: "100,200" gives 100 and 200, while "1,2,3" leaves "2,3" for
    // the second number. `*first` may already be set when the second half is refused.
    const size_t at = text.find(separator);
    return at != std::string::npos && ParseNumber(text.substr(0, at), maximum, first) &&
           ParseNumber(text.substr(at + 1), maximum, second);
}

// ParsePair limits the numbers only from above, so zero is refused here: "640x0" fails. The locals
// keep a rejected size from touching the default width and height.
bool ParseSize(const std::string& text, HostOptions* options) {
    unsigned long width = 0;
    unsigned long height = 0;
    if (!ParsePair(text, 'x', sim::MAX_SIDE, &width, &height) || width == 0 || height == 0)
        return false;
    options->width = static_cast<unsigned>(width);
    options->height = static_cast<unsigned>(height);
    return true;
}

// One option with its value (null for a flag): false with a message.
bool ApplyOption(const std::string& name, const char* value, HostOptions* options,
                 std::string* error) {
    // A std::string must not be built from a null pointer, so a flag's missing value becomes an
    // empty text.
    const std::string text = value ? value : "";
    if (name == "--exec") {
        if (!ParseHex(text, &options->command)) {
            *error = "--exec needs bytes in hex, such as 49 or 5201000000, not '" + text + "'";
            return false;
        }
    } else if (name == "--expect") {
        if (!ParseNumber(text, MAX_EXPECTED, &options->expected)) {
            *error = "--expect needs a byte count from 0 to " + std::to_string(MAX_EXPECTED) +
                     ", not '" + text + "'";
            return false;
        }
        // Noted apart from the number because 0 is a valid count and also the default, so
        // `expected` alone cannot tell whether --expect was given.
        options->has_expected = true;
    } else if (name == "--timeouts") {
        if (!ParsePair(text, ',', MAX_TIMEOUT, &options->write_timeout, &options->read_timeout)) {
            *error = "--timeouts needs two times in milliseconds as WRITE,READ, not '" + text + "'";
            return false;
        }
    } else if (name == "--scan") {
        if (text.empty()) {
            *error = "--scan needs the name of the BMP file to write";
            return false;
        }
        options->output = text;
    } else if (name == "--size") {
        if (!ParseSize(text, options)) {
            *error = "--size needs WIDTHxHEIGHT, each from 1 to " + std::to_string(sim::MAX_SIDE) +
                     ", not '" + text + "'";
            return false;
        }
    } else if (name == "--grey") {
        options->grey = true;
    } else if (name == "--network") {
        options->network = true;
    }
    // A name that matches no branch also ends here and counts as applied, so an option added to
    // Known() needs its branch above as well.
    return true;
}

// iohost's options; notes which modes they ask for.
class HostOptionTable : public hostkit::OptionTable {
public:
    // Keeps the pointer without owning it; the options must outlive the table.
    explicit HostOptionTable(HostOptions* options) : options(options) {}

    bool Known(const std::string& name) const override {
        return hostkit::IsOneOf(
            name, {"--exec", "--expect", "--timeouts", "--scan", "--size", "--grey", "--network"});
    }
    // The flags listed here are the names whose branch in ApplyOption ignores the value; the two
    // have to agree.
    bool IsFlag(const std::string& name) const override {
        return hostkit::IsOneOf(name, {"--grey", "--network"});
    }
    bool Apply(const std::string& name, const char* value, std::string* error) override {
        // The notes only ever go from false to true, so a later option cannot undo an earlier one.
        // --timeouts and --network leave none, since they suit both modes.
        exec = exec || name == "--exec";
        scan = scan || name == "--scan";
        scan_only = scan_only || name == "--size" || name == "--grey";
        return ApplyOption(name, value, options, error);
    }

    bool exec = false;
    bool scan = false;
    bool scan_only = false;

private:
    HostOptions* options;
};

// The options that belong to one mode only, once all are read.
bool CheckCombination(const HostOptions& options, bool exec, bool scan, bool scan_only,
                      std::string* error) {
    // The order of the tests matters: after the first two, exactly one mode is set, and the rest
    // look for options that do not fit it. A lone "--expect 4" stops at the second test, while
    // --exec with --size but no --expect is told about the missing count first.
    if (exec && scan) {
        *error = "choose one of --exec and --scan";
    } else if (!exec && !scan) {
        *error = options.has_expected ? "--expect belongs to --exec"
                                      : "nothing to do: give --exec, --scan or --help";
    } else if (exec && !options.has_expected) {
        *error = "--exec needs --expect N, the number of response bytes";
    } else if (scan && options.has_expected) {
        *error = "--expect belongs to --exec";
    } else if (exec && scan_only) {
        *error = "--size and --grey belong to --scan";
    } else {
        return true;
    }
    return false;
}

}  // namespace

bool ParseArguments(int argc, char** argv, HostOptions* options, std::string* error) {
    HostOptionTable table(options);
    hostkit::CommandLine result = hostkit::CommandLine::Options;
    if (!hostkit::ReadCommandLine(argc, argv, table, &result, error)) return false;
    // Help and version leave before the combination check, which would otherwise refuse a lone
    // --help as nothing to do.
    if (hostkit::AskedForHelpOrVersion(result, &options->mode)) return true;
    if (!CheckCombination(*options, table.exec, table.scan, table.scan_only, error)) return false;
    // CheckCombination has made sure that exactly one of the two is set, so not --exec means
    // --scan.
    options->mode = table.exec ? Mode::Exec : Mode::Scan;
    return true;
}

// The defaults, exit codes and option names are written out by hand here and must be kept in step
// with HostOptions, Modes.h and the option table.
const char* UsageText() {
    return "usage:\n"
           "  iohost --exec HEX --expect N [--timeouts W,R] [--network]\n"
           "      Runs one transaction with the scanner: writes the command bytes HEX\n"
           "      (hex digit pairs, such as 49 or \"50 80 02 e0 01 18\"), reads N response\n"
           "      bytes, prints them and the result.\n"
           "  iohost --scan OUT.bmp [--size WxH] [--grey] [--timeouts W,R] [--network]\n"
           "      Identifies the scanner, scans a page (default 640x480, colour) and\n"
           "      saves it as a BMP file.\n"
           "  iohost --help\n"
           "      Shows this text.\n"
           "  iohost --version\n"
           "      Shows the version of this build.\n"
           "\n"
           "  --timeouts W,R   milliseconds per write and per read call (default 0,0:\n"
           "                   computed from the bytes still to move)\n"
           "  --network        the scanner is on the network: the manager opens it\n"
           "                   through qornw2_64.dll (default: a local scanner)\n"
           "\n"
           "IOManager.dll is loaded from the folder of iohost.exe; it takes the\n"
           "transport modules from its own folder.\n"
           "Exit codes: 0 done, 1 the transaction or scan failed, 2 bad arguments,\n"
           "3 no scanner found, 4 the BMP file could not be written.\n";
}

}  // namespace iohost
