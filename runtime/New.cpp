// operator new and delete over the C runtime's heap. The throwing forms throw
// std::bad_alloc, so that an allocation failure reaches a catch (...) as it
// does with Visual Studio's runtime.
#include <stdlib.h>

#include <new>

namespace std {
const nothrow_t nothrow{};
}

namespace {

void* Allocate(size_t size) noexcept {
    return malloc(size != 0 ? size : 1);  // each allocation has an address of its own
}

void* AllocateOrThrow(size_t size) {
    void* block = Allocate(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { free(block); }
