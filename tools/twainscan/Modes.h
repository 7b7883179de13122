#ifndef TOOLS_TWAINSCAN_MODES_H
#define TOOLS_TWAINSCAN_MODES_H

#include <windows.h>

#include "ScanOptions.h"

namespace twainscan {

// Exit codes of twainscan.
const int EXIT_DONE = 0;
const int EXIT_FAILED = 1;
const int EXIT_BAD_ARGUMENTS = 2;
const int EXIT_NO_SOURCE = 3;
const int EXIT_FILE_ERROR = 4;

class DataSource;
class DataSourceManager;

// Loads and opens the DSM and opens the source the options name; false
// after a message.
bool OpenSource(DataSourceManager& dsm, DataSource& source, const ScanOptions& options,
                HWND window);
// Runs the capability options in their order; false when one failed.
bool RunSteps(DataSource& source, const ScanOptions& options);

// `window` is the application's window, the parent the DSM and the source
// are given.
int RunList(const ScanOptions& options, HWND window);
int RunCapabilities(const ScanOptions& options, HWND window);
int RunScan(const ScanOptions& options, HWND window);

}  // namespace twainscan

#endif
