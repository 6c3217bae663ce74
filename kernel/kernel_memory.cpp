// Memory blocks of the kernel: plain heap blocks. A request for 0 bytes gets
// a block of its own, so that null always means failure.
#include "vnpdf/kernel_services.h"

#include <cstdint>
#include <cstdlib>

extern "C" {

void* VN_STDCALL kernelAlloc(uint32_t size) { return std::malloc(size ? size : 1); }
void VN_STDCALL kernelFree(void* block) { std::free(block); }
void* VN_STDCALL kernelRealloc(void* block, uint32_t size) { return std::realloc(block, size ? size : 1); }
void* VN_STDCALL kernelCalloc(uint32_t count, uint32_t size)
{
    // A kernel block holds at most 4 GiB - 1 bytes, also where size_t is wider.
    if (uint64_t(count) * size > UINT32_MAX)
        return nullptr;
    return std::calloc(count ? count : 1, size ? size : 1);
}

}
