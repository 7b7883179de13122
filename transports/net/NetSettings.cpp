#include "NetSettings.h"

#include <stdio.h>
#include <string.h>

namespace net {
namespace {

const unsigned long PORT_TEXT_SIZE = 16;
const unsigned long HIGHEST_PORT = 65535;

// The full path of the settings file beside this module; false with the
// error in *error.
bool SettingsPath(char (&path)[MAX_PATH], DWORD* error) {
    HMODULE module = NULL;
    if (!::GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&ReadNetSettings), &module)) {
        *error = ::GetLastError();
        return false;
    }
    const DWORD length = ::GetModuleFileNameA(module, path, MAX_PATH);
    if (length == 0) {
        *error = ::GetLastError();
        return false;
    }
    char* folder_end = strrchr(path, '\\');
    const size_t folder_length = folder_end != NULL ? folder_end + 1 - path : 0;
    // A cut module path (length == MAX_PATH) or a file name that does not
    // fit behind the folder could name another file.
    if (length >= MAX_PATH || folder_length + sizeof(SETTINGS_FILE_NAME) > MAX_PATH) {
        *error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    memcpy(path + folder_length, SETTINGS_FILE_NAME, sizeof(SETTINGS_FILE_NAME));
    return true;
}

// Decimal digits only, from 1 to HIGHEST_PORT.
bool ParsePort(const char* text, unsigned short* port) {
    if (*text == '\0') return false;
    unsigned long value = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return false;
        value = value * 10 + static_cast<unsigned long>(*text - '0');
        if (value > HIGHEST_PORT) return false;
    }
    if (value == 0) return false;
    *port = static_cast<unsigned short>(value);
    return true;
}

// The text of `key`, or `fallback` when the key is absent; false when it
// is empty or may have been cut to fit `size` characters with its zero.
bool ReadText(const char* path, const char* key, const char* fallback, char* text,
              unsigned long size) {
    const DWORD length =
        ::GetPrivateProfileStringA(SETTINGS_SECTION, key, fallback, text, size, path);
    return length != 0 && length < size - 1;
}

// An address in brackets, as URLs write IPv6 literals ("[fe80::1%3]"), is
// kept without them: the resolver takes the address alone.
void DropBrackets(char* host) {
    const size_t length = strlen(host);
    if (length < 2 || host[0] != '[' || host[length - 1] != ']') return;
    memmove(host, host + 1, length - 2);
    host[length - 2] = '\0';
}

// ERROR_SUCCESS when `path` is a file; else why not.
DWORD CheckIsFile(const char* path) {
    const DWORD attributes = ::GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
    // A folder of that name reads as a file without keys, which would
    // point the port at the defaults.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ERROR_DIRECTORY_NOT_SUPPORTED;
    return ERROR_SUCCESS;
}

}  // namespace

DWORD ReadNetSettings(NetSettings* settings) {
    char path[MAX_PATH];
    DWORD error = ERROR_SUCCESS;
    if (!SettingsPath(path, &error)) return error;
    // The profile calls read a missing file as one without keys: its
    // absence is told apart first.
    error = CheckIsFile(path);
    if (error != ERROR_SUCCESS) return error;

    // The defaults are read as texts, so that a key that is there but empty
    // reads as empty, not as the default.
    char default_port[PORT_TEXT_SIZE];
    snprintf(default_port, sizeof(default_port), "%u", static_cast<unsigned>(DEFAULT_PORT));
    char port_text[PORT_TEXT_SIZE];
    if (!ReadText(path, "Host", DEFAULT_HOST, settings->host, sizeof(settings->host)) ||
        !ReadText(path, "Port", default_port, port_text, sizeof(port_text)) ||
        !ParsePort(port_text, &settings->port))
        return ERROR_BAD_SETTINGS;
    DropBrackets(settings->host);
    if (settings->host[0] == '\0') return ERROR_BAD_SETTINGS;
    return ERROR_SUCCESS;
}

}  // namespace net
