#ifndef TRANSPORTS_CAPTURE_MODULEFILES_H
#define TRANSPORTS_CAPTURE_MODULEFILES_H

// The files of the record and replay modules: their settings file and the
// files it names, all found beside the module itself, and the messages they
// send to the debugger console. C runtime and Win32 only.
#include <windows.h>

#include <stddef.h>

namespace capture {

// Room for a path made of the module's folder and a settings value: more
// than any path the system takes, so that a message can name in full a
// path that does not fit.
const size_t PATH_TEXT_SIZE = 2 * MAX_PATH;

// How a path of the settings file came out.
enum PathSetting {
    PATH_GIVEN,    // the key's value, or the fallback, as a full path that fits
    PATH_MISSING,  // no value and no fallback
    PATH_REFUSED   // a value or a path that does not fit, told on the console
};

// The module's own paths, taken from the module that holds this code.
class ModuleFiles {
public:
    // False when the module's own path is not available (last error set).
    bool Locate();

    // The module itself.
    HMODULE Module() const { return self; }
    // "<folder>\qorusb2.dll"
    const char* ModulePath() const { return module_path; }
    // The module's path with ".ini" for ".dll": "<folder>\qorusb2.ini".
    const char* SettingsPath() const { return settings_path; }
    bool HasSettings() const;

    // The value of `key` in `section` of the settings file into `out`
    // (MAX_PATH characters); false when it is missing or empty, and after
    // a message by `role` naming the key and the value when the value
    // fills `out` (it may have been cut).
    bool Setting(const char* role, const char* section, const char* key, char* out) const;
    // A number of the settings file, `fallback` when it is missing.
    unsigned long Number(const char* section, const char* key, unsigned long fallback) const;

    // The file that `key` names, as a full path beside the module, into
    // `out` (PATH_TEXT_SIZE); `fallback` (a full path, or null for none)
    // when the key is missing. A value or path that does not fit is
    // refused after a message by `role` naming the key and the value, or
    // the path tried.
    PathSetting SettingPath(const char* role, const char* section, const char* key,
                            const char* fallback, char* out) const;

    // `name` as a full path into `out` (PATH_TEXT_SIZE): kept when it is
    // one already, otherwise taken as a file in the module's folder.
    void BesideModule(const char* name, char* out) const;
    // The module's path with `extension` for ".dll" into `out`
    // (PATH_TEXT_SIZE).
    void WithExtension(const char* extension, char* out) const;

private:
    HMODULE self;
    char module_path[MAX_PATH];
    char settings_path[PATH_TEXT_SIZE];
};

// True when a path fits the system's MAX_PATH.
bool FitsPath(const char* path);

// True when both paths name one existing file, however each is spelt.
bool SameFile(const char* first, const char* second);

// The whole of a file in a heap block (with a terminating zero beyond
// `*length`), or null with the last error set (ERROR_FILE_TOO_LARGE for a
// file of 4 GB or more). Free it with free().
char* ReadWholeFile(const char* path, size_t* length);

// Creates (or empties) a file for writing; INVALID_HANDLE_VALUE on failure.
HANDLE CreateOutputFile(const char* path);
// Appends `length` characters at the end of the file, in one write when
// the disk takes them. False with the system's error when not all of them
// went in: the file is then cut back to its length before (when the system
// allows), so that it never holds a part of the text.
bool AppendText(HANDLE file, const char* text, size_t length);

// One formatted line on the debugger console, "<role>: <message>\n".
void DebugLine(const char* role, const char* format, ...);

}  // namespace capture

#endif
