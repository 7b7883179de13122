#ifndef SERVICES_WIN_MEMORYCHUNKS_H
#define SERVICES_WIN_MEMORYCHUNKS_H

#include <windows.h>
#include <shlobj.h>

#include <stdlib.h>

#include "services/win/Verify.h"

// The standard library's heap: malloc and free. No state.
class MemoryPolicyMalloc {
protected:
    static void* AllocateBlock(unsigned long long size) {
        return ::malloc(static_cast<size_t>(size));
    }
    static void ReleaseBlock(void* block) { ::free(block); }
};

// The shell's task allocator, which owns the item-id lists the shell hands
// out. The policy holds one reference to it for its whole life. When
// SHGetMalloc fails there is no allocator: blocks are then not given back.
// It offers no allocation: its chunks only take over blocks of the shell.
class MemoryPolicyIMalloc {
protected:
    MemoryPolicyIMalloc() : shell_malloc(NULL) {
        // A check report shows the expression as it is written here.
        // clang-format off
        if (!VERIFY(::SHGetMalloc( &shell_malloc ), CONTEXT_HRESULT)) shell_malloc = NULL;
        // clang-format on
    }
    ~MemoryPolicyIMalloc() {
        if (shell_malloc != NULL) shell_malloc->Release();
    }
    void ReleaseBlock(void* block) {
        if (shell_malloc != NULL) shell_malloc->Free(block);
    }

    IMalloc* shell_malloc;
};

// Sole owner of one raw block from its policy's allocator: the policy's
// state comes first, then `block`. The block goes back to the allocator when
// it is replaced and when the chunk ends (also while an exception unwinds),
// and always before the policy lets the allocator go.
template <class Policy, class Element>
class MemoryChunk : public Policy {
public:
    MemoryChunk() : block(NULL) {}
    ~MemoryChunk() { ReleaseHeldBlock(); }
    MemoryChunk(const MemoryChunk&) = delete;
    MemoryChunk& operator=(const MemoryChunk&) = delete;

    // Replaces the block with a fresh, uninitialised one of `size` bytes
    // (bytes whatever the element type, as malloc counts). Only for
    // policies that allocate.
    bool Create(unsigned long long size) {
        ReleaseHeldBlock();
        block = static_cast<Element*>(Policy::AllocateBlock(size));
        return VERIFY(IsValid(), CONTEXT_NONE);
    }

    // Takes over `raw`, a block that the policy's allocator handed out.
    bool AttachRaw(void* raw) {
        // Attaching the block already held keeps it: releasing it first
        // would leave the chunk owning freed memory.
        if (raw != block) ReleaseHeldBlock();
        block = static_cast<Element*>(raw);
        return VERIFY(IsValid(), CONTEXT_NONE);
    }

    bool IsValid() const { return block != NULL; }

    operator Element*() const { return block; }

private:
    void ReleaseHeldBlock() {
        if (block == NULL) return;
        Policy::ReleaseBlock(block);
        block = NULL;
    }

    Element* block;
};

#endif
