/*
 * Sends each formatted line to the debugger console and, once Create has made the file, also to
 * that file.
 */
#include "ReplayReport.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "ModuleFiles.h"

namespace replay {

ReplayReport::~ReplayReport() {
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

bool ReplayReport::Create(const char* path) {
    file = capture::CreateOutputFile(path);
    return file != INVALID_HANDLE_VALUE;
}

// Leaves the last error as it was: the replayed call sets its own.
void ReplayReport::Line(const char* format, ...) {
    const DWORD error = ::GetLastError();
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    // The size less one keeps room for the newline that replaces the closing zero: a text of 1500
    // characters is cut to 1022 before it.
    vsnprintf(line, sizeof(line) - 1, format, arguments);
    va_end(arguments);
    capture::DebugLine("Replay", "%s", line);
    const size_t length = strlen(line);
    line[length] = '\n';
    if (file != INVALID_HANDLE_VALUE) capture::AppendText(file, line, length + 1);
    ::SetLastError(error);
}

}  // namespace replay
