// File access through the calling thread's I/O functions: the kernel's own by
// default, or whatever the caller's record bound last (bindThreadContext).
#pragma once

#include <cstdint>

namespace vn {

// Each answers what the bound function answers; -1 when the thread has no
// IoContext and none can be made.
int32_t redirectedOpen(const char* name, int32_t flags, int32_t mode);
int32_t redirectedRead(int32_t handle, void* buffer, uint32_t count);
int32_t redirectedWrite(int32_t handle, const void* buffer, uint32_t count);
int32_t redirectedSeek(int32_t handle, int32_t offset, int32_t origin);
int32_t redirectedClose(int32_t handle);

// Reads exactly count bytes; false on a failed or short read.
bool redirectedReadExact(int32_t handle, void* buffer, uint32_t count);
// Writes exactly count bytes; false on a short write.
bool redirectedWriteExact(int32_t handle, const void* buffer, uint32_t count);

constexpr int32_t kSeekStart = 0;
constexpr int32_t kSeekCurrent = 1;
constexpr int32_t kSeekEnd = 2;

}  // namespace vn
