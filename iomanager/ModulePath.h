#ifndef IOMANAGER_MODULEPATH_H
#define IOMANAGER_MODULEPATH_H

#include <windows.h>

namespace iomanager {

// The full path of a transport module in this DLL's own folder, built in a
// MAX_PATH buffer: the folder comes from GetModuleFileNameA of the DLL, up to
// and including its last backslash, and each module name replaces whatever
// follows that backslash.
class ModulePath {
public:
    static const DWORD CAPACITY = MAX_PATH;

    // Reads this DLL's own path. False when GetModuleFileNameA failed or cut
    // the path short (the last error then tells which).
    bool ReadLibraryPath(HMODULE library);

    // Finds the folder part. False when the path holds no backslash.
    bool FindFolder();

    // Puts `file_name` behind the folder. False, with the last error
    // ERROR_FILENAME_EXCED_RANGE, when folder and name do not fit in
    // CAPACITY characters; the path then holds as much of the name as fits,
    // so that a trace shows what was meant, and must not be loaded.
    bool SelectFile(const char* file_name);

    const char* Text() const { return path; }

private:
    char path[CAPACITY];
    DWORD folder_length;
};

}  // namespace iomanager

#endif
