#ifndef TWAIN_HANDLEMEMORY_H
#define TWAIN_HANDLEMEMORY_H

// The memory of the handles that the source and the application pass each
// other (capability containers, DAT_STATUSUTF8 texts, memory-transfer
// buffers given as handles): the DSM's functions when a TWAIN 2 DSM handed
// them over with DAT_ENTRYPOINT, Windows' global memory otherwise (what a
// TWAIN 1 DSM and its applications use).
#include "TwainDefinitions.h"

namespace twain_source {

class HandleMemory {
public:
    virtual TW_HANDLE Allocate(TW_UINT32 size) = 0;
    virtual void Free(TW_HANDLE handle) = 0;
    // Null when the handle is not one of this memory's.
    virtual void* Lock(TW_HANDLE handle) = 0;
    virtual void Unlock(TW_HANDLE handle) = 0;
    // The bytes the handle holds, or 0 when this memory cannot tell.
    virtual TW_UINT32 Capacity(TW_HANDLE handle) = 0;

protected:
    ~HandleMemory() {}
};

class GlobalMemory : public HandleMemory {
public:
    TW_HANDLE Allocate(TW_UINT32 size) override;
    void Free(TW_HANDLE handle) override;
    void* Lock(TW_HANDLE handle) override;
    void Unlock(TW_HANDLE handle) override;
    TW_UINT32 Capacity(TW_HANDLE handle) override;
};

// The DSM's four functions, all of them set (Complete).
class DsmMemory : public HandleMemory {
public:
    explicit DsmMemory(const TW_ENTRYPOINT& entry) : entry(entry) {}
    static bool Complete(const TW_ENTRYPOINT& entry);

    TW_HANDLE Allocate(TW_UINT32 size) override { return entry.DSM_MemAllocate(size); }
    void Free(TW_HANDLE handle) override { entry.DSM_MemFree(handle); }
    void* Lock(TW_HANDLE handle) override { return entry.DSM_MemLock(handle); }
    void Unlock(TW_HANDLE handle) override { entry.DSM_MemUnlock(handle); }
    // The DSM has no function for it.
    TW_UINT32 Capacity(TW_HANDLE) override { return 0; }

private:
    TW_ENTRYPOINT entry;
};

// A handle locked for the life of the object.
class LockedHandle {
public:
    LockedHandle(HandleMemory& memory, TW_HANDLE handle)
        : memory(memory), handle(handle), data(handle ? memory.Lock(handle) : nullptr) {}
    ~LockedHandle() {
        if (data) memory.Unlock(handle);
    }
    LockedHandle(const LockedHandle&) = delete;
    LockedHandle& operator=(const LockedHandle&) = delete;

    unsigned char* Bytes() const { return static_cast<unsigned char*>(data); }
    // False when the memory knows the handle to hold fewer than `size` bytes.
    bool Holds(TW_UINT32 size) const {
        const TW_UINT32 capacity = memory.Capacity(handle);
        return capacity == 0 || capacity >= size;
    }

private:
    HandleMemory& memory;
    TW_HANDLE handle;
    void* data;
};

}  // namespace twain_source

#endif
