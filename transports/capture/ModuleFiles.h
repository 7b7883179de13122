#ifndef TRANSPORTS_CAPTURE_MODULEFILES_H
#define TRANSPORTS_CAPTURE_MODULEFILES_H

// The files of the record and replay modules: their settings file and the
// files it names, all found beside the module itself, and the messages they
// send to the debugger console. C runtime and Win32 only.
#include <windows.h>

#include <stddef.h>

namespace capture {

// The module's own paths, taken from the module that holds this code.
class ModuleFiles {
public:
    // False when the module's own path is not available (last error set).
    bool Locate();

    // "<folder>\qorusb2.dll"
    const char* ModulePath() const { return module_path; }
    // The module's path with ".ini" for ".dll": "<folder>\qorusb2.ini".
    const char* SettingsPath() const { return settings_path; }
    bool HasSettings() const;

    // The value of `key` in `section` of the settings file into `out`
    // (MAX_PATH characters); false when it is missing or empty.
    bool Setting(const char* section, const char* key, char* out) const;
    // A number of the settings file, `fallback` when it is missing.
    unsigned long Number(const char* section, const char* key, unsigned long fallback) const;

    // `name` as a full path: kept when it is one already, otherwise taken
    // as a file in the module's folder. False when it does not fit.
    bool BesideModule(const char* name, char* out) const;
    // The module's path with `extension` for ".dll" into `out`.
    bool WithExtension(const char* extension, char* out) const;

private:
    char module_path[MAX_PATH];
    char settings_path[MAX_PATH];
};

// The whole of a file in a heap block (with a terminating zero beyond
// `*length`), or null with the last error set. Free it with free().
char* ReadWholeFile(const char* path, size_t* length);

// Creates (or empties) a file for writing; INVALID_HANDLE_VALUE on failure.
HANDLE CreateOutputFile(const char* path);
// Appends `length` characters in one write; the file holds them at once.
bool AppendText(HANDLE file, const char* text, size_t length);

// One formatted line on the debugger console, "<role>: <message>\n".
void DebugLine(const char* role, const char* format, ...);

}  // namespace capture

#endif
