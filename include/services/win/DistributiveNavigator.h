#ifndef SERVICES_WIN_DISTRIBUTIVENAVIGATOR_H
#define SERVICES_WIN_DISTRIBUTIVENAVIGATOR_H

#include <windows.h>
#include <shlobj.h>

#include "services/win/MemoryChunks.h"
#include "services/win/ShellFolderHelpers.h"

// Where the per-user settings and log files lie: the folder "Quillorn"
// under the user's local application-data folder, or under the temporary
// folder with a shell older than 5.0. A class of static functions only.
// Both paths live in one process-wide holder: a call of either ends the
// text that the other returned, so callers copy it at once. Null only when
// memory for the result is exhausted; nothing is created or tested on disk.
class DistributiveNavigator {
public:
    static const char* PathToSettingsFile() { return PathToProductFile("Debug.ini"); }
    static const char* PathToLogFile() { return PathToProductFile("Log.txt"); }

    DistributiveNavigator() = delete;

private:
    enum { FOLDER_NAME_SIZE = 256, FILE_NAME_SIZE = 64 };

    static MemoryChunk<MemoryPolicyMalloc, char>& FilePathHolder() {
        static MemoryChunk<MemoryPolicyMalloc, char> file_path_holder;
        return file_path_holder;
    }

    static const char* RootFolder() {
        return IsShell5OrLater() ? GetPathByFolderID(CSIDL_LOCAL_APPDATA)
                                 : PathToTemporaryRootFolder();
    }

    // Root, backslash, "Quillorn", backslash, file name. The root is used
    // as it stands (the temporary folder's path already ends in a
    // backslash); without a root the path starts at the top of the drive.
    static const char* PathToProductFile(const char* file) {
        char folder_name[FOLDER_NAME_SIZE];
        char file_name[FILE_NAME_SIZE];
        ::lstrcpyA(folder_name, "Quillorn");
        ::lstrcpyA(file_name, file);
        const char* root = RootFolder();
        const int root_length = root != NULL ? ::lstrlenA(root) : 1;
        const int folder_length = ::lstrlenA(folder_name);
        MemoryChunk<MemoryPolicyMalloc, char>& file_path_holder = FilePathHolder();
        if (!file_path_holder.Create(root_length + folder_length + ::lstrlenA(file_name) + 3))
            return NULL;
        char* end = file_path_holder;
        if (root != NULL) {
            ::lstrcpyA(end, root);
            end += root_length;
        }
        *end++ = '\\';
        ::lstrcpyA(end, folder_name);
        end += folder_length;
        *end++ = '\\';
        ::lstrcpyA(end, file_name);
        return file_path_holder;
    }
};

#endif
