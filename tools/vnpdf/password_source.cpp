#include "password_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vntool {

namespace {

// Reads from fd until the first line ends, the file ends or more than want
// bytes are there. A descriptor opened without blocking (a FIFO, a terminal)
// is waited on only while a writer holds it open.
void readLine(int fd, char* line, size_t want, FirstLine* read)
{
    while (!read->ended && read->length <= want) {
        ssize_t got = ::read(fd, line + read->length, want + 1 - read->length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waiting = {fd, POLLIN, 0};
            if (poll(&waiting, 1, -1) < 0 && errno != EINTR) {
                read->readError = std::strerror(errno);
                return;
            }
            continue;
        }
        if (got < 0) {
            read->readError = std::strerror(errno);
            return;
        }
        if (got == 0)
            return;
        keepReadBytes(line, size_t(got), read);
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
        readLine(fd, line, want, read);
    if (!fromStandardInput)
        close(fd);
}

}  // namespace vntool
