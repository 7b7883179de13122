#include "ModulePath.h"

#include <string.h>

namespace iomanager {

bool ModulePath::ReadLibraryPath(HMODULE library) {
    memset(path, 0, sizeof(path));
    folder_length = 0;
    const DWORD length = ::GetModuleFileNameA(library, path, CAPACITY);
    if (length == 0) return false;
    if (length >= CAPACITY) {
        // The path was cut short: a folder taken from it would be wrong.
        path[CAPACITY - 1] = '\0';
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    return true;
}

bool ModulePath::FindFolder() {
    // Walk by characters of the ANSI code page, so that the trail byte of a
    // double-byte character is never taken for a backslash.
    const char* last_backslash = NULL;
    for (const char* p = path; *p != '\0'; ++p) {
        if (::IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0') {
            ++p;
        } else if (*p == '\\') {
            last_backslash = p;
        }
    }
    if (last_backslash == NULL) return false;
    folder_length = static_cast<DWORD>(last_backslash - path) + 1;
    return true;
}

bool ModulePath::SelectFile(const char* file_name) {
    const size_t room = CAPACITY - folder_length;  // characters left, zero included
    const size_t name_length = strlen(file_name);
    if (name_length < room) {
        memcpy(path + folder_length, file_name, name_length + 1);
        return true;
    }
    memcpy(path + folder_length, file_name, room - 1);
    path[CAPACITY - 1] = '\0';
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
}

}  // namespace iomanager
