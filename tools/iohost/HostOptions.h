#ifndef TOOLS_IOHOST_HOSTOPTIONS_H
#define TOOLS_IOHOST_HOSTOPTIONS_H

#include <string>
#include <vector>

namespace iohost {

enum class Mode { None, Help, Version, Exec, Scan };

// The largest response --exec may expect, so that a typing error cannot ask
// for gigabytes of buffer.
const unsigned long MAX_EXPECTED = 16 * 1024 * 1024;

struct HostOptions {
    Mode mode = Mode::None;
    // --exec HEX --expect N
    std::vector<unsigned char> command;
    unsigned long expected = 0;
    bool has_expected = false;
    // --scan OUT.bmp [--size WxH] [--grey]
    std::string output;
    unsigned width = 640;
    unsigned height = 480;
    bool grey = false;
    // --timeouts W,R (both modes); 0 = automatic
    unsigned long write_timeout = 0;
    unsigned long read_timeout = 0;
    // --network (both modes): the scanner is on the network
    bool network = false;
};

// Parses the command line. False with a message for the user in `error`.
bool ParseArguments(int argc, char** argv, HostOptions* options, std::string* error);

// The text of --help.
const char* UsageText();

}  // namespace iohost

#endif
