/*
 * Checks that a memory chunk owns one block and gives it back exactly once, on replacement, at its
 * end and during an exception. It covers a policy over the C heap and one over the shell's
 * allocator. The tests let a chunk live inside a lambda, then compare the fake's journal with the
 * expected order of calls, which shows both missing and doubled frees.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <memory>
#include <stdexcept>
#include <type_traits>

#include "Afresh.h"
#include "ShellFakes.h"
#include "services/win/MemoryChunks.h"

using namespace shell_fakes;

namespace {

typedef MemoryChunk<MemoryPolicyMalloc, char> HeapChunk;
typedef MemoryChunk<MemoryPolicyIMalloc, unsigned char> ShellChunk;

// A chunk frees its block at its end, so two copies would free the same block twice.
static_assert(!std::is_copy_constructible<HeapChunk>::value, "a chunk is never copied");
static_assert(!std::is_copy_assignable<HeapChunk>::value, "a chunk is never copied");
static_assert(!std::is_copy_constructible<ShellChunk>::value, "a chunk is never copied");
static_assert(!std::is_copy_assignable<ShellChunk>::value, "a chunk is never copied");

TEST(MemoryChunk, PolicyStateComesFirstThenTheBlock) {
    EXPECT_EQ(sizeof(char*), sizeof(HeapChunk));
    ShellAllocatorPatch allocator;
    // A chunk cannot be copied, so it is made on the heap and its pointer is handed out of the
    // lambda.
    const std::unique_ptr<ShellChunk> chunk = Afresh([] { return std::make_unique<ShellChunk>(); });
    ASSERT_TRUE(chunk->AttachRaw(PIDL_A));
    // The size is asserted first, since the lines below read the object as two bare pointers.
    ASSERT_EQ(2 * sizeof(void*), sizeof(ShellChunk));
    void* const* words = reinterpret_cast<void* const*>(chunk.get());
    EXPECT_EQ(static_cast<const void*>(allocator.Allocator()), words[0]);
    EXPECT_EQ(static_cast<void*>(PIDL_A), words[1]);
}

TEST(MemoryChunk, CreateReplacesTheBlockAndTheEndFreesIt) {
    HeapPatch heap(0, true);
    // The chunk ends with the lambda, so its last free is in the journal when that is compared.
    Afresh([] {
        HeapChunk chunk;
        EXPECT_FALSE(chunk.IsValid());
        EXPECT_EQ(nullptr, static_cast<char*>(chunk));
        ASSERT_TRUE(chunk.Create(100));
        EXPECT_TRUE(chunk.IsValid());
        EXPECT_EQ(100u, _msize(chunk));
        chunk[99] = 'z';  // the whole block is usable, indexed like an array
        ASSERT_TRUE(chunk.Create(5000));
        EXPECT_EQ(5000u, _msize(chunk));
    });
    // The old block goes before the new one is asked for.
    EXPECT_EQ("malloc 100 #1, free #1, malloc 5000 #2, free #2", heap.Journal());
}

TEST(MemoryChunk, FailedCreateLeavesTheChunkEmptyAndTheOldBlockFreed) {
    // Only a request of exactly 64 bytes fails, so the first Create of 32 succeeds.
    HeapPatch heap(64, true);
    Afresh([] {
        HeapChunk chunk;
        ASSERT_TRUE(chunk.Create(32));
        EXPECT_FALSE(chunk.Create(64));
        EXPECT_FALSE(chunk.IsValid());
        EXPECT_EQ(nullptr, static_cast<char*>(chunk));
    });
    // No free follows the failed malloc: an empty chunk has nothing to give back at its end.
    EXPECT_EQ("malloc 32 #1, free #1, malloc 64 null", heap.Journal());
}

// The block goes back to the shell's allocator when it is replaced and when
// the chunk ends, and always before the allocator is released.
TEST(MemoryChunk, ShellBlocksGoBackToTheShellAllocatorBeforeItIsReleased) {
    struct Case {
        const char* name;
        void (*use)(ShellChunk& chunk);
        const char* journal;
    };
    // An empty chunk makes no Free call, not even with null. Attaching the block already held must
    // not free it, or the last case would read "Free A, Free A, Release".
    const Case cases[] = {
        {"empty", [](ShellChunk&) {}, "Release"},
        {"attached", [](ShellChunk& c) { c.AttachRaw(PIDL_A); }, "Free A, Release"},
        {"replaced",
         [](ShellChunk& c) {
             c.AttachRaw(PIDL_A);
             c.AttachRaw(PIDL_B);
         },
         "Free A, Free B, Release"},
        {"same block again",
         [](ShellChunk& c) {
             c.AttachRaw(PIDL_A);
             c.AttachRaw(PIDL_A);
         },
         "Free A, Release"},
    };
    for (const Case& c : cases) {
        ShellAllocatorPatch allocator;
        Afresh([&] {
            ShellChunk chunk;
            c.use(chunk);
        });
        EXPECT_EQ(c.journal, allocator.Journal()) << c.name;
    }
}

TEST(MemoryChunk, ShellBlockGoesBackWhileAnExceptionUnwinds) {
    ShellAllocatorPatch allocator;
    EXPECT_THROW(Afresh([&] {
                     ShellChunk chunk;
                     chunk.AttachRaw(PIDL_A);
                     EXPECT_EQ(PIDL_A, static_cast<unsigned char*>(chunk));
                     // Nothing is freed up to here, so the Free seen after the throw comes from
                     // the unwinding.
                     EXPECT_EQ("", allocator.Journal());
                     throw std::runtime_error("unwind");
                 }),
                 std::runtime_error);
    EXPECT_EQ("Free A, Release", allocator.Journal());
}

}  // namespace
