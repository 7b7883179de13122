/*
 * Serves handles from Windows' movable, zero-filled global memory, and checks that a DSM has given
 * all four of its memory functions, which DsmMemory then calls without testing them.
 */
#include "HandleMemory.h"

#include <windows.h>

namespace twain_source {

TW_HANDLE GlobalMemory::Allocate(TW_UINT32 size) { return ::GlobalAlloc(GHND, size); }

void GlobalMemory::Free(TW_HANDLE handle) { ::GlobalFree(handle); }

void* GlobalMemory::Lock(TW_HANDLE handle) { return ::GlobalLock(handle); }

void GlobalMemory::Unlock(TW_HANDLE handle) { ::GlobalUnlock(handle); }

// GlobalSize can exceed the size asked for, and gives 0 on failure, which LockedHandle::Holds
// reads as unknown.
TW_UINT32 GlobalMemory::Capacity(TW_HANDLE handle) {
    return static_cast<TW_UINT32>(::GlobalSize(handle));
}

bool DsmMemory::Complete(const TW_ENTRYPOINT& entry) {
    return entry.DSM_MemAllocate && entry.DSM_MemFree && entry.DSM_MemLock && entry.DSM_MemUnlock;
}

}  // namespace twain_source
