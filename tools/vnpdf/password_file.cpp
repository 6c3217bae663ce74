#include "tool_checks.h"
#include "tool_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace vntool {

bool readPasswordFile(const char* source, char* password, size_t size)
{
    FILE* file = std::strcmp(source, "-") ? std::fopen(source, "rb") : stdin;
    // A file that could be read but for memory is no usage error.
    if (!file && errno == ENOMEM)
        throw std::bad_alloc();
    if (!file) {
        std::fprintf(stderr, "vnpdf: cannot open the password file %s: %s\n", printableName(source).c_str(),
                     std::strerror(errno));
        return false;
    }
    char line[1024];
    bool got = std::fgets(line, sizeof line, file) != nullptr;
    if (file != stdin)
        std::fclose(file);
    if (!got)
        line[0] = '\0';
    line[std::strcspn(line, "\r\n")] = '\0';
    bool fits = std::strlen(line) < size;
    if (fits)
        std::strcpy(password, line);
    else
        std::fprintf(stderr, "vnpdf: the password in %s is longer than %zu bytes\n", printableName(source).c_str(),
                     size - 1);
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
