#ifndef TOOLS_TWAINSCAN_SCANOPTIONS_H
#define TOOLS_TWAINSCAN_SCANOPTIONS_H

#include <string>
#include <vector>

namespace twainscan {

enum class Mode { None, Help, Version, List, Capabilities, Scan };

enum class Transfer { Native, Memory, File };

// One capability operation of --caps, --get, --set or --reset, run in the
// order given.
struct CapabilityStep {
    enum class Kind { ListAll, Get, Set, Reset } kind = Kind::Get;
    std::string name;   // as given: a CAP_/ICAP_ name or a number
    std::string value;  // --set NAME=VALUE
};

// The largest --dpi: the source decides what it supports, but a typing
// error should not reach it as a huge number.
const unsigned long MAX_DPI = 9600;
// How long the tool waits for the source's MSG_XFERREADY by default.
const unsigned long DEFAULT_WAIT_SECONDS = 60;

struct ScanOptions {
    Mode mode = Mode::None;
    std::string dsm;     // --dsm PATH; empty: the system's DSM
    std::string source;  // --source NAME; empty: the DSM's default source
    std::vector<CapabilityStep> steps;
    // --scan OUT.bmp [--grey] [--dpi N] [--xfer native|memory|file]
    std::string output;
    bool grey = false;
    unsigned long dpi = 0;  // 0: the source's current resolution
    Transfer transfer = Transfer::Native;
    unsigned long wait_seconds = DEFAULT_WAIT_SECONDS;  // --wait S
};

// Parses the command line. False with a message for the user in `error`.
bool ParseArguments(int argc, char** argv, ScanOptions* options, std::string* error);

// The text of --help.
const char* UsageText();

}  // namespace twainscan

#endif
