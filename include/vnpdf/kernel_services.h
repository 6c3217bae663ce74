// The fourteen services the filter imports from the imaging kernel
// (libvnkernel.so). All use the standard calling convention.
#pragma once

#include "vnpdf/abi.h"
#include "vnpdf/records.h"

#include <cstdint>

extern "C" {

// Memory blocks; kernelCalloc's block is zero-filled. Null on failure.
void* VN_STDCALL kernelAlloc(uint32_t size);
void VN_STDCALL kernelFree(void* block);
void* VN_STDCALL kernelRealloc(void* block, uint32_t size);
void* VN_STDCALL kernelCalloc(uint32_t count, uint32_t size);

// The default I/O functions of every new IoContext. Open flags and mode follow
// the C runtime's low-level conventions; data is the context's caller data.
int32_t VN_STDCALL kernelOpen(const char* name, int32_t flags, int32_t mode, ThreadWord data);
int32_t VN_STDCALL kernelRead(int32_t handle, void* buffer, uint32_t count, ThreadWord data);
int32_t VN_STDCALL kernelWrite(int32_t handle, const void* buffer, uint32_t count, ThreadWord data);
int32_t VN_STDCALL kernelSeek(int32_t handle, int32_t offset, int32_t origin, ThreadWord data);
int32_t VN_STDCALL kernelClose(int32_t handle, ThreadWord data);

// Gives the bitmap the colours of the palette made by the platform layer.
int32_t VN_STDCALL setBitmapPalette(KernelBitmap* bitmap, void* palette);
// Reorders a bitmap's rows for the kernel's LZW saver (arguments 0, bitmap, 164, 1).
int32_t VN_STDCALL reorderBitmap(void* destination, KernelBitmap* bitmap, int32_t mode, int32_t flag);

// Called once before the first IoContext is made.
int32_t VN_STDCALL kernelThreadSetup(void);
uint32_t VN_STDCALL getKernelThreadState(void);
int32_t VN_STDCALL setKernelThreadState(uint32_t state);

}  // extern "C"

// Open flags and modes the filter passes.
constexpr int32_t kOpenReadOnly = 0;
constexpr int32_t kOpenReadWriteCreate = 0x102;
constexpr int32_t kOpenReadWrite = 0x2;
constexpr int32_t kModeRead = 0x100;
constexpr int32_t kModeWrite = 0x80;
