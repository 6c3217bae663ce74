#include "tool_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vntool {

namespace {

constexpr uint32_t kWholePage = 0x01;

int usage()
{
    std::fputs("usage: vnpdf info FILE [--page N] [--dpi X[,Y]] [--bpp B] [--whole-page] [--json]\n"
               "                      [--password-file FILE|-]\n",
               stderr);
    return 2;
}

const char* formatName(int32_t code)
{
    switch (code) {
    case 146:
        return "PDF";
    case 222:
        return "PostScript";
    case 16:
        return "EPS";
    default:
        return "unknown";
    }
}

// Reads the first line of the file (or of standard input for "-") into the
// password field, which holds 63 bytes and a NUL. False after printing why.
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

std::string jsonText(const char* text)
{
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

}  // namespace

int runInfo(const ToolOptions& options, int argc, char** argv)
{
    const char* fileName = nullptr;
    const char* passwordSource = nullptr;
    int32_t page = 1, xResolution = 72, yResolution = 72, bitsPerPixel = 0;
    bool wholePage = false, json = false;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "--page") && hasValue) {
            page = std::atoi(argv[++i]);
        } else if (!std::strcmp(arg, "--dpi") && hasValue) {
            const char* value = argv[++i];
            xResolution = yResolution = std::atoi(value);
            if (const char* comma = std::strchr(value, ','))
                yResolution = std::atoi(comma + 1);
            if (xResolution <= 0 || yResolution <= 0) {
                std::fprintf(stderr, "vnpdf: --dpi takes positive numbers, not %s\n", value);
                return 2;
            }
        } else if (!std::strcmp(arg, "--bpp") && hasValue) {
            bitsPerPixel = std::atoi(argv[++i]);
        } else if (!std::strcmp(arg, "--password-file") && hasValue) {
            passwordSource = argv[++i];
        } else if (!std::strcmp(arg, "--whole-page")) {
            wholePage = true;
        } else if (!std::strcmp(arg, "--json")) {
            json = true;
        } else if (arg[0] == '-' && arg[1]) {
            return usage();
        } else if (!fileName) {
            fileName = arg;
        } else {
            return usage();
        }
    }
    if (!fileName)
        return usage();

    vnk::FilterLibrary library{};
    if (!loadFilter(options, &library))
        return 1;
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    InfoRequest* request = vnk::createInfoRequest(fileName, page, xResolution, yResolution, bitsPerPixel, &caller);
    if (!request) {
        reportFailure("building the info request", -1);
        vnk::unloadFilterLibrary(&library);
        return 1;
    }
    if (wholePage)
        request->flags |= kWholePage;
    int32_t result = 1;
    if (passwordSource && !readPassword(passwordSource, request->password, sizeof request->password))
        result = 0;
    if (result == 1)
        result = library.fltInfo(request);
    std::memset(request->password, 0, sizeof request->password);
    const FileInfo info = *request->fileInfo;
    vnk::freeInfoRequest(request);
    vnk::unloadFilterLibrary(&library);
    if (result == 0 && passwordSource)
        return 1;
    if (result != 1) {
        reportFailure("fltInfo", result);
        return 1;
    }

    if (json) {
        std::printf("{\"file\": %s, \"format\": \"%s\", \"formatCode\": %d, \"width\": %d, \"height\": %d, "
                    "\"bitsPerPixel\": %d, \"pageNumber\": %d, \"pageCount\": %d, \"xResolution\": %d, "
                    "\"yResolution\": %d, \"imageSize\": %u}\n",
                    jsonText(fileName).c_str(), formatName(info.formatCode), info.formatCode, info.width,
                    info.height, info.bitsPerPixel, info.pageNumber, info.pageCount, info.xResolution,
                    info.yResolution, uint32_t(info.imageSize));
    } else {
        std::printf("file:          %s\n", fileName);
        std::printf("format:        %s (%d)\n", formatName(info.formatCode), info.formatCode);
        std::printf("page:          %d of %d\n", info.pageNumber, info.pageCount);
        std::printf("size:          %d x %d pixels at %d x %d dpi\n", info.width, info.height, info.xResolution,
                    info.yResolution);
        std::printf("bits/pixel:    %d\n", info.bitsPerPixel);
        std::printf("image size:    %u bytes\n", uint32_t(info.imageSize));
    }
    return 0;
}

}  // namespace vntool
