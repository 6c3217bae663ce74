// Passwords from the first line of a file or of standard input, so that they
// never stand on the command line.
#include "tool_checks.h"
#include "tool_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vntool {

namespace {

// The first line's bytes as far as they matter: one more than the longest
// password a command takes shows that a line is too long.
constexpr size_t kLineCapacity = 256;

// What reading the first line found.
struct LineRead {
    size_t length = 0;   // bytes of the first line kept in line
    bool ended = false;  // a CR or LF ended the line
    int error = 0;       // errno of a failed read
};

// Reads from fd until the first line ends, the file ends or more than want
// bytes are there. A descriptor opened without blocking (a FIFO, a terminal)
// is waited on only while a writer holds it open.
void readFirstLine(int fd, char* line, size_t want, LineRead* read)
{
    while (!read->ended && read->length <= want) {
        ssize_t got = ::read(fd, line + read->length, want + 1 - read->length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waiting = {fd, POLLIN, 0};
            if (poll(&waiting, 1, -1) < 0 && errno != EINTR) {
                read->error = errno;
                return;
            }
            continue;
        }
        if (got < 0) {
            read->error = errno;
            return;
        }
        if (got == 0)
            return;
        size_t end = read->length + size_t(got);
        for (size_t i = read->length; i < end; ++i)
            if (line[i] == '\r' || line[i] == '\n') {
                read->ended = true;
                end = i;
                break;
            }
        read->length = end;
    }
}

}  // namespace

bool readPasswordFile(const char* source, const PasswordLimit& limit, char* password, size_t size)
{
    static_assert(kLineCapacity > kSavePasswordLimit.bytes + 1 && kLineCapacity > kOpenPasswordLimit.bytes + 1,
                  "a line longer than any limit fits");
    const bool fromStandardInput = !std::strcmp(source, "-");
    const std::string name = fromStandardInput ? std::string("standard input")
                                               : "the password file " + printableName(source);
    // Without O_NONBLOCK, opening a FIFO that no one writes to would wait
    // for ever.
    int fd = fromStandardInput ? STDIN_FILENO : open(source, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "vnpdf: cannot open the password file %s: %s\n", printableName(source).c_str(),
                     std::strerror(errno));
        return false;
    }
    struct stat st;
    bool known = fstat(fd, &st) == 0;
    char line[kLineCapacity];
    LineRead read;
    std::string refusal;
    if (known && S_ISDIR(st.st_mode)) {
        refusal = "is a folder";
    } else {
        readFirstLine(fd, line, limit.bytes, &read);
        if (read.error)
            refusal = std::string("cannot be read: ") + std::strerror(read.error);
        else if (read.length == 0 && !read.ended)
            refusal = known && S_ISFIFO(st.st_mode) && !fromStandardInput
                          ? "is a FIFO with nothing to read: no program writes to it"
                          : "is empty";
        else if (std::memchr(line, '\0', read.length))
            refusal = "holds a NUL byte in its first line";
    }
    if (!fromStandardInput)
        close(fd);
    bool fits = refusal.empty() && read.length <= limit.bytes && read.length < size;
    if (!refusal.empty()) {
        std::fprintf(stderr, "vnpdf: %s %s\n", name.c_str(), refusal.c_str());
    } else if (!fits) {
        std::fprintf(stderr, "vnpdf: the password in %s is longer than %zu bytes, %s\n",
                     fromStandardInput ? "standard input" : printableName(source).c_str(), limit.bytes,
                     limit.reason);
    } else {
        std::memcpy(password, line, read.length);
        password[read.length] = '\0';
    }
    wipePassword(line, sizeof line);
    return fits;
}

void wipePassword(char* password, size_t size)
{
    volatile char* bytes = password;
    for (size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

}  // namespace vntool
