// vnpdf render: describes a page with fltInfo and rasterises it with
// fltLoad into a kernel bitmap, as the kernel does, then stores it as PNG.
#include "tool_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace vntool {

namespace {

constexpr uint32_t kWholePage = 0x01;
constexpr int32_t kAlphaBits = 4;

int usage()
{
    std::fputs("usage: vnpdf render FILE -o OUT.png [--page N|--pages all] [--dpi X[,Y]]\n"
               "                        [--bpp 1|4|8|16|24|32] [--whole-page] [--password-file FILE|-]\n",
               stderr);
    return 2;
}

struct RenderSettings {
    const char* fileName = nullptr;
    const char* output = nullptr;
    const char* passwordSource = nullptr;
    int32_t page = 1;
    bool allPages = false;
    int32_t xResolution = 72;
    int32_t yResolution = 72;
    int32_t bitsPerPixel = 0;
    bool wholePage = false;
    char password[64] = {};
};

// A whole decimal number, all of the text, above 0 and at most limit; or -1.
int32_t positiveNumber(const char* text, int32_t limit)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > limit)
        return -1;
    return int32_t(value);
}

bool parseResolution(const char* text, RenderSettings* settings)
{
    std::string value = text;
    size_t comma = value.find(',');
    std::string x = value.substr(0, comma);
    std::string y = comma == std::string::npos ? x : value.substr(comma + 1);
    char* end = nullptr;
    long xValue = std::strtol(x.c_str(), &end, 10);
    bool xWhole = !x.empty() && *end == '\0';
    long yValue = std::strtol(y.c_str(), &end, 10);
    bool yWhole = !y.empty() && *end == '\0';
    if (!xWhole || !yWhole || xValue < 1 || yValue < 1 || xValue > 10000 || yValue > 10000)
        return false;
    settings->xResolution = int32_t(xValue);
    settings->yResolution = int32_t(yValue);
    return true;
}

// The output name of page k: "%d" replaced by the number (one "%d" only).
std::string pageOutputName(const char* pattern, int32_t page)
{
    std::string name = pattern;
    size_t at = name.find("%d");
    if (at != std::string::npos)
        name.replace(at, 2, std::to_string(page));
    return name;
}

bool onePageMarker(const char* pattern)
{
    const char* first = std::strstr(pattern, "%d");
    return first && !std::strstr(first + 2, "%d");
}

// Describes the page: 1 with the FileInfo, or the filter's result.
int32_t describePage(const vnk::FilterLibrary& library, const RenderSettings& settings, int32_t page,
                     vnk::CallerContext* caller, FileInfo* info)
{
    InfoRequest* request = vnk::createInfoRequest(settings.fileName, page, settings.xResolution,
                                                  settings.yResolution, settings.bitsPerPixel, caller);
    if (!request)
        return -1;
    if (settings.wholePage)
        request->flags |= kWholePage;
    std::memcpy(request->password, settings.password, sizeof request->password);
    int32_t result = library.fltInfo(request);
    std::memset(request->password, 0, sizeof request->password);
    *info = *request->fileInfo;
    vnk::freeInfoRequest(request);
    return result;
}

// Rasterises the described page into a new bitmap: 1, or the failure.
int32_t loadPage(const vnk::FilterLibrary& library, const RenderSettings& settings, const FileInfo& info,
                 vnk::CallerContext* caller, vnk::Bitmap** bitmap)
{
    *bitmap = vnk::createPageBitmap(&info);
    if (!*bitmap)
        return -1;
    LoadRequest* request = vnk::createLoadRequest(settings.fileName, &info, &(*bitmap)->header, info.pageNumber,
                                                  settings.xResolution, settings.yResolution, caller);
    if (!request)
        return -1;
    if (settings.wholePage)
        request->flags |= kWholePage;
    request->textAlphaBits = kAlphaBits;
    request->graphicsAlphaBits = kAlphaBits;
    std::memcpy(request->password, settings.password, sizeof request->password);
    int32_t result = library.fltLoad(request);
    std::memset(request->password, 0, sizeof request->password);
    vnk::freeLoadRequest(request);
    return result;
}

int renderPages(const vnk::FilterLibrary& library, const RenderSettings& settings)
{
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    FileInfo info{};
    int32_t result = describePage(library, settings, settings.page, &caller, &info);
    if (result != 1) {
        reportFailure("fltInfo", result);
        return 1;
    }
    const int32_t first = settings.allPages ? 1 : info.pageNumber;
    const int32_t last = settings.allPages ? info.pageCount : info.pageNumber;
    const bool progress = settings.allPages && isatty(STDERR_FILENO);
    for (int32_t page = first; page <= last; ++page) {
        if (page != settings.page || settings.allPages) {
            result = describePage(library, settings, page, &caller, &info);
            if (result != 1) {
                reportFailure("fltInfo", result);
                return 1;
            }
        }
        if (progress)
            std::fprintf(stderr, "\rvnpdf: page %d of %d", page, last);
        vnk::Bitmap* bitmap = nullptr;
        result = loadPage(library, settings, info, &caller, &bitmap);
        std::string output = settings.allPages ? pageOutputName(settings.output, page) : settings.output;
        if (result == 1)
            result = vnk::writePngFile(output.c_str(), bitmap);
        else if (progress)
            std::fputc('\n', stderr);
        vnk::freeBitmap(bitmap);
        if (result != 1) {
            reportFailure(bitmap ? "fltLoad" : "making the bitmap", result);
            return 1;
        }
    }
    if (progress)
        std::fputc('\n', stderr);
    return 0;
}

}  // namespace

int runRender(const ToolOptions& options, int argc, char** argv)
{
    RenderSettings settings;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "-o") && hasValue) {
            settings.output = argv[++i];
        } else if (!std::strcmp(arg, "--page") && hasValue) {
            settings.page = positiveNumber(argv[++i], 1000000);
            if (settings.page < 1) {
                std::fprintf(stderr, "vnpdf: --page takes a page number from 1, not %s\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(arg, "--pages") && hasValue) {
            if (std::strcmp(argv[++i], "all")) {
                std::fprintf(stderr, "vnpdf: --pages takes all, not %s\n", argv[i]);
                return 2;
            }
            settings.allPages = true;
        } else if (!std::strcmp(arg, "--dpi") && hasValue) {
            if (!parseResolution(argv[++i], &settings)) {
                std::fprintf(stderr, "vnpdf: --dpi takes X or X,Y from 1 to 10000, not %s\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(arg, "--bpp") && hasValue) {
            int32_t bits = positiveNumber(argv[++i], 32);
            if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
                std::fprintf(stderr, "vnpdf: --bpp takes 1, 4, 8, 16, 24 or 32, not %s\n", argv[i]);
                return 2;
            }
            settings.bitsPerPixel = bits;
        } else if (!std::strcmp(arg, "--password-file") && hasValue) {
            settings.passwordSource = argv[++i];
        } else if (!std::strcmp(arg, "--whole-page")) {
            settings.wholePage = true;
        } else if (arg[0] == '-' && arg[1]) {
            return usage();
        } else if (!settings.fileName) {
            settings.fileName = arg;
        } else {
            return usage();
        }
    }
    if (!settings.fileName || !settings.output)
        return usage();
    if (settings.allPages && !onePageMarker(settings.output)) {
        std::fputs("vnpdf: --pages all needs one %d in the output name, for the page number\n", stderr);
        return 2;
    }
    if (settings.passwordSource &&
        !readPasswordFile(settings.passwordSource, settings.password, sizeof settings.password))
        return 1;

    vnk::FilterLibrary library{};
    if (!loadFilter(options, &library))
        return 1;
    int status = renderPages(library, settings);
    std::memset(settings.password, 0, sizeof settings.password);
    vnk::unloadFilterLibrary(&library);
    return status;
}

}  // namespace vntool
