/*
 * Plays the system calls that the folder helpers and memory chunks make, and records how they were
 * called. A patch object's constructor puts a fake into the program's import table, saves the real
 * function where the fake passes calls on, and resets the state the fake works from. That state is
 * global, because the fakes are plain functions with no object to reach, so two live patches of
 * the same kind would share it. The records go into fixed arrays, which keeps the fakes from
 * calling the very heap they may be watching.
 */
#include "ShellFakes.h"

#include <malloc.h>
#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

namespace shell_fakes {

// Only the addresses matter: nothing here reads the bytes, and PidlName tells the lists apart by
// pointer.
unsigned char PIDL_A[8];
unsigned char PIDL_B[8];

namespace {

// With NULL the system returns the module of the running executable, whose import table the
// patches change.
HMODULE ThisProgram() { return ::GetModuleHandleA(NULL); }

// SizeRecord::Add checks against this limit, so it must not exceed the 64 entries of
// SizeRecord::sizes.
const size_t MAX_RECORDS = 64;

const char* PidlName(const void* block) {
    if (block == nullptr) return "null";
    if (block == PIDL_A) return "A";
    if (block == PIDL_B) return "B";
    return "?";
}

// --- the shell allocator -------------------------------------------------

FakeShellAllocator shell_allocator;
HRESULT shell_allocator_status = S_OK;

HRESULT WINAPI FakeSHGetMalloc(IMalloc** allocator) {
    *allocator = &shell_allocator;
    return shell_allocator_status;
}

// --- the C heap ----------------------------------------------------------

struct HeapState {
    void*(__cdecl* real_malloc)(size_t) = nullptr;
    void(__cdecl* real_free)(void*) = nullptr;
    size_t failing_size = 0;
    bool journal_on = false;
    // Entries from block_count on are stale or unset, so a reset of the count is enough to forget
    // them.
    void* blocks[MAX_RECORDS];
    size_t block_count = 0;
    Journal journal;

    // "#n" for the n-th block allocated while journaling, "?" for others.
    void NameBlock(const void* block, char* name, size_t size) const {
        // Searches from the oldest entry and does not drop freed blocks, so a freed block keeps
        // its name. An address that malloc hands out again is found under its earlier number.
        for (size_t i = 0; i < block_count; ++i)
            if (blocks[i] == block) {
                snprintf(name, size, "#%u", static_cast<unsigned>(i + 1));
                return;
            }
        snprintf(name, size, "%s", block == nullptr ? "null" : "?");
    }
} heap;

void* __cdecl FakeMalloc(size_t size) {
    // A failing request does not reach the real heap. The match is on the exact size, so larger
    // and smaller requests still succeed.
    void* block = size == heap.failing_size ? nullptr : heap.real_malloc(size);
    if (heap.journal_on) {
        // Past 64 blocks the caller still gets its memory, but the block goes unrecorded and is
        // named "?".
        if (block != nullptr && heap.block_count < MAX_RECORDS)
            heap.blocks[heap.block_count++] = block;
        char entry[64];
        char name[16];
        heap.NameBlock(block, name, sizeof(name));
        snprintf(entry, sizeof(entry), "malloc %u %s", static_cast<unsigned>(size), name);
        heap.journal.Add(entry);
    }
    return block;
}

void __cdecl FakeFree(void* block) {
    if (heap.journal_on) {
        char entry[64];
        char name[16];
        heap.NameBlock(block, name, sizeof(name));
        snprintf(entry, sizeof(entry), "free %s", name);
        heap.journal.Add(entry);
    }
    // Null is journaled as "free null" and passed on, which the real free accepts.
    heap.real_free(block);
}

// --- paths of item-id lists -----------------------------------------------

struct PathFromListState {
    PathFromListScript script;
    const void* last_list = nullptr;
    SizeRecord buffer_sizes;
} path_from_list;

// "C:\" and then the letters a to z over and over.
char FakePathCharacter(size_t index) {
    static const char START[] = "C:\\";
    // sizeof counts the zero, so START covers indexes 0 to 2. Index 3 then gives 'a' + 3, so a
    // path begins "C:\defg" and index 26 is 'a' again. Each letter depends on its position, so a
    // shifted or shortened path does not compare equal.
    return index < sizeof(START) - 1 ? START[index] : static_cast<char>('a' + index % 26);
}

void WriteFakeCharacters(char* buffer, size_t count) {
    for (size_t i = 0; i < count; ++i) buffer[i] = FakePathCharacter(i);
}

// The buffer must have room for length + 1 bytes.
void WriteFakePath(char* buffer, size_t length) {
    WriteFakeCharacters(buffer, length);
    buffer[length] = 0;
}

BOOL WINAPI FakeSHGetPathFromIDListA(PCIDLIST_ABSOLUTE list, LPSTR path) {
    path_from_list.last_list = list;
    // The call is not told the buffer's size, so the heap is asked; path must therefore be the
    // start of a malloc block.
    const size_t buffer_size = _msize(path);
    path_from_list.buffer_sizes.Add(buffer_size);
    // A failing call has been recorded by now, but leaves the buffer untouched.
    if (!path_from_list.script.result) return FALSE;
    const size_t length = path_from_list.script.path_length;
    // In 2048 bytes, length 2047 puts its zero in the last byte, while 2048 fills the block and
    // leaves the text without an end.
    if (length < buffer_size)
        WriteFakePath(path, length);
    else
        WriteFakeCharacters(path, buffer_size);  // no room left for the zero
    return TRUE;
}

// --- lengths of texts in heap blocks --------------------------------------

struct StringLengthState {
    int(WINAPI* real_length)(LPCSTR) = nullptr;
    int unterminated = 0;
} string_length;

int WINAPI FakeLstrlenA(LPCSTR text) {
    // The search stops at the block's end, so an unterminated text is counted before the real
    // function runs on it. The text must start a heap block, as _msize takes no other pointer.
    if (memchr(text, 0, _msize(const_cast<char*>(text))) == nullptr) ++string_length.unterminated;
    return string_length.real_length(text);
}

// --- the temporary folder -------------------------------------------------

struct TempPathState {
    TempPathScript script;
    bool buffers_match = true;
    SizeRecord buffer_sizes;
} temp_path;

DWORD WINAPI FakeGetTempPathA(DWORD size, LPSTR buffer) {
    temp_path.buffer_sizes.Add(size);
    // Once false, this stays false until the next patch, so one wrong size among several calls is
    // enough to show.
    if (_msize(buffer) != size) temp_path.buffers_match = false;
    const TempPathScript& script = temp_path.script;
    if (script.error != 0) {
        ::SetLastError(script.error);
        return 0;
    }
    // The answer exceeds whatever size is passed, 513 for 512, so a caller that keeps growing its
    // buffer is never satisfied.
    if (script.keeps_asking) return size + 1;
    // Too small a buffer gets the size needed, with the zero; success below returns the length
    // without it. For 600 characters, 512 bytes give 601 and 1024 bytes give 600.
    if (script.path_length + 1 > size) return script.path_length + 1;
    // Leaves the last place for the backslash: length 20 writes 19 characters, and lstrcatA adds
    // the twentieth after finding the zero written here. The length must be at least 1, or the
    // subtraction wraps round.
    WriteFakePath(buffer, script.path_length - 1);
    lstrcatA(buffer, "\\");
    return script.path_length;
}

// --- special folders ------------------------------------------------------

struct FolderLocationState {
    HRESULT status = S_OK;
    HWND owner = nullptr;
    // No folder has the number -1, so it shows that no call has come yet.
    int folder = -1;
    int calls = 0;
} folder_location;

HRESULT WINAPI FakeSHGetSpecialFolderLocation(HWND owner, int folder, PIDLIST_ABSOLUTE* list) {
    ++folder_location.calls;
    folder_location.owner = owner;
    folder_location.folder = folder;
    // On failure the caller's list pointer is not written.
    if (FAILED(folder_location.status)) return folder_location.status;
    *list = reinterpret_cast<PIDLIST_ABSOLUTE>(PIDL_A);
    return folder_location.status;
}

// --- the shell library ----------------------------------------------------

struct ShellLibraryState {
    ShellLibraryScript script;
    FARPROC(WINAPI* real_lookup)(HMODULE, LPCSTR) = nullptr;
    BOOL(WINAPI* real_free)(HMODULE) = nullptr;
    Journal journal;
} shell_library;

// The handle of the fake shell library: an address that is no module.
unsigned char fake_module_anchor;
// The handle is only compared, never used as a module; the real functions must not receive it, so
// the fakes below catch it first.
HMODULE FakeShellModule() { return reinterpret_cast<HMODULE>(&fake_module_anchor); }

void JournalCall(const char* call, const char* argument) {
    char entry[128];
    snprintf(entry, sizeof(entry), "%s %s", call, argument);
    shell_library.journal.Add(entry);
}

HRESULT CALLBACK FakeDllGetVersion(DLLVERSIONINFO* info) {
    // Read before the version is filled in, as it reports what the caller passed. cbSize is left
    // out because the caller has to set it, and it is journaled as a number.
    const bool zeroed = info->dwMajorVersion == 0 && info->dwMinorVersion == 0 &&
                        info->dwBuildNumber == 0 && info->dwPlatformID == 0;
    char entry[64];
    snprintf(entry, sizeof(entry), "size %u%s", static_cast<unsigned>(info->cbSize),
             zeroed ? " zeroed" : " not zeroed");
    JournalCall("DllGetVersion", entry);
    // The version is written even when the scripted status is a failure, so a caller that ignored
    // the status would act on it.
    info->dwMajorVersion = shell_library.script.major;
    info->dwMinorVersion = shell_library.script.minor;
    return shell_library.script.status;
}

HMODULE WINAPI FakeLoadLibraryA(LPCSTR name) {
    JournalCall("LoadLibraryA", name);
    if (!shell_library.script.loads) {
        ::SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Any library name gets the fake handle while the patch lives; nothing is passed on to the
    // real loader.
    return FakeShellModule();
}

FARPROC WINAPI FakeGetProcAddress(HMODULE module, LPCSTR name) {
    // The program's other lookups come through here too while the patch lives, and they must still
    // find their functions.
    if (module != FakeShellModule()) return shell_library.real_lookup(module, name);
    JournalCall("GetProcAddress", name);
    if (!shell_library.script.has_version_export || strcmp(name, "DllGetVersion") != 0)
        return nullptr;
    // FARPROC does not carry the real signature, so the caller has to cast back to DllGetVersion's
    // own type before calling.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(FakeDllGetVersion));
}

BOOL WINAPI FakeFreeLibrary(HMODULE module) {
    if (module != FakeShellModule()) return shell_library.real_free(module);
    JournalCall("FreeLibrary", "fake");
    return TRUE;
}

// Takes a function of any signature and gives the untyped address that the patches are built from.
template <class Function>
void* Address(Function function) {
    return reinterpret_cast<void*>(function);
}

}  // namespace

void Journal::Add(const char* entry) {
    // The size passed is what is left of the text, so a long journal is cut at 511 characters and
    // stays terminated. snprintf returns the length it would have needed, which is why the new
    // length is measured instead. After "Free A", length 6, adding "Release" gives 15.
    const int written =
        snprintf(text + length, sizeof(text) - length, "%s%s", length == 0 ? "" : ", ", entry);
    if (written > 0) length = strlen(text);
}

HRESULT FakeShellAllocator::QueryInterface(REFIID, void** object) {
    *object = nullptr;
    return E_NOINTERFACE;
}

// The fake lives for the whole program: references are not counted.
ULONG FakeShellAllocator::AddRef() { return 2; }

ULONG FakeShellAllocator::Release() {
    journal.Add("Release");
    return 1;
}

// Only journals: the item-id lists are static arrays, which no heap could take back.
void FakeShellAllocator::Free(void* block) {
    char entry[32];
    snprintf(entry, sizeof(entry), "Free %s", PidlName(block));
    journal.Add(entry);
}

ShellAllocatorPatch::ShellAllocatorPatch(HRESULT status)
    : patch(ThisProgram(), "shell32.dll", "SHGetMalloc", Address(FakeSHGetMalloc)) {
    // The allocator outlives each patch, so its journal is emptied here for the next test.
    shell_allocator.journal.Clear();
    shell_allocator_status = status;
}

std::string ShellAllocatorPatch::Journal() const { return shell_allocator.journal.Text(); }

const IMalloc* ShellAllocatorPatch::Allocator() const { return &shell_allocator; }

HeapPatch::HeapPatch(size_t failing_size, bool journal)
    : malloc_patch(ThisProgram(), "msvcrt.dll", "malloc", Address(FakeMalloc)),
      free_patch(ThisProgram(), "msvcrt.dll", "free", Address(FakeFree)) {
    // The import table already leads to the fakes, and these pointers are null before the first
    // HeapPatch, so nothing may allocate through the patched calls ahead of these two lines.
    heap.real_malloc = malloc_patch.Original<void*(__cdecl*)(size_t)>();
    heap.real_free = free_patch.Original<void(__cdecl*)(void*)>();
    heap.failing_size = failing_size;
    heap.block_count = 0;
    heap.journal.Clear();
    heap.journal_on = journal;
}

std::string HeapPatch::Journal() const { return heap.journal.Text(); }

std::string HeapPatch::NameOf(const void* block) const {
    char name[16];
    heap.NameBlock(block, name, sizeof(name));
    return name;
}

// Uses the same characters as the fake call, so a test can compare a whole returned path with this
// text.
std::string FakePath(size_t length) {
    std::string path(length, 0);
    for (size_t i = 0; i < length; ++i) path[i] = FakePathCharacter(i);
    return path;
}

void SizeRecord::Add(size_t size) {
    // Sizes past the limit are dropped without a sign, so a list of 64 may stand for more calls.
    if (count < MAX_RECORDS) sizes[count++] = size;
}

BufferCallPatch::BufferCallPatch(const char* dll, const char* function, const void* fake,
                                 SizeRecord* record)
    : patch(ThisProgram(), dll, function, fake), record(record) {
    // This is the parameter, not the member of the same name, which points to const and could not
    // be written through.
    record->count = 0;
}

std::vector<size_t> BufferCallPatch::BufferSizes() const {
    return std::vector<size_t>(record->sizes, record->sizes + record->count);
}

PathFromListPatch::PathFromListPatch(const PathFromListScript& script)
    : BufferCallPatch("shell32.dll", "SHGetPathFromIDListA", Address(FakeSHGetPathFromIDListA),
                      &path_from_list.buffer_sizes) {
    path_from_list.script = script;
    path_from_list.last_list = nullptr;
}

const void* PathFromListPatch::LastList() const { return path_from_list.last_list; }

HeapStringLengthPatch::HeapStringLengthPatch()
    : patch(ThisProgram(), "kernel32.dll", "lstrlenA", Address(FakeLstrlenA)) {
    string_length.real_length = patch.Original<int(WINAPI*)(LPCSTR)>();
    string_length.unterminated = 0;
}

int HeapStringLengthPatch::UnterminatedBlocks() const { return string_length.unterminated; }

// Follows FakeGetTempPathA: length counts the closing backslash and must be at least 1.
std::string FakeTempPath(DWORD length) { return FakePath(length - 1) + "\\"; }

TempPathPatch::TempPathPatch(const TempPathScript& script)
    : BufferCallPatch("kernel32.dll", "GetTempPathA", Address(FakeGetTempPathA),
                      &temp_path.buffer_sizes) {
    temp_path.script = script;
    temp_path.buffers_match = true;
}

bool TempPathPatch::BuffersMatchTheirSizes() const { return temp_path.buffers_match; }

FolderLocationPatch::FolderLocationPatch(HRESULT status)
    : patch(ThisProgram(), "shell32.dll", "SHGetSpecialFolderLocation",
            Address(FakeSHGetSpecialFolderLocation)) {
    // The whole state is replaced first, which also resets the status, so the status has to be set
    // after it.
    folder_location = FolderLocationState();
    folder_location.status = status;
}

HWND FolderLocationPatch::LastOwner() const { return folder_location.owner; }

int FolderLocationPatch::LastFolder() const { return folder_location.folder; }

int FolderLocationPatch::Calls() const { return folder_location.calls; }

// Lookup and free keep their real functions for calls about other modules. LoadLibraryA keeps
// none, since its fake answers every call itself.
ShellLibraryPatch::ShellLibraryPatch(const ShellLibraryScript& script)
    : load_patch(ThisProgram(), "kernel32.dll", "LoadLibraryA", Address(FakeLoadLibraryA)),
      lookup_patch(ThisProgram(), "kernel32.dll", "GetProcAddress", Address(FakeGetProcAddress)),
      free_patch(ThisProgram(), "kernel32.dll", "FreeLibrary", Address(FakeFreeLibrary)) {
    shell_library.script = script;
    shell_library.real_lookup = lookup_patch.Original<FARPROC(WINAPI*)(HMODULE, LPCSTR)>();
    shell_library.real_free = free_patch.Original<BOOL(WINAPI*)(HMODULE)>();
    shell_library.journal.Clear();
}

std::string ShellLibraryPatch::Journal() const { return shell_library.journal.Text(); }

}  // namespace shell_fakes
