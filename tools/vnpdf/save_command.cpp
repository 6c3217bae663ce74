#include "tool_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace vntool {

namespace {

constexpr int32_t kRawFormat = 146;
constexpr uint32_t kSizeByResolution = 0x1000000;
constexpr uint32_t kReplacePage = 0x400;
constexpr uint32_t kInsertPage = 0x800;

// How the page goes into FILE: a new file, or an update of an existing one.
enum class SaveMode { newFile, append, insert, replace };

bool pageArgument(const char* text, int32_t* page)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 1 || value > 0x7FFFFFFF)
        return false;
    *page = int32_t(value);
    return true;
}

int usage()
{
    std::fputs("usage: vnpdf save IMAGE.png OUT.pdf [--bpp 1|2|4|8|24] [--dpi-size]\n"
               "                      [--append | --insert N | --replace N]\n",
               stderr);
    return 2;
}

}  // namespace

int runSave(const ToolOptions& options, int argc, char** argv)
{
    const char* image = nullptr;
    const char* output = nullptr;
    int32_t bitsPerPixel = 0;
    bool byResolution = false;
    SaveMode mode = SaveMode::newFile;
    int32_t page = 0;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--bpp") && i + 1 < argc) {
            bitsPerPixel = std::atoi(argv[++i]);
            if (bitsPerPixel != 1 && bitsPerPixel != 2 && bitsPerPixel != 4 && bitsPerPixel != 8 &&
                bitsPerPixel != 24) {
                std::fprintf(stderr, "vnpdf: --bpp takes 1, 2, 4, 8 or 24, not %s\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--dpi-size")) {
            byResolution = true;
        } else if (!std::strcmp(argv[i], "--append") && mode == SaveMode::newFile) {
            mode = SaveMode::append;
        } else if ((!std::strcmp(argv[i], "--insert") || !std::strcmp(argv[i], "--replace")) &&
                   mode == SaveMode::newFile && i + 1 < argc) {
            mode = argv[i][2] == 'i' ? SaveMode::insert : SaveMode::replace;
            if (!pageArgument(argv[++i], &page)) {
                std::fprintf(stderr, "vnpdf: %s takes a page number from 1, not %s\n", argv[i - 1], argv[i]);
                return 2;
            }
        } else if (argv[i][0] == '-' && argv[i][1]) {
            return usage();
        } else if (!image) {
            image = argv[i];
        } else if (!output) {
            output = argv[i];
        } else {
            return usage();
        }
    }
    if (!image || !output)
        return usage();

    vnk::Bitmap* bitmap = nullptr;
    int32_t result = vnk::readPngFile(image, vnk::kRowOrderBottomUp, &bitmap);
    if (result != 1) {
        std::fprintf(stderr, "vnpdf: cannot read %s: %d (%s)\n", image, result, vnkResultMessage(result));
        return 1;
    }
    if (bitsPerPixel == 0)
        bitsPerPixel = bitmap->header.bitsPerPixel > 8 ? 24 : bitmap->header.bitsPerPixel;

    vnk::FilterLibrary library{};
    if (!loadFilter(options, &library)) {
        vnk::freeBitmap(bitmap);
        return 1;
    }
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    SaveRequest* request = vnk::createSaveRequest(output, &bitmap->header, bitsPerPixel, kRawFormat, &caller);
    if (!request) {
        reportFailure("building the save request", -1);
        vnk::unloadFilterLibrary(&library);
        vnk::freeBitmap(bitmap);
        return 1;
    }
    // A new file: page 1 writes the file anew; -1 appends.
    switch (mode) {
    case SaveMode::newFile:
        request->options->pageNumber = 1;
        break;
    case SaveMode::append:
        request->options->pageNumber = -1;
        break;
    case SaveMode::insert:
        request->options->pageNumber = page;
        request->options->flags |= kInsertPage;
        break;
    case SaveMode::replace:
        request->options->pageNumber = page;
        request->options->flags |= kReplacePage;
        break;
    }
    if (byResolution)
        request->options->flags |= kSizeByResolution;
    std::fprintf(stderr, "vnpdf: saving %s (%d x %d pixels), bits per pixel: %d ...\n", image, bitmap->header.width,
                 bitmap->header.height, bitsPerPixel);
    result = library.fltSave(request);
    vnk::freeSaveRequest(request);
    vnk::unloadFilterLibrary(&library);
    vnk::freeBitmap(bitmap);
    if (result != 1) {
        reportFailure("fltSave", result);
        return 1;
    }
    struct stat st;
    long size = stat(output, &st) == 0 ? long(st.st_size) : -1;
    std::printf("wrote %s (%ld bytes)\n", output, size);
    return 0;
}

}  // namespace vntool
