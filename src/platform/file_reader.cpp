/*
 * Opens a file through a descriptor and reads it by position, so that reads at different offsets
 * need no seek between them.
 */
#include "platform/file_reader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/heap.h"

namespace vn::sys {

FILE* openFileForReading(const char* name)
{
    int fd = ::open(name, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, "rb");
    // The descriptor still belongs to this function when no stream took it over. errno is tested
    // before close, which may change it.
    if (!file) {
        // The stream record is the runtime's own allocation.
        if (errno == ENOMEM)
            noteOutOfMemory();
        ::close(fd);
    }
    return file;
}

int64_t fileSizeOf(FILE* file)
{
    int fd = ::fileno(file);
    struct stat64 status;
    if (fd < 0 || ::fstat64(fd, &status) != 0)
        return -1;
    return int64_t(status.st_size);
}

int32_t readFileAt(FILE* file, int64_t offset, void* buffer, int32_t count)
{
    if (offset < 0 || count < 0)
        return -1;
    int fd = ::fileno(file);
    if (fd < 0)
        return -1;
    // An interrupted read is repeated unchanged; a short count is returned as it is.
    for (;;) {
        ssize_t got = ::pread64(fd, buffer, size_t(count), off64_t(offset));
        if (got >= 0)
            return int32_t(got);
        if (errno != EINTR)
            return -1;
    }
}

}  // namespace vn::sys
