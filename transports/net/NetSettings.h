#ifndef TRANSPORTS_NET_NETSETTINGS_H
#define TRANSPORTS_NET_NETSETTINGS_H

// Where the network scanner is: the settings file "qornw2_64.ini" in the
// folder of the module (README.md in this folder):
//
//   [Scanner]
//   Host=127.0.0.1   an IPv4 or IPv6 address (also in brackets, with a
//                    scope id where the system takes one: [fe80::1%3]),
//                    or a name that resolves to addresses of either
//   Port=50100       a TCP port from 1 to 65535
//
// The file must be there (a folder of its name is refused); a key it lacks
// takes the default above, so an empty file points at a scanner on this
// machine.

#include <windows.h>

namespace net {

const char SETTINGS_FILE_NAME[] = "qornw2_64.ini";
const char SETTINGS_SECTION[] = "Scanner";
const char DEFAULT_HOST[] = "127.0.0.1";
const unsigned short DEFAULT_PORT = 50100;

// The host text's buffer. A host takes at most HOST_SIZE - 2 characters:
// a text that fills the buffer to its last character may have been cut.
const unsigned long HOST_SIZE = 256;

// The last error of an Open whose settings file holds a value that is not
// usable (an empty or overlong host, "[]", a port that is no number from 1 to
// 65535).
const DWORD ERROR_BAD_SETTINGS = ERROR_BAD_CONFIGURATION;

struct NetSettings {
    char host[HOST_SIZE];
    unsigned short port;
};

// Reads the settings file beside the module that holds this code. 0 when
// `settings` is filled, else the error that explains why not: the file's
// own (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ...) when it is missing,
// ERROR_DIRECTORY_NOT_SUPPORTED when a folder has its name,
// ERROR_FILENAME_EXCED_RANGE when its path is too long, ERROR_BAD_SETTINGS
// for a value that is not usable.
DWORD ReadNetSettings(NetSettings* settings);

}  // namespace net

#endif
