/*
 * Reads a program's arguments in two passes: the first looks only for --help and --version, the
 * second hands each option to the program's OptionTable, which decides what it means.
 */
#include "CommandLine.h"

#include <string.h>

namespace hostkit {

bool ReadCommandLine(int argc, char** argv, OptionTable& table, CommandLine* result,
                     std::string* error) {
    *result = CommandLine::Options;
    // Looks at values too, so "--scan --help" asks for help.
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0) {
            *result = CommandLine::Help;
            return true;
        }
        if (strcmp(argv[i], "--version") == 0) *result = CommandLine::Version;
    }
    if (*result == CommandLine::Version) return true;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (!table.Known(name)) {
            *error = "unknown argument '" + name + "'";
            return false;
        }
        const char* value = NULL;
        if (!table.IsFlag(name)) {
            if (i + 1 >= argc) {
                *error = name + " needs a value";
                return false;
            }
            // Takes the next argument whatever it looks like, and the increment keeps it from
            // being read as an option.
            value = argv[++i];
        }
        if (!table.Apply(name, value, error)) return false;
    }
    return true;
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* each : names)
        if (name == each) return true;
    return false;
}

// `value` is written only when the whole text is accepted; a refused text leaves it as it was.
bool ParseNumber(const std::string& text, unsigned long maximum, unsigned long* value) {
    if (text.empty()) return false;
    unsigned long result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const unsigned long digit = static_cast<unsigned long>(c - '0');
        if (result > (maximum - digit) / 10) return false;
        result = result * 10 + digit;
    }
    *value = result;
    return true;
}

}  // namespace hostkit
