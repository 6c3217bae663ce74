// Reading a file by position on Windows: the runtime's stream for the
// caller, the system's positioned read underneath.
#include "platform/file_reader.h"

#include <fcntl.h>
#include <io.h>

#include <windows.h>

namespace vn::sys {

FILE* openFileForReading(const char* name)
{
    if (!name)
        return nullptr;
    // Binary mode, and not inherited by programs this process starts.
    int fd = ::_open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0)
        return nullptr;
    FILE* file = ::_fdopen(fd, "rb");
    if (!file)
        ::_close(fd);
    return file;
}

int64_t fileSizeOf(FILE* file)
{
    int fd = file ? ::_fileno(file) : -1;
    if (fd < 0)
        return -1;
    __int64 size = ::_filelengthi64(fd);
    return size < 0 ? -1 : int64_t(size);
}

int32_t readFileAt(FILE* file, int64_t offset, void* buffer, int32_t count)
{
    if (!file || offset < 0 || count < 0)
        return -1;
    int fd = ::_fileno(file);
    HANDLE handle = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    if (count == 0)
        return 0;
    // The offset travels in the overlapped record; the stream is read only
    // this way, so the system's file position it moves is nobody's.
    OVERLAPPED at;
    ZeroMemory(&at, sizeof at);
    at.Offset = DWORD(uint64_t(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
    DWORD got = 0;
    if (!ReadFile(handle, buffer, DWORD(count), &got, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return int32_t(got);
}

}  // namespace vn::sys
