#ifndef TESTS_SUPPORT_PEDIRECTORIES_H
#define TESTS_SUPPORT_PEDIRECTORIES_H

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

// What a loaded module's PE headers say it links with and offers, read from
// its import and export directories in memory.

// The names of the DLLs the module imports from, as its import descriptors
// spell them ("KERNEL32.dll"), in their order.
std::vector<std::string> ImportedModuleNames(HMODULE module);

// The names the module exports, in the order of its export name table.
std::vector<std::string> ExportedNames(HMODULE module);

}  // namespace testing_support

#endif
