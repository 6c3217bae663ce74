#include "password_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vntool {

namespace {

// One read of fd into the room there is: how many bytes, 0 at the end or
// after a failure. A descriptor opened without blocking (a FIFO, a
// terminal) is waited on only while a writer holds it open.
size_t readSome(int fd, char* into, size_t room, FirstLine* read)
{
    for (;;) {
        ssize_t got = ::read(fd, into, room);
        if (got >= 0)
            return size_t(got);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd waiting = {fd, POLLIN, 0};
            if (poll(&waiting, 1, -1) < 0 && errno != EINTR) {
                read->readError = std::strerror(errno);
                return 0;
            }
            continue;
        }
        read->readError = std::strerror(errno);
        return 0;
    }
}

}  // namespace

void readFirstLineOf(const char* source, char* line, size_t want, FirstLine* read)
{
    const bool fromStandardInput = !std::strcmp(source, "-");
    // Without O_NONBLOCK, opening a FIFO that no one writes to would wait
    // for ever.
    int fd = fromStandardInput ? STDIN_FILENO : open(source, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        read->openError = std::strerror(errno);
        return;
    }
    struct stat st;
    bool known = fstat(fd, &st) == 0;
    read->folder = known && S_ISDIR(st.st_mode);
    read->fifo = known && S_ISFIFO(st.st_mode);
    if (!read->folder)
        readLineWith(line, want, read, [&](char* into, size_t room) { return readSome(fd, into, room, read); });
    if (!fromStandardInput)
        close(fd);
}

}  // namespace vntool
