#include "tool_commands.h"

#include <cstdio>
#include <cstring>

namespace vntool {

bool readPasswordFile(const char* source, char* password, size_t size)
{
    FILE* file = std::strcmp(source, "-") ? std::fopen(source, "rb") : stdin;
    if (!file) {
        std::fprintf(stderr, "vnpdf: cannot open the password file %s\n", source);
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
        std::fprintf(stderr, "vnpdf: the password in %s is longer than %zu bytes\n", source, size - 1);
    std::memset(line, 0, sizeof line);
    return fits;
}

}  // namespace vntool
