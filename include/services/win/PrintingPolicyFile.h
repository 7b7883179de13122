#ifndef SERVICES_WIN_PRINTINGPOLICYFILE_H
#define SERVICES_WIN_PRINTINGPOLICYFILE_H

#include <windows.h>

#include "services/win/DistributiveNavigator.h"
#include "services/win/OdsLogger.h"
#include "services/win/Verify.h"

// The serialisation of appends to one log file by every writer on the
// machine's session, whatever process or module it lives in.
//
// Positioning at the end and writing are two calls, so two writers with
// handles of their own can position at the same end and overwrite each
// other's text. A named mutex, derived from the file's path alone, is held
// around the two calls: every writer of the same path, built from this
// header in any module, meets the same mutex.
//
// The wait is short and bounded, and paid once: a writer that holds the
// mutex and does not move on (stopped at a debugger's breakpoint in the
// middle of a line, say) costs every other writer one wait of
// APPEND_LOCK_TIMEOUT_MS, not one per text, so that logging never stalls
// the transactions it traces. After a time-out (or a failed wait) a writer
// takes the mutex for a text only when it can be had at once and otherwise
// writes the text without it; the first text that has it at once brings the
// bounded wait back. A text is never dropped. A mutex left abandoned by a
// writer that ended while holding it counts as acquired. When the mutex
// cannot be made at all, texts are written without it.
//
// While a holder is stuck, texts may collide: those of writers that gave up
// on the mutex, with each other, and with the stuck holder's own text,
// which it writes, when it moves on, at the end it found before it stopped,
// over whatever the others appended meanwhile; and, just after the holder
// has moved on, the text of a writer that has not yet found the mutex free
// with that of one that holds it again. That is the lesser harm: a few
// lines around a stop at a breakpoint may be overwritten, whereas waiting
// for the holder would delay every line of every other process, and with
// them the port calls and pauses of their transactions, for as long as the
// holder stays stopped.
namespace printing_policy_file {

// Ample for writers that move on: one holds the mutex for some tens of
// microseconds a text.
const DWORD APPEND_LOCK_TIMEOUT_MS = 250;

// "Local\" (objects of the logon session; "Global\" would need a privilege
// to create), a fixed stem, and 16 hexadecimal digits of the path's hash.
// Kernel object names admit no further backslash and no more than MAX_PATH
// characters, so the path itself cannot be used.
const size_t APPEND_LOCK_NAME_SIZE = 64;

// 64-bit FNV-1a of the path, with ASCII letters folded to lower case
// because file names are compared without regard to case.
inline unsigned long long PathHash(const char* path) {
    unsigned long long hash = 0xCBF29CE484222325ULL;
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(path); *at; ++at) {
        const unsigned char folded = (*at >= 'A' && *at <= 'Z') ? *at - 'A' + 'a' : *at;
        hash = (hash ^ folded) * 0x100000001B3ULL;
    }
    return hash;
}

// The mutex name of the log file at `path`, into `name`.
inline void MakeAppendLockName(const char* path, char (&name)[APPEND_LOCK_NAME_SIZE]) {
    static const char STEM[] = "Local\\LogFileAppend.";
    static const char HEX_DIGITS[] = "0123456789ABCDEF";
    ::lstrcpyA(name, STEM);
    char* digit = name + sizeof(STEM) - 1;
    const unsigned long long hash = PathHash(path);
    for (int shift = 60; shift >= 0; shift -= 4) *digit++ = HEX_DIGITS[(hash >> shift) & 0xF];
    *digit = 0;
}

// The append mutex of one writer, and whether its last wait for it ended
// without it. Threads that print through the same writer share that flag
// unguarded: a race on it costs at most one more wait, or one more text
// written without the mutex.
class AppendLock {
public:
    AppendLock() : mutex(NULL), given_up(false) {}
    ~AppendLock() {
        if (mutex != NULL) ::CloseHandle(mutex);
    }

    // Makes or opens the mutex of the log file at `path`.
    void Create(const char* path) {
        char name[APPEND_LOCK_NAME_SIZE];
        MakeAppendLockName(path, name);
        mutex = ::CreateMutexA(NULL, FALSE, name);
    }

    // True when the mutex is now held, to be given back with Release.
    bool Acquire() {
        if (mutex == NULL) return false;
        const DWORD waited = ::WaitForSingleObject(mutex, given_up ? 0 : APPEND_LOCK_TIMEOUT_MS);
        const bool acquired = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        given_up = !acquired;
        return acquired;
    }

    void Release() { ::ReleaseMutex(mutex); }

    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

private:
    HANDLE mutex;
    bool given_up;
};

// Holds the append mutex for one scope, when it can be had.
class AppendLockScope {
public:
    explicit AppendLockScope(AppendLock& lock) : lock(lock), held(lock.Acquire()) {}
    ~AppendLockScope() {
        if (held) lock.Release();
    }

    AppendLockScope(const AppendLockScope&) = delete;
    AppendLockScope& operator=(const AppendLockScope&) = delete;

private:
    AppendLock& lock;
    const bool held;
};

}  // namespace printing_policy_file

// Printing policy of Logger that appends texts to the log file "Log.txt"
// (DistributiveNavigator::PathToLogFile). The file is opened, or created,
// once by the constructor, kept open, and closed by the destructor; an
// existing file keeps its contents, and nothing here ever truncates it.
// Each text is written at the end the file has at that moment, in one
// WriteFile, bytes unchanged; the logger ends lines in CR LF. Others may
// read and write the file while it is held. Every failure is reported by a
// check on the debugger console; nothing is thrown. A policy whose file did
// not open stays so for its whole life.
class PrintingPolicyFile {
public:
    // Holds the path and its terminating zero. A longer path counts as a
    // file that cannot be opened (the report then says the file name is too
    // long).
    static const int PATH_BUFFER_SIZE = 2048;

    static const char* LineEnd() { return "\r\n"; }

    PrintingPolicyFile() : file_handle(NULL) {
        char path[PATH_BUFFER_SIZE];
        try {
            if (CopyLogFilePath(path))
                file_handle = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                                            FILE_FLAG_SEQUENTIAL_SCAN, NULL);
        } catch (...) {
            OdsLogger().PrintLine("DistributiveNavigator threw!");
        }
        if (VERIFY(IsValid(), CONTEXT_LAST_ERROR)) append_lock.Create(path);
    }

    ~PrintingPolicyFile() {
        if (VERIFY(IsValid(), "Invariant")) ::CloseHandle(file_handle);
    }

    // Appends `text` at the end of the file. True when all its bytes were
    // written; false after a failed check (what was written stays).
    bool Print(const char* text) {
        if (!VERIFY(IsValid(), "Invariant")) return false;
        printing_policy_file::AppendLockScope append_lock_scope(append_lock);
        const DWORD moved_file_pointer = ::SetFilePointer(file_handle, 0, NULL, FILE_END);
        if (!VERIFY((((DWORD)-1) != moved_file_pointer), CONTEXT_LAST_ERROR)) return false;
        const DWORD bytes_available = static_cast<DWORD>(::lstrlenA(text));
        DWORD bytes_written = 0;
        const BOOL file_written_ok =
            ::WriteFile(file_handle, text, bytes_available, &bytes_written, NULL);
        if (!VERIFY(file_written_ok, CONTEXT_LAST_ERROR)) return false;
        if (!VERIFY((bytes_written == bytes_available), CONTEXT_NONE)) return false;
        return true;
    }

    bool IsValid() const { return file_handle != NULL && file_handle != INVALID_HANDLE_VALUE; }

    PrintingPolicyFile(const PrintingPolicyFile&) = delete;
    PrintingPolicyFile& operator=(const PrintingPolicyFile&) = delete;

private:
    // Copies the log file's path into `path` at once: the navigator's text
    // lasts only until the next path request. False, with the last error
    // set for the constructor's report, when there is no path (the navigator
    // gives none only when memory is exhausted) or it does not fit.
    static bool CopyLogFilePath(char (&path)[PATH_BUFFER_SIZE]) {
        path[0] = 0;
        const char* log_file_path = DistributiveNavigator::PathToLogFile();
        if (log_file_path == NULL) {
            ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        if (::lstrlenA(log_file_path) >= PATH_BUFFER_SIZE) {
            ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        ::lstrcpyA(path, log_file_path);
        return true;
    }

    HANDLE file_handle;
    printing_policy_file::AppendLock append_lock;
};

#endif
