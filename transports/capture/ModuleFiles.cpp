#include "ModuleFiles.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace capture {
namespace {

const char MODULE_EXTENSION[] = ".dll";
const size_t DEBUG_LINE_SIZE = 1024;

bool IsFullPath(const char* path) {
    return (path[0] != '\0' && path[1] == ':') || (path[0] == '\\' && path[1] == '\\');
}

// The copy of `first` followed by `second` into `out` (PATH_TEXT_SIZE),
// cut should it not fit there.
void JoinPath(const char* first, size_t first_length, const char* second, char* out) {
    snprintf(out, PATH_TEXT_SIZE, "%.*s%s", static_cast<int>(first_length), first, second);
}

// A write of the system takes a DWORD count: longer texts go in parts.
const DWORD MOST_IN_ONE_WRITE = 0x40000000;

// A handle that reads no data, for the file's identity.
HANDLE OpenForIdentity(const char* path) {
    return ::CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
}

bool Identify(const char* path, BY_HANDLE_FILE_INFORMATION* identity) {
    HANDLE file = OpenForIdentity(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = ::GetFileInformationByHandle(file, identity) != FALSE;
    ::CloseHandle(file);
    return known;
}

}  // namespace

bool ModuleFiles::Locate() {
    self = NULL;
    if (!::GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&ReadWholeFile), &self))
        return false;
    const DWORD length = ::GetModuleFileNameA(self, module_path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    WithExtension(".ini", settings_path);
    return FitsPath(settings_path);
}

bool ModuleFiles::HasSettings() const {
    return ::GetFileAttributesA(settings_path) != INVALID_FILE_ATTRIBUTES;
}

bool ModuleFiles::Setting(const char* role, const char* section, const char* key, char* out) const {
    const DWORD length = ::GetPrivateProfileStringA(section, key, "", out, MAX_PATH, settings_path);
    if (length + 1 < MAX_PATH) return length > 0;
    DebugLine(role, "'%s': [%s] %s is too long (%lu characters or more): '%s...'", settings_path,
              section, key, length, out);
    return false;
}

unsigned long ModuleFiles::Number(const char* section, const char* key,
                                  unsigned long fallback) const {
    return ::GetPrivateProfileIntA(section, key, static_cast<INT>(fallback), settings_path);
}

PathSetting ModuleFiles::SettingPath(const char* role, const char* section, const char* key,
                                     const char* fallback, char* out) const {
    char value[MAX_PATH];
    if (Setting(role, section, key, value))
        BesideModule(value, out);
    else if (value[0] != '\0')
        return PATH_REFUSED;  // too long, and said so
    else if (fallback != NULL)
        JoinPath(fallback, strlen(fallback), "", out);
    else
        return PATH_MISSING;
    if (FitsPath(out)) return PATH_GIVEN;
    DebugLine(role, "the path '%s' of [%s] %s in '%s' is too long (%u characters, at most %u)", out,
              section, key, settings_path, static_cast<unsigned>(strlen(out)),
              static_cast<unsigned>(MAX_PATH - 1));
    return PATH_REFUSED;
}

void ModuleFiles::BesideModule(const char* name, char* out) const {
    if (IsFullPath(name)) {
        JoinPath(name, strlen(name), "", out);
        return;
    }
    const char* slash = strrchr(module_path, '\\');
    const size_t folder_length = slash ? static_cast<size_t>(slash - module_path) + 1 : 0;
    JoinPath(module_path, folder_length, name, out);
}

void ModuleFiles::WithExtension(const char* extension, char* out) const {
    size_t stem_length = strlen(module_path);
    const size_t extension_length = strlen(MODULE_EXTENSION);
    if (stem_length > extension_length &&
        _stricmp(module_path + stem_length - extension_length, MODULE_EXTENSION) == 0)
        stem_length -= extension_length;
    JoinPath(module_path, stem_length, extension, out);
}

bool FitsPath(const char* path) { return strlen(path) < MAX_PATH; }

bool SameFile(const char* first, const char* second) {
    BY_HANDLE_FILE_INFORMATION one = {}, other = {};
    return Identify(first, &one) && Identify(second, &other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

char* ReadWholeFile(const char* path, size_t* length) {
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return NULL;
    LARGE_INTEGER size = {};
    char* text = NULL;
    DWORD got = 0;
    ::SetLastError(ERROR_SUCCESS);
    if (::GetFileSizeEx(file, &size)) {
        if (size.HighPart != 0 || size.LowPart == 0xFFFFFFFFu)
            ::SetLastError(ERROR_FILE_TOO_LARGE);
        else
            text = static_cast<char*>(malloc(size.LowPart + 1));
    }
    if (text != NULL && ::ReadFile(file, text, size.LowPart, &got, NULL) && got == size.LowPart) {
        text[got] = '\0';
        *length = got;
    } else {
        free(text);
        text = NULL;
        if (::GetLastError() == ERROR_SUCCESS) ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(error);
    return text;
}

HANDLE CreateOutputFile(const char* path) {
    // Readers may look at the file while it grows.
    return ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, NULL);
}

bool AppendText(HANDLE file, const char* text, size_t length) {
    LARGE_INTEGER start = {}, here = {};
    if (!::SetFilePointerEx(file, here, &start, FILE_CURRENT)) return false;
    size_t put = 0;
    while (put < length) {
        const size_t left = length - put;
        DWORD written = 0;
        if (!::WriteFile(file, text + put,
                         left < MOST_IN_ONE_WRITE ? static_cast<DWORD>(left) : MOST_IN_ONE_WRITE,
                         &written, NULL))
            break;
        if (written == 0) {
            // A write that takes nothing and names no cause: the disk is full.
            ::SetLastError(ERROR_DISK_FULL);
            break;
        }
        put += written;
    }
    if (put == length) return true;
    const DWORD error = ::GetLastError();
    if (::SetFilePointerEx(file, start, NULL, FILE_BEGIN)) ::SetEndOfFile(file);
    ::SetLastError(error);
    return false;
}

void DebugLine(const char* role, const char* format, ...) {
    char line[DEBUG_LINE_SIZE];
    int length = snprintf(line, sizeof(line), "%s: ", role);
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line + length, sizeof(line) - length - 1, format, arguments);
    va_end(arguments);
    length = static_cast<int>(strlen(line));
    line[length] = '\n';
    line[length + 1] = '\0';
    ::OutputDebugStringA(line);
}

}  // namespace capture
