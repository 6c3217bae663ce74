#include "tool_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vntool {

bool loadFilter(const ToolOptions& options, vnk::FilterLibrary* library)
{
    std::string path = options.filterPath;
    if (path.empty()) {
        const char* fromEnvironment = std::getenv("VNPDF_FILTER");
        path = fromEnvironment && *fromEnvironment ? fromEnvironment : VN_DEFAULT_FILTER;
    }
    int32_t result = vnk::loadFilterLibrary(path.c_str(), library);
    if (result == 1)
        return true;
    std::fprintf(stderr, "vnpdf: cannot load the filter library %s: %d (%s)%s%s\n", path.c_str(), result,
                 vnkResultMessage(result), library->errorText[0] ? ": " : "", library->errorText);
    return false;
}

void reportFailure(const char* what, int32_t code)
{
    std::fprintf(stderr, "vnpdf: %s failed: %d (%s)\n", what, code, vnkResultMessage(code));
}

bool readPassword(const char* source, char* password, size_t size)
{
    FILE* file = std::strcmp(source, "-") ? std::fopen(source, "rb") : stdin;
    if (!file) {
        std::fprintf(stderr, "vnpdf: cannot open the password file %s\n", source);
        return false;
    }
    char line[256];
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
        std::fprintf(stderr, "vnpdf: the password is longer than %zu bytes\n", size - 1);
    std::memset(line, 0, sizeof line);
    return fits;
}

}  // namespace vntool
