#include "filter/live_heap.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VN_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VN_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifdef VN_SANITIZER_ALLOCATOR

// The sanitizer runtimes' allocator interface.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);

size_t vn::test::liveHeapBytes() { return __sanitizer_get_current_allocated_bytes(); }

#else

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <malloc.h>

// Defined in the program, these take the place of the C library's for every
// library loaded into it (the filter, the C++ runtime, the loader's thread
// storage); each forwards to the C library's own entry point and counts the
// usable size of what it hands out and takes back.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<intptr_t> liveBytes{0};

void* counted(void* block)
{
    if (block)
        liveBytes.fetch_add(intptr_t(malloc_usable_size(block)), std::memory_order_relaxed);
    return block;
}

void uncount(void* block)
{
    if (block)
        liveBytes.fetch_sub(intptr_t(malloc_usable_size(block)), std::memory_order_relaxed);
}

}  // namespace

size_t vn::test::liveHeapBytes() { return size_t(liveBytes.load(std::memory_order_relaxed)); }

extern "C" {

void* malloc(size_t size) { return counted(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) { return counted(__libc_calloc(count, size)); }
void* memalign(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }

void free(void* block)
{
    uncount(block);
    __libc_free(block);
}

void* realloc(void* block, size_t size)
{
    // The old block is gone only when the new one is there (or size is 0).
    size_t before = block ? malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved || size == 0)
        liveBytes.fetch_sub(intptr_t(before), std::memory_order_relaxed);
    return counted(moved);
}

int posix_memalign(void** block, size_t alignment, size_t size)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)))
        return EINVAL;
    void* aligned = counted(__libc_memalign(alignment, size));
    if (!aligned)
        return ENOMEM;
    *block = aligned;
    return 0;
}

}  // extern "C"

#endif
