/*
 * Works out where the module lies on disk, derives the paths of its settings and other files from
 * that, and wraps the Win32 calls that read, create and append to files. Locate has to succeed
 * first: it fills the two path buffers that the other methods of ModuleFiles read. The free
 * functions below them need no such state.
 */
#include "ModuleFiles.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace capture {
namespace {

const char MODULE_EXTENSION[] = ".dll";
const size_t DEBUG_LINE_SIZE = 1024;

// A drive letter with a colon or a leading double backslash counts as full; "C:log.txt" therefore
// does too, and is kept as it is.
bool IsFullPath(const char* path) {
    return (path[0] != '\0' && path[1] == ':') || (path[0] == '\\' && path[1] == '\\');
}

// The copy of `first` followed by `second` into `out` (MAX_PATH).
bool JoinPath(const char* first, size_t first_length, const char* second, char* out) {
    const size_t second_length = strlen(second);
    // Leaves space for the terminating zero: 259 characters fit, 260 do not. On failure `out` is
    // untouched.
    if (first_length + second_length >= MAX_PATH) return false;
    memcpy(out, first, first_length);
    memcpy(out + first_length, second, second_length + 1);
    return true;
}

}  // namespace

bool ModuleFiles::Locate() {
    HMODULE self = NULL;
    // The address of a function in this module finds the module itself, not the program that
    // loaded it. The reference count is left alone, so there is no handle to free.
    if (!::GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&ReadWholeFile), &self))
        return false;
    const DWORD length = ::GetModuleFileNameA(self, module_path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short.
    if (length == 0 || length >= MAX_PATH) return false;
    return WithExtension(".ini", settings_path);
}

bool ModuleFiles::HasSettings() const {
    return ::GetFileAttributesA(settings_path) != INVALID_FILE_ATTRIBUTES;
}

bool ModuleFiles::Setting(const char* section, const char* key, char* out) const {
    return ::GetPrivateProfileStringA(section, key, "", out, MAX_PATH, settings_path) > 0;
}

unsigned long ModuleFiles::Number(const char* section, const char* key,
                                  unsigned long fallback) const {
    return ::GetPrivateProfileIntA(section, key, static_cast<INT>(fallback), settings_path);
}

bool ModuleFiles::BesideModule(const char* name, char* out) const {
    if (IsFullPath(name)) return JoinPath(name, strlen(name), "", out);
    const char* slash = strrchr(module_path, '\\');
    // The backslash stays in the folder part: "C:\io\port.dll" gives 6, for "C:\io\".
    const size_t folder_length = slash ? static_cast<size_t>(slash - module_path) + 1 : 0;
    return JoinPath(module_path, folder_length, name, out);
}

bool ModuleFiles::WithExtension(const char* extension, char* out) const {
    size_t stem_length = strlen(module_path);
    const size_t extension_length = strlen(MODULE_EXTENSION);
    // Case does not matter, so "port.DLL" becomes "port.ini". A module with another extension
    // keeps it and gets the new one added behind.
    if (stem_length > extension_length &&
        _stricmp(module_path + stem_length - extension_length, MODULE_EXTENSION) == 0)
        stem_length -= extension_length;
    return JoinPath(module_path, stem_length, extension, out);
}

char* ReadWholeFile(const char* path, size_t* length) {
    // Sharing for writing lets this open a file that CreateOutputFile still holds open.
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return NULL;
    LARGE_INTEGER size = {};
    char* text = NULL;
    DWORD got = 0;
    // Files of 4 GB or more are refused, and excluding the largest 32-bit size keeps the added
    // byte from wrapping the sum to 0. An empty file gives a block with just the zero.
    if (::GetFileSizeEx(file, &size) && size.HighPart == 0 && size.LowPart < 0xFFFFFFFFu)
        text = static_cast<char*>(malloc(size.LowPart + 1));
    if (text != NULL && ::ReadFile(file, text, size.LowPart, &got, NULL) && got == size.LowPart) {
        text[got] = '\0';
        *length = got;
    } else {
        free(text);
        text = NULL;
        if (::GetLastError() == ERROR_SUCCESS) ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    // Kept across CloseHandle, which may change the last error that the caller is to see.
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(error);
    return text;
}

// Shared for reading only, so a second call for the same path fails while the first handle is
// open.
HANDLE CreateOutputFile(const char* path) {
    // Readers may look at the file while it grows.
    return ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, NULL);
}

bool AppendText(HANDLE file, const char* text, size_t length) {
    DWORD written = 0;
    // A partial write counts as failure, though its bytes may be in the file.
    return ::WriteFile(file, text, static_cast<DWORD>(length), &written, NULL) && written == length;
}

void DebugLine(const char* role, const char* format, ...) {
    char line[DEBUG_LINE_SIZE];
    int length = snprintf(line, sizeof(line), "%s: ", role);
    va_list arguments;
    va_start(arguments, format);
    // The extra 1 held back leaves a place for the line feed: the longest text is 1022 characters,
    // then the line feed at 1022 and the zero at 1023. Longer messages are cut.
    vsnprintf(line + length, sizeof(line) - length - 1, format, arguments);
    va_end(arguments);
    length = static_cast<int>(strlen(line));
    line[length] = '\n';
    line[length + 1] = '\0';
    ::OutputDebugStringA(line);
}

}  // namespace capture
