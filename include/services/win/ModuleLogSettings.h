#ifndef SERVICES_WIN_MODULELOGSETTINGS_H
#define SERVICES_WIN_MODULELOGSETTINGS_H

#include <windows.h>

#include "services/win/DistributiveNavigator.h"

// The per-user settings file "Debug.ini" (DistributiveNavigator::
// PathToSettingsFile), read only through GetPrivateProfileIntA:
//
//   [Modules]
//   IOManager=2      logging level of a module: 0 (or no key) does not log,
//                    1 logs to the debugger console, 2 to the debugger
//                    console and the log file
//   [Format]         one set of line prefix switches for all modules;
//   ShowTime=1       0, no key or text (read as 0) is off, any other number is on
//   ShowModule=1
//   ShowThread=1

// The default with which a key is read first, to tell a missing key from
// one that is there. A key that holds this very value is read a second time
// with the default 0, so it still counts as present.
const int INI_ABSENT_SENTINEL = 6844;

namespace module_log_settings {

// The limit given to IsBadStringPtrA for a section name or a key.
const UINT_PTR SETTINGS_NAME_LIMIT = 260;

// Sets *value to the integer of `key` in `section` of the settings file at
// `settings_path`, or to 0 when the key is absent. Without a usable path,
// section or key everything reads as absent; a receiver that cannot be
// written is left alone.
inline void ReadSettingsValue(const char* settings_path, const char* section, const char* key,
                              int* value) {
    if (::IsBadWritePtr(value, sizeof(*value))) return;
    *value = 0;
    if (settings_path == NULL || *settings_path == 0) return;
    if (::IsBadStringPtrA(section, SETTINGS_NAME_LIMIT) ||
        ::IsBadStringPtrA(key, SETTINGS_NAME_LIMIT))
        return;
    const UINT first = ::GetPrivateProfileIntA(section, key, INI_ABSENT_SENTINEL, settings_path);
    if (first != static_cast<UINT>(INI_ABSENT_SENTINEL)) {
        *value = static_cast<int>(first);
        return;
    }
    if (::GetPrivateProfileIntA(section, key, 0, settings_path) != 0) *value = INI_ABSENT_SENTINEL;
}

inline bool ReadFormatSwitch(const char* settings_path, const char* key) {
    int value = 0;
    ReadSettingsValue(settings_path, "Format", key, &value);
    return value != 0;
}

// Levels 0 and 2 are as the settings file describes them. Any other value
// (3, 6844, a negative number, ...) is taken as level 1, the debugger
// console alone, and announced as such, so that the announcement always
// tells what the module then does.
inline bool LevelLogsToFile(int level) { return level == 2; }
inline bool LevelLogsToDebugConsole(int level) { return level != 0; }

inline const char* LevelText(int level) {
    if (level == 0) return " does not log";
    if (LevelLogsToFile(level)) return " logs to file";
    return " logs to debug console";
}

// A copy of the settings path of its own, allocated with exactly the path's
// length and its terminating zero, that lasts as long as the reading needs
// it (the navigator's text lasts only until its next path request) and is
// freed when the reading ends, by an exception too. Null when there is no
// path.
class SettingsPathCopy {
public:
    SettingsPathCopy() : text(Copy(DistributiveNavigator::PathToSettingsFile())) {}
    ~SettingsPathCopy() { delete[] text; }
    SettingsPathCopy(const SettingsPathCopy&) = delete;
    SettingsPathCopy& operator=(const SettingsPathCopy&) = delete;

    const char* Text() const { return text; }

private:
    static char* Copy(const char* settings_path) {
        if (settings_path == NULL) return NULL;
        char* copy = new char[::lstrlenA(settings_path) + 1];
        ::lstrcpyA(copy, settings_path);
        return copy;
    }

    char* const text;
};

// "Module <name><level text>. For settings see: <path>\n", in six pieces.
inline void AnnounceLevel(const char* module_name, int level, const char* settings_path) {
    ::OutputDebugStringA("Module ");
    ::OutputDebugStringA(module_name);
    ::OutputDebugStringA(LevelText(level));
    ::OutputDebugStringA(". For settings see: ");
    ::OutputDebugStringA(settings_path != NULL ? settings_path : "");
    ::OutputDebugStringA("\n");
}

inline void AnnounceException(const char* module_name) {
    ::OutputDebugStringA("Module ");
    ::OutputDebugStringA(module_name);
    ::OutputDebugStringA(": exception thrown during initialization");
    ::OutputDebugStringA("\n");
}

}  // namespace module_log_settings

// Reads the logging level of `module_name` and the prefix switches from the
// settings file, announces on the debugger console how the module logs and
// where its settings file is, and sets the five switches. True when it ran
// to its end. When an exception ends it, that is announced instead, false
// is returned, and the switches not set by then keep their values.
inline bool ReadModuleLogSettings(const char* module_name, bool* to_policy, bool* to_debug_console,
                                  bool* show_time, bool* show_module, bool* show_thread) {
    using namespace module_log_settings;
    try {
        const SettingsPathCopy settings_path;
        int level = 0;
        ReadSettingsValue(settings_path.Text(), "Modules", module_name, &level);
        AnnounceLevel(module_name, level, settings_path.Text());
        *to_policy = LevelLogsToFile(level);
        *to_debug_console = LevelLogsToDebugConsole(level);
        *show_time = ReadFormatSwitch(settings_path.Text(), "ShowTime");
        *show_module = ReadFormatSwitch(settings_path.Text(), "ShowModule");
        *show_thread = ReadFormatSwitch(settings_path.Text(), "ShowThread");
        return true;
    } catch (...) {
        AnnounceException(module_name);
        return false;
    }
}

#endif
