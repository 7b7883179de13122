#ifndef TESTS_SUPPORT_QUILLORNFOLDER_H
#define TESTS_SUPPORT_QUILLORNFOLDER_H

#include <windows.h>
#include <shlobj.h>

#include <stdexcept>
#include <string>

#include "Texts.h"

namespace testing_support {

// Whole files as bytes, for tests that drive the real settings and log
// files. A file that cannot be read reads as empty; the log file is read
// while a logger may hold it open for reading and writing.
inline bool FileExists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::string ReadFileBytes(const std::string& path) {
    const HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                      OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, NULL) && got != 0)
        bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + path);
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    ::CloseHandle(file);
    if (!ok || written != bytes.size()) throw std::runtime_error("cannot write " + path);
}

// The per-user folder "Quillorn" of the test prefix (under the local
// application-data folder) with its files "Debug.ini" and "Log.txt". A test
// sets it up present and without either file, or missing altogether; the
// destructor puts back what was there before. Test programs that use it take
// the ctest lock "quillorn".
class QuillornFolder {
public:
    enum State { EMPTY, MISSING };

    explicit QuillornFolder(State state = EMPTY)
        : folder_existed(FileExists(FolderPath())),
          had_settings(FileExists(SettingsPath())),
          had_log(FileExists(LogPath())),
          saved_settings(ReadFileBytes(SettingsPath())),
          saved_log(ReadFileBytes(LogPath())) {
        RemoveFiles();
        if (state == EMPTY)
            ::CreateDirectoryA(FolderPath().c_str(), NULL);
        else if (!::RemoveDirectoryA(FolderPath().c_str()) && FileExists(FolderPath()))
            throw std::runtime_error("cannot remove " + FolderPath());
    }

    ~QuillornFolder() {
        RemoveFiles();
        if (!folder_existed) {
            ::RemoveDirectoryA(FolderPath().c_str());
            return;
        }
        ::CreateDirectoryA(FolderPath().c_str(), NULL);
        if (had_settings) WriteFileBytes(SettingsPath(), saved_settings);
        if (had_log) WriteFileBytes(LogPath(), saved_log);
    }

    QuillornFolder(const QuillornFolder&) = delete;
    QuillornFolder& operator=(const QuillornFolder&) = delete;

    static std::string FolderPath() {
        char root[MAX_PATH] = {};
        ::SHGetSpecialFolderPathA(NULL, root, CSIDL_LOCAL_APPDATA, FALSE);
        return std::string(root) + "\\Quillorn";
    }
    static std::string SettingsPath() { return FolderPath() + "\\Debug.ini"; }
    static std::string LogPath() { return FolderPath() + "\\Log.txt"; }

    void WriteSettings(const std::string& text) const { WriteFileBytes(SettingsPath(), text); }
    void WriteLog(const std::string& bytes) const { WriteFileBytes(LogPath(), bytes); }
    std::string Log() const { return ReadFileBytes(LogPath()); }
    bool LogExists() const { return FileExists(LogPath()); }

private:
    static void RemoveFiles() {
        ::DeleteFileA(SettingsPath().c_str());
        ::DeleteFileA(LogPath().c_str());
    }

    const bool folder_existed;
    const bool had_settings;
    const bool had_log;
    const std::string saved_settings;
    const std::string saved_log;
};

// The module logger's announcement of how it logs, as the six debugger
// strings it is made of; `level_text` is " logs to file" or the like.
inline Texts Announcement(const std::string& level_text) {
    return {
        "Module ", "IOManager", level_text, ". For settings see: ", QuillornFolder::SettingsPath(),
        "\n"};
}

}  // namespace testing_support

#endif
