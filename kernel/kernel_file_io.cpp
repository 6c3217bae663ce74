// The kernel's file functions: the C runtime's low-level open flags and
// permission modes mapped onto POSIX file descriptors. Files are always
// binary; the caller data is not used by these defaults.
#include "vnpdf/kernel_services.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#ifdef _WIN32
// Files are always binary; handles are not inherited, as O_CLOEXEC asks.
#define O_CLOEXEC (O_BINARY | O_NOINHERIT)
#endif

namespace {

// Low-level open flags of the C runtime.
constexpr int32_t kAccessMask = 0x3;      // 0 read only, 1 write only, 2 read and write
constexpr int32_t kFlagAppend = 0x8;
constexpr int32_t kFlagCreate = 0x100;
constexpr int32_t kFlagTruncate = 0x200;
constexpr int32_t kFlagExclusive = 0x400;
// Permission mode bits; only the write bit changes what a created file gets.
constexpr int32_t kModeWriteBit = 0x80;

// Largest count one call hands to the system, so that the answer fits 32 bits.
constexpr uint32_t kMaxTransfer = INT32_MAX;

}  // namespace

extern "C" {

int32_t VN_STDCALL kernelOpen(const char* name, int32_t flags, int32_t mode, ThreadWord /*data*/)
{
    if (!name || !*name)
        return -1;
    int access;
    switch (flags & kAccessMask) {
    case 0: access = O_RDONLY; break;
    case 1: access = O_WRONLY; break;
    case 2: access = O_RDWR; break;
    default: return -1;
    }
    int posixFlags = access | O_CLOEXEC;
    if (flags & kFlagAppend)
        posixFlags |= O_APPEND;
    if (flags & kFlagCreate)
        posixFlags |= O_CREAT;
    if (flags & kFlagTruncate)
        posixFlags |= O_TRUNC;
    if ((flags & kFlagExclusive) && (flags & kFlagCreate))
        posixFlags |= O_EXCL;
    // A created file without the write permission bit is read-only, as the
    // runtime makes it.
    mode_t permissions = (mode & kModeWriteBit) ? 0644 : 0444;
    int fd;
    do
        fd = open(name, posixFlags, permissions);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? -1 : fd;
}

int32_t VN_STDCALL kernelRead(int32_t handle, void* buffer, uint32_t count, ThreadWord /*data*/)
{
    if (handle < 0 || (!buffer && count))
        return -1;
    if (count > kMaxTransfer)
        count = kMaxTransfer;
    // Reads until count bytes or the end of the file, so that only the end
    // gives a short count.
    uint32_t done = 0;
    while (done < count) {
        ssize_t got = read(handle, static_cast<char*>(buffer) + done, count - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return done ? int32_t(done) : -1;
        }
        if (got == 0)
            break;
        done += uint32_t(got);
    }
    return int32_t(done);
}

int32_t VN_STDCALL kernelWrite(int32_t handle, const void* buffer, uint32_t count, ThreadWord /*data*/)
{
    if (handle < 0 || (!buffer && count))
        return -1;
    if (count > kMaxTransfer)
        count = kMaxTransfer;
    uint32_t done = 0;
    while (done < count) {
        ssize_t put = write(handle, static_cast<const char*>(buffer) + done, count - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return done ? int32_t(done) : -1;
        }
        if (put == 0)
            break;
        done += uint32_t(put);
    }
    return int32_t(done);
}

int32_t VN_STDCALL kernelSeek(int32_t handle, int32_t offset, int32_t origin, ThreadWord /*data*/)
{
    int whence;
    switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default: return -1;
    }
    if (handle < 0)
        return -1;
    off_t position = lseek(handle, off_t(offset), whence);
    if (position < 0 || position > off_t(INT32_MAX))
        return -1;
    return int32_t(position);
}

int32_t VN_STDCALL kernelClose(int32_t handle, ThreadWord /*data*/)
{
    if (handle < 0)
        return -1;
    return close(handle) == 0 ? 0 : -1;
}

}  // extern "C"
