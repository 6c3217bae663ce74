// Passwords from the first line of a file or of standard input, so that they
// never stand on the command line.
#include "password_source.h"
#include "tool_checks.h"
#include "tool_commands.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace vntool {

namespace {

// The first line's bytes as far as they matter: one more than the longest
// password a command takes shows that a line is too long.
constexpr size_t kLineCapacity = 256;

}  // namespace

bool readPasswordFile(const char* source, const PasswordLimit& limit, char* password, size_t size)
{
    static_assert(kLineCapacity > kSavePasswordLimit.bytes + 1 && kLineCapacity > kOpenPasswordLimit.bytes + 1,
                  "a line longer than any limit fits");
    const bool fromStandardInput = !std::strcmp(source, "-");
    const std::string name = fromStandardInput ? std::string("standard input")
                                               : "the password file " + printableName(source);
    char line[kLineCapacity];
    FirstLine read;
    readFirstLineOf(source, line, limit.bytes, &read);
    if (!read.openError.empty()) {
        std::fprintf(stderr, "vnpdf: cannot open the password file %s: %s\n", printableName(source).c_str(),
                     read.openError.c_str());
        return false;
    }
    std::string refusal;
    if (read.folder)
        refusal = "is a folder";
    else if (!read.readError.empty())
        refusal = "cannot be read: " + read.readError;
    else if (read.length == 0 && !read.ended)
        refusal = read.fifo && !fromStandardInput ? "is a FIFO with nothing to read: no program writes to it"
                                                   : "is empty";
    else if (std::memchr(line, '\0', read.length))
        refusal = "holds a NUL byte in its first line";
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
