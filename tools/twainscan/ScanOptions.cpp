#include "ScanOptions.h"

#include "CommandLine.h"

namespace twainscan {
namespace {

const unsigned long MAX_WAIT_SECONDS = 3600;

// A number from 1 to `maximum`.
bool ParsePositive(const std::string& text, unsigned long maximum, unsigned long* value) {
    return hostkit::ParseNumber(text, maximum, value) && *value != 0;
}

bool ParseTransfer(const std::string& text, Transfer* transfer) {
    if (text == "native")
        *transfer = Transfer::Native;
    else if (text == "memory")
        *transfer = Transfer::Memory;
    else if (text == "file")
        *transfer = Transfer::File;
    else
        return false;
    return true;
}

bool AddStep(CapabilityStep::Kind kind, const std::string& text, ScanOptions* options,
             std::string* error) {
    CapabilityStep step;
    step.kind = kind;
    step.name = text;
    if (kind == CapabilityStep::Kind::Set) {
        const size_t at = text.find('=');
        if (at == std::string::npos || at == 0 || at + 1 == text.size()) {
            *error = "--set needs CAPABILITY=VALUE, such as ICAP_PIXELTYPE=1, not '" + text + "'";
            return false;
        }
        step.name = text.substr(0, at);
        step.value = text.substr(at + 1);
    }
    options->steps.push_back(step);
    return true;
}

// One option with its value (null for a flag): false with a message.
bool ApplyOption(const std::string& name, const char* value, ScanOptions* options,
                 std::string* error) {
    const std::string text = value ? value : "";
    if (value && text.empty()) {
        *error = name + " needs a value";
        return false;
    }
    if (name == "--dsm") {
        options->dsm = text;
    } else if (name == "--source") {
        options->source = text;
    } else if (name == "--scan") {
        options->output = text;
    } else if (name == "--grey") {
        options->grey = true;
    } else if (name == "--dpi") {
        if (!ParsePositive(text, MAX_DPI, &options->dpi)) {
            *error = "--dpi needs dots per inch from 1 to " + std::to_string(MAX_DPI) + ", not '" +
                     text + "'";
            return false;
        }
    } else if (name == "--xfer") {
        if (!ParseTransfer(text, &options->transfer)) {
            *error = "--xfer needs native, memory or file, not '" + text + "'";
            return false;
        }
    } else if (name == "--wait") {
        if (!ParsePositive(text, MAX_WAIT_SECONDS, &options->wait_seconds)) {
            *error = "--wait needs seconds from 1 to " + std::to_string(MAX_WAIT_SECONDS) +
                     ", not '" + text + "'";
            return false;
        }
    } else if (name == "--caps") {
        return AddStep(CapabilityStep::Kind::ListAll, "", options, error);
    } else if (name == "--get") {
        return AddStep(CapabilityStep::Kind::Get, text, options, error);
    } else if (name == "--set") {
        return AddStep(CapabilityStep::Kind::Set, text, options, error);
    } else if (name == "--reset") {
        return AddStep(CapabilityStep::Kind::Reset, text, options, error);
    }
    return true;
}

// twainscan's options; notes which modes they ask for.
class ScanOptionTable : public hostkit::OptionTable {
public:
    explicit ScanOptionTable(ScanOptions* options) : options(options) {}

    bool Known(const std::string& name) const override {
        return hostkit::IsOneOf(name, {"--list", "--scan", "--source", "--grey", "--dpi", "--xfer",
                                       "--dsm", "--wait", "--caps", "--get", "--set", "--reset"});
    }
    bool IsFlag(const std::string& name) const override {
        return hostkit::IsOneOf(name, {"--list", "--grey", "--caps"});
    }
    bool Apply(const std::string& name, const char* value, std::string* error) override {
        list = list || name == "--list";
        scan_only = scan_only || name == "--grey" || name == "--dpi" || name == "--xfer" ||
                    name == "--wait";
        return ApplyOption(name, value, options, error);
    }

    bool list = false;
    bool scan_only = false;

private:
    ScanOptions* options;
};

// The modes and the options that belong to one of them, once all are read.
bool CheckCombination(const ScanOptions& options, bool list, bool scan_only, std::string* error) {
    const bool scan = !options.output.empty();
    const bool steps = !options.steps.empty();
    if (list && (scan || steps)) {
        *error = "--list goes alone: give it without --scan and the capability options";
    } else if (list && !options.source.empty()) {
        *error = "--source belongs to --scan and the capability options";
    } else if (!scan && scan_only) {
        *error = "--grey, --dpi, --xfer and --wait belong to --scan";
    } else if (!list && !scan && !steps) {
        *error = "nothing to do: give --list, --scan, a capability option or --help";
    } else {
        return true;
    }
    return false;
}

}  // namespace

bool ParseArguments(int argc, char** argv, ScanOptions* options, std::string* error) {
    ScanOptionTable table(options);
    hostkit::CommandLine result = hostkit::CommandLine::Options;
    if (!hostkit::ReadCommandLine(argc, argv, table, &result, error)) return false;
    if (hostkit::AskedForHelpOrVersion(result, &options->mode)) return true;
    if (!CheckCombination(*options, table.list, table.scan_only, error)) return false;
    options->mode = table.list                ? Mode::List
                    : options->output.empty() ? Mode::Capabilities
                                              : Mode::Scan;
    return true;
}

const char* UsageText() {
    return "usage:\n"
           "  twainscan --list [--dsm PATH]\n"
           "      Lists the TWAIN data sources that the Data Source Manager finds, and\n"
           "      its default source.\n"
           "  twainscan --scan OUT.bmp [--source NAME] [--grey] [--dpi N]\n"
           "            [--xfer native|memory|file] [--wait S] [--dsm PATH] [CAPABILITY...]\n"
           "      Opens the source, runs the capability options (when one fails,\n"
           "      nothing is scanned), scans one page (colour unless --grey, at the\n"
           "      source's current resolution unless --dpi) and saves it as a BMP file.\n"
           "  twainscan CAPABILITY... [--source NAME] [--dsm PATH]\n"
           "      Opens the source and runs the capability options, in the order given.\n"
           "  twainscan --help\n"
           "      Shows this text.\n"
           "  twainscan --version\n"
           "      Shows the version of this build.\n"
           "\n"
           "Capability options (CAP is a name such as ICAP_PIXELTYPE, or a number):\n"
           "  --caps           every capability in CAP_SUPPORTEDCAPS: its MSG_QUERYSUPPORT\n"
           "                   and its MSG_GET\n"
           "  --get CAP        MSG_GET\n"
           "  --set CAP=VALUE  MSG_SET of one value, of the item type MSG_GETCURRENT\n"
           "                   gives: a number (1, -1, 150.5), L,T,R,B for a frame, text\n"
           "                   for a string\n"
           "  --reset CAP      MSG_RESET\n"
           "  Each prints one line per message:\n"
           "    query CAP: TWRC_SUCCESS support=GET,SET,GETDEFAULT,GETCURRENT,RESET\n"
           "    get CAP: TWRC_SUCCESS TWON_ENUMERATION TWTY_UINT16 current=2 default=2 values=1,2\n"
           "    set CAP=VALUE: TWRC_FAILURE TWCC_BADVALUE\n"
           "  where a container is TWON_ONEVALUE TYPE current=V, TWON_ENUMERATION TYPE\n"
           "  current=V default=V values=V,..., TWON_RANGE TYPE current=V default=V min=V\n"
           "  max=V step=V or TWON_ARRAY TYPE values=V,...\n"
           "\n"
           "  --source NAME    the product name of the source (default: the DSM's default)\n"
           "  --xfer           the transfer: native (a DIB in memory, the default),\n"
           "                   memory (strips) or file (the source writes OUT.bmp)\n"
           "  --wait S         seconds to wait for the source's MSG_XFERREADY (default 60)\n"
           "  --dsm PATH       the Data Source Manager (default: TWAINDSM.dll in the\n"
           "                   system folder where it exists, else twain_32.dll)\n"
           "\n"
           "With a TWAIN 2 DSM (DF_DSM2) the source tells through a callback that the\n"
           "image is ready, otherwise through the message loop (DAT_EVENT). Every\n"
           "failing triplet is printed on standard error with its condition code.\n"
           "Exit codes: 0 done, 1 a triplet or the scan failed, 2 bad arguments,\n"
           "3 no DSM or no data source opened, 4 the BMP file could not be written.\n";
}

}  // namespace twainscan
