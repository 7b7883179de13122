#ifndef TESTS_SHELL_SHELLFAKES_H
#define TESTS_SHELL_SHELLFAKES_H

#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "ImportPatch.h"

// Stand-ins for the system calls of the support library's memory chunks and
// shell folder helpers. The library is compiled into this test program, so
// each fake replaces the call in the program's own import table for the
// life of its patch object. Fakes record what they are asked into fixed
// buffers (nothing allocates while they run), and the tests read the
// records once the patch is gone.
namespace shell_fakes {

// Fixed-size text that can be appended to without allocating.
class Journal {
public:
    void Clear() {
        length = 0;
        text[0] = 0;
    }
    void Add(const char* entry);
    std::string Text() const { return text; }

private:
    char text[512] = {};
    size_t length = 0;
};

// Item-id lists that the fake shell hands out; the journals name them.
extern unsigned char PIDL_A[8];
extern unsigned char PIDL_B[8];

// The shell's task allocator, as SHGetMalloc hands it out: journals each
// Free ("Free A", "Free B", "Free ?" for other blocks, "Free null") and each
// Release, in order, as "Free A, Release".
class FakeShellAllocator : public IMalloc {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    void* STDMETHODCALLTYPE Alloc(SIZE_T) override { return nullptr; }
    void* STDMETHODCALLTYPE Realloc(void*, SIZE_T) override { return nullptr; }
    void STDMETHODCALLTYPE Free(void* block) override;
    SIZE_T STDMETHODCALLTYPE GetSize(void*) override { return 0; }
    int STDMETHODCALLTYPE DidAlloc(void*) override { return -1; }
    void STDMETHODCALLTYPE HeapMinimize() override {}

    Journal journal;
};

// SHGetMalloc hands out the fake allocator. With a failing `status` it
// still writes the allocator's address and returns the status, so that code
// which used it after all would show in the journal.
class ShellAllocatorPatch {
public:
    explicit ShellAllocatorPatch(HRESULT status = S_OK);
    std::string Journal() const;
    const IMalloc* Allocator() const;

private:
    testing_support::ImportPatch patch;
};

// The C heap, watched: malloc of `failing_size` bytes fails (0: none
// fails); with `journal` on, each malloc and free is journaled with the size
// or the block's number in order of allocation ("malloc 16 #1, free #1").
class HeapPatch {
public:
    explicit HeapPatch(size_t failing_size = 0, bool journal = false);
    std::string Journal() const;
    // The journal's name of a block ("#2"), "?" for one it did not see.
    std::string NameOf(const void* block) const;

private:
    testing_support::ImportPatch malloc_patch;
    testing_support::ImportPatch free_patch;
};

// Sizes seen by a fake, in order; at most 64.
struct SizeRecord {
    size_t sizes[64];
    size_t count = 0;
    void Add(size_t size);
};

// A patched call that is handed a buffer, and records the size of each.
class BufferCallPatch {
public:
    std::vector<size_t> BufferSizes() const;

protected:
    BufferCallPatch(const char* dll, const char* function, const void* fake, SizeRecord* record);

private:
    testing_support::ImportPatch patch;
    const SizeRecord* record;
};

// SHGetPathFromIDListA: fails when `result` is FALSE; otherwise writes a
// path of `path_length` characters ("C:\" and then letters) with its zero,
// or, when that does not fit the buffer's real size, fills the whole buffer
// with the path's first characters and no zero. PATH_NEVER_FITS fills every
// buffer. Records the size of each buffer it is given (its heap size) and
// the item-id list.
const size_t PATH_NEVER_FITS = ~static_cast<size_t>(0);

struct PathFromListScript {
    BOOL result = TRUE;
    size_t path_length = 16;
};

class PathFromListPatch : public BufferCallPatch {
public:
    explicit PathFromListPatch(const PathFromListScript& script);
    const void* LastList() const;
};

// The path that the fake SHGetPathFromIDListA writes for `length`.
std::string FakePath(size_t length);

// lstrlenA of heap blocks only, watched: counts the blocks it is asked about
// that hold no zero within their size (so that it would read beyond them).
class HeapStringLengthPatch {
public:
    HeapStringLengthPatch();
    int UnterminatedBlocks() const;

private:
    testing_support::ImportPatch patch;
};

// GetTempPathA: with `error` set, fails with that last error; with
// `keeps_asking`, always asks for one character more than it is given;
// otherwise plays a temporary path of `path_length` characters (ending in a
// backslash) by the documented rules. Records the size passed with each
// call and whether each buffer really has that size.
struct TempPathScript {
    DWORD error = 0;
    bool keeps_asking = false;
    DWORD path_length = 20;
};

class TempPathPatch : public BufferCallPatch {
public:
    explicit TempPathPatch(const TempPathScript& script);
    bool BuffersMatchTheirSizes() const;
};

std::string FakeTempPath(DWORD length);

// SHGetSpecialFolderLocation: returns `status`, and on success hands out
// PIDL_A. Records the owner window and folder asked for.
class FolderLocationPatch {
public:
    explicit FolderLocationPatch(HRESULT status);
    HWND LastOwner() const;
    int LastFolder() const;
    int Calls() const;

private:
    testing_support::ImportPatch patch;
};

// The shell library's version probe: LoadLibraryA, GetProcAddress and
// FreeLibrary of a fake module whose DllGetVersion reports the scripted
// version and status (or that has no DllGetVersion).
struct ShellLibraryScript {
    bool loads = true;
    bool has_version_export = true;
    HRESULT status = S_OK;
    DWORD major = 6;
    DWORD minor = 0;
};

class ShellLibraryPatch {
public:
    explicit ShellLibraryPatch(const ShellLibraryScript& script);
    // "LoadLibraryA Shell32.dll, GetProcAddress DllGetVersion,
    // DllGetVersion size 20 zeroed, FreeLibrary fake" and so on.
    std::string Journal() const;

private:
    testing_support::ImportPatch load_patch;
    testing_support::ImportPatch lookup_patch;
    testing_support::ImportPatch free_patch;
};

}  // namespace shell_fakes

#endif
