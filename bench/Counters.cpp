/*
 * Measures the process's resources by walking its heaps, its address space and the system-wide
 * handle table and by asking for its module list. Read takes the four figures in turn, and its
 * result depends on the handle query alone. The table buffer belongs to the CounterReader from
 * constructor to destructor and is replaced by a larger one when the handle table does not fit.
 */
#include "Counters.h"

#include <psapi.h>

namespace bench {

namespace {

// NtQuerySystemInformation's class SystemHandleInformation and its entries.
const ULONG SYSTEM_HANDLE_INFORMATION = 16;
const LONG STATUS_INFO_LENGTH_MISMATCH = static_cast<LONG>(0xC0000004);

// The system fills this layout in, so the order and types of the fields must not change.
struct SystemHandleEntry {
    ULONG process_id;
    BYTE object_type;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};

struct SystemHandleTable {
    ULONG count;
    SystemHandleEntry entries[1];
};

typedef LONG(NTAPI* QuerySystemInformation)(ULONG, PVOID, ULONG, PULONG);

const unsigned long INITIAL_TABLE_SIZE = 1 << 20;

void* AllocateTable(unsigned long size) {
    return ::VirtualAlloc(NULL, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

unsigned long long BusyHeapBytes() {
    HANDLE heaps[256];
    const DWORD count = ::GetProcessHeaps(256, heaps);
    unsigned long long busy = 0;
    for (DWORD i = 0; i < count && i < 256; ++i) {
        // A zeroed entry makes HeapWalk start at the heap's first block. The lock keeps other
        // threads from changing the heap during the walk.
        PROCESS_HEAP_ENTRY entry = {};
        ::HeapLock(heaps[i]);
        while (::HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
        ::HeapUnlock(heaps[i]);
    }
    return busy;
}

unsigned long long CommittedPrivateBytes() {
    unsigned long long committed = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* address = NULL;
    while (::VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            committed += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        // Stops when the end of a region wraps past the top of the address space, which would
        // restart the walk.
        if (next <= address) break;
        address = next;
    }
    return committed;
}

unsigned long LoadedModules() {
    HMODULE modules[1024];
    DWORD needed = 0;
    if (!::EnumProcessModules(::GetCurrentProcess(), modules, sizeof modules, &needed)) return 0;
    // `needed` is the size for all modules, even beyond the array: 80 bytes of 8-byte handles are
    // 10 modules.
    return needed / sizeof(HMODULE);
}

}  // namespace

CounterReader::CounterReader()
    : table(AllocateTable(INITIAL_TABLE_SIZE)), table_size(INITIAL_TABLE_SIZE) {}

CounterReader::~CounterReader() {
    if (table != NULL) ::VirtualFree(table, 0, MEM_RELEASE);
}

bool CounterReader::CountHandles(unsigned long& handles) {
    const QuerySystemInformation query =
        reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (query == NULL) return false;
    LONG status = -1;
    while (table != NULL && (status = query(SYSTEM_HANDLE_INFORMATION, table, table_size, NULL)) ==
                                STATUS_INFO_LENGTH_MISMATCH) {
        ::VirtualFree(table, 0, MEM_RELEASE);
        table_size *= 2;
        table = AllocateTable(table_size);
    }
    // After a failed allocation `table` stays NULL, so later readings fail here too.
    if (table == NULL || status < 0) return false;
    const SystemHandleTable* read = static_cast<const SystemHandleTable*>(table);
    const ULONG self = ::GetCurrentProcessId();
    handles = 0;
    for (ULONG i = 0; i < read->count; ++i)
        if (read->entries[i].process_id == self) ++handles;
    return true;
}

bool CounterReader::Read(ProcessCounters& counters) {
    // The order matters: a table enlarged by CountHandles is itself committed private memory and
    // shows in `private_bytes` only from the next reading on.
    counters.heap_bytes = BusyHeapBytes();
    counters.private_bytes = CommittedPrivateBytes();
    counters.modules = LoadedModules();
    return CountHandles(counters.handles);
}

bool IsLoaded(const std::string& path) { return ::GetModuleHandleA(path.c_str()) != NULL; }

}  // namespace bench
