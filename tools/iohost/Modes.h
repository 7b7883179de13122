#ifndef TOOLS_IOHOST_MODES_H
#define TOOLS_IOHOST_MODES_H

#include "HostOptions.h"
#include "IOManager.h"

namespace iohost {

// Exit codes of iohost.
const int EXIT_DONE = 0;
const int EXIT_FAILED = 1;
const int EXIT_BAD_ARGUMENTS = 2;
const int EXIT_NO_SCANNER = 3;
const int EXIT_FILE_ERROR = 4;

// Opens `manager` for the scanner, locally attached or on the network as
// the options say, and applies the time-outs; false after a message on
// stderr.
bool OpenScanner(IOManager& manager, const HostOptions& options);

// Closes `manager`; a refusal is reported on stderr but changes no result.
void CloseScanner(IOManager& manager);

// Prints a message on stderr, prefixed with the program name.
void PrintError(const char* format, ...);

int RunExec(const HostOptions& options);
int RunScan(const HostOptions& options);

}  // namespace iohost

#endif
