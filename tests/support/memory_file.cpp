/*
 * Serves a MemoryFile through the open, read, seek and close callbacks of a caller context. The
 * file's address travels as the data word of each callback, and the position lives in the file
 * itself, so the file must outlive the context's use. There is one handle and one position:
 * opening again rewinds for everyone.
 */
#include "support/memory_file.h"

#include <algorithm>
#include <cstring>

namespace vn::test {

namespace {

MemoryFile* fileOf(ThreadWord data) { return reinterpret_cast<MemoryFile*>(data); }

int32_t VN_STDCALL memoryOpen(const char* name, int32_t, int32_t, ThreadWord data)
{
    MemoryFile* file = fileOf(data);
    if (!name || file->name != name)
        return -1;
    file->position = 0;
    return MemoryFile::kHandle;
}

int32_t VN_STDCALL memoryRead(int32_t handle, void* buffer, uint32_t count, ThreadWord data)
{
    MemoryFile* file = fileOf(data);
    if (handle != MemoryFile::kHandle)
        return -1;
    // Seek refuses places beyond the end and read stops there, so this cannot wrap while bytes
    // keeps its size. At the end it is 0 and the read answers 0.
    uint32_t left = uint32_t(file->bytes.size()) - uint32_t(file->position);
    uint32_t n = std::min(count, left);
    std::memcpy(buffer, file->bytes.data() + file->position, n);
    file->position += int32_t(n);
    return int32_t(n);
}

int32_t VN_STDCALL memorySeek(int32_t handle, int32_t offset, int32_t origin, ThreadWord data)
{
    MemoryFile* file = fileOf(data);
    if (handle != MemoryFile::kHandle)
        return -1;
    int32_t base = origin == 0 ? 0 : origin == 1 ? file->position : int32_t(file->bytes.size());
    // In a file of 100 bytes, origin 2 with offset -10 gives 90. Offset 1 would give 101, which is
    // refused with the position unchanged; 100 itself is allowed.
    int32_t position = base + offset;
    if (position < 0 || position > int32_t(file->bytes.size()))
        return -1;
    file->position = position;
    return position;
}

int32_t VN_STDCALL memoryClose(int32_t handle, ThreadWord) { return handle == MemoryFile::kHandle ? 0 : -1; }

}  // namespace

vnk::CallerContext memoryCaller(MemoryFile* file)
{
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    caller.open = memoryOpen;
    caller.read = memoryRead;
    caller.seek = memorySeek;
    caller.close = memoryClose;
    caller.openData = caller.readData = caller.seekData = caller.closeData =
        ThreadWord(reinterpret_cast<uintptr_t>(file));
    return caller;
}

}  // namespace vn::test
