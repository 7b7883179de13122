#ifndef TOOLS_HOSTKIT_COMMANDLINE_H
#define TOOLS_HOSTKIT_COMMANDLINE_H

#include <initializer_list>
#include <string>

namespace hostkit {

enum class CommandLine { Help, Version, Options };

// The options of one program: which names it knows, which of them are
// flags (all others take the next argument as their value), and what each
// does to the program's options.
class OptionTable {
public:
    virtual bool Known(const std::string& name) const = 0;
    virtual bool IsFlag(const std::string& name) const = 0;
    // One option with its value (null for a flag); false with a message.
    virtual bool Apply(const std::string& name, const char* value, std::string* error) = 0;

protected:
    ~OptionTable() = default;
};

// Reads the command line: --help anywhere wins over every mistake in the
// other arguments, then --version; otherwise every argument is applied in
// its order. False with a message for the user in `error` (an unknown
// argument, a value missing, or what Apply said).
bool ReadCommandLine(int argc, char** argv, OptionTable& table, CommandLine* result,
                     std::string* error);

// The program's mode for --help or --version, when the command line asked
// for one (true); a program's Mode has a Help and a Version of its own.
template <class Mode>
bool AskedForHelpOrVersion(CommandLine result, Mode* mode) {
    if (result == CommandLine::Help)
        *mode = Mode::Help;
    else if (result == CommandLine::Version)
        *mode = Mode::Version;
    else
        return false;
    return true;
}

// Whether `name` is one of `names`.
bool IsOneOf(const std::string& name, std::initializer_list<const char*> names);

// Decimal digits only, no sign, at most `maximum`.
bool ParseNumber(const std::string& text, unsigned long maximum, unsigned long* value);

}  // namespace hostkit

#endif
