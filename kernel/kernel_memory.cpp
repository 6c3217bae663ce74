// Memory blocks of the kernel: plain heap blocks.
#include "vnpdf/kernel_services.h"

#include <cstdlib>

extern "C" {

void* VN_STDCALL kernelAlloc(uint32_t size) { return std::malloc(size ? size : 1); }
void VN_STDCALL kernelFree(void* block) { std::free(block); }
void* VN_STDCALL kernelRealloc(void* block, uint32_t size) { return std::realloc(block, size ? size : 1); }
void* VN_STDCALL kernelCalloc(uint32_t count, uint32_t size) { return std::calloc(count ? count : 1, size ? size : 1); }

}
