#ifndef SERVICES_WIN_SHELLFOLDERHELPERS_H
#define SERVICES_WIN_SHELLFOLDERHELPERS_H

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "services/win/MemoryChunks.h"
#include "services/win/Verify.h"

// Where the shell keeps its folders. Each function that returns a path
// returns a constant text in a process-wide holder, valid until the next
// call of the same function (GetPathByFolderID and GetPathByPIDL share
// their holder): callers copy it at once. Every failed step is reported
// with a check report and yields null.

// The largest path buffer that is tried.
const DWORD PRACTICAL_SIZE_LIMIT = 0x10000000;

namespace shell_folder_detail {

const DWORD FIRST_PIDL_PATH_SIZE = 2048;
const DWORD FIRST_TEMPORARY_PATH_SIZE = 512;
const LONG LEAST_SHELL_VERSION = 0x50000;  // 5.0

typedef MemoryChunk<MemoryPolicyMalloc, char> PathHolder;

// The shell library's version packed as major << 16 | minor; 0 when it
// does not say.
inline DWORD ShellVersion(HMODULE shell_library) {
    // Through void (*)(), the generic function pointer type, so that the
    // conversion of GetProcAddress's result is not taken for a mistake.
    DLLGETVERSIONPROC dll_get_version = reinterpret_cast<DLLGETVERSIONPROC>(
        reinterpret_cast<void (*)()>(::GetProcAddress(shell_library, "DllGetVersion")));
    if (dll_get_version == NULL) return 0;
    DLLVERSIONINFO version_info;
    ZeroMemory(&version_info, sizeof(version_info));
    version_info.cbSize = sizeof(version_info);
    if (FAILED(dll_get_version(&version_info))) return 0;
    // MAKELONG takes the low 16 bits of each.
    return MAKELONG(version_info.dwMinorVersion, version_info.dwMajorVersion);
}

}  // namespace shell_folder_detail

// True when the shell library reports version 5.0 or later. Asks afresh on
// every call.
inline bool IsShell5OrLater() {
    HMODULE shell_library = ::LoadLibraryA("Shell32.dll");
    if (shell_library == NULL) return false;
    const DWORD version = shell_folder_detail::ShellVersion(shell_library);
    ::FreeLibrary(shell_library);
    return static_cast<LONG>(version) >= shell_folder_detail::LEAST_SHELL_VERSION;
}

// The file-system path of a shell item-id list. Takes over `pidl`: it is
// given back to the shell's allocator on every return.
inline const char* GetPathByPIDL(LPITEMIDLIST pidl) {
    MemoryChunk<MemoryPolicyIMalloc, unsigned char> pidl_holder;
    if (!pidl_holder.AttachRaw(pidl)) return NULL;
    static shell_folder_detail::PathHolder path_holder;
    // The path fits when at least two bytes stay free behind its zero.
    for (DWORD holder_size = shell_folder_detail::FIRST_PIDL_PATH_SIZE;; holder_size *= 2) {
        // A check report shows the expression as it is written here.
        // clang-format off
        if (!VERIFY(path_holder.Create( holder_size ), CONTEXT_NONE)) return NULL;
        // clang-format on
        if (!VERIFY(::SHGetPathFromIDListA(pidl, path_holder), CONTEXT_NONE)) return NULL;
        path_holder[holder_size - 1] = 0;
        if (static_cast<DWORD>(::lstrlenA(path_holder)) + 2 < holder_size) return path_holder;
        if (!VERIFY(holder_size < PRACTICAL_SIZE_LIMIT, CONTEXT_NONE)) return NULL;
    }
}

// The path of a shell special folder (a CSIDL), in GetPathByPIDL's holder.
inline const char* GetPathByFolderID(int folder_id) {
    const HWND owner_window_handle = NULL;
    LPITEMIDLIST pidl = NULL;
    // A check report shows the expression as it is written here.
    // clang-format off
    if (!VERIFY(::SHGetSpecialFolderLocation( owner_window_handle, folder_id, &pidl ), CONTEXT_HRESULT))
        return NULL;
    // clang-format on
    return GetPathByPIDL(pidl);
}

// The temporary folder's path as the system gives it, ending in a
// backslash.
inline const char* PathToTemporaryRootFolder() {
    static shell_folder_detail::PathHolder path_holder;
    for (DWORD holder_size = shell_folder_detail::FIRST_TEMPORARY_PATH_SIZE;; holder_size *= 2) {
        // A check report shows the expression as it is written here.
        // clang-format off
        if (!VERIFY(path_holder.Create( holder_size ), CONTEXT_NONE)) return NULL;
        // clang-format on
        const DWORD tchar_required = ::GetTempPathA(holder_size, path_holder);
        // A check report shows the expression as it is written here.
        // clang-format off
        if (!VERIFY(( tchar_required !=0 ), CONTEXT_LAST_ERROR)) return NULL;
        // clang-format on
        if (tchar_required + 1 < holder_size) return path_holder;
        // Bounded like GetPathByPIDL, so that a system that keeps asking
        // for more cannot make the buffer grow without end.
        if (!VERIFY(holder_size < PRACTICAL_SIZE_LIMIT, CONTEXT_NONE)) return NULL;
    }
}

#endif
