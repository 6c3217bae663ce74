#include "tool_checks.h"
#include "tool_commands.h"

#include "vnpdf/records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace vntool {

namespace {

int usage()
{
    std::fputs("usage: vnpdf save IMAGE.png OUT.pdf [--bpp 1|2|4|8|24] [--dpi-size]\n", stderr);
    return 2;
}

}  // namespace

int runSave(const ToolOptions& options, int argc, char** argv)
{
    const char* image = nullptr;
    const char* output = nullptr;
    int32_t bitsPerPixel = 0;
    bool byResolution = false;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--bpp") && i + 1 < argc) {
            const char* depth = argv[++i];
            size_t digits = std::strspn(depth, "0123456789");
            bitsPerPixel = digits > 0 && digits <= 2 && depth[digits] == '\0' ? std::atoi(depth) : 0;
            if (bitsPerPixel != 1 && bitsPerPixel != 2 && bitsPerPixel != 4 && bitsPerPixel != 8 &&
                bitsPerPixel != 24) {
                std::fprintf(stderr, "vnpdf: --bpp takes 1, 2, 4, 8 or 24, not %s\n", printableName(argv[i]).c_str());
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--dpi-size")) {
            byResolution = true;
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
    if (int status = checkInputFile(image))
        return status;

    vnk::Bitmap* bitmap = nullptr;
    int32_t result = vnk::readPngFile(image, vnk::kRowOrderBottomUp, &bitmap);
    if (result != 1) {
        std::fprintf(stderr, "vnpdf: cannot read %s: %d (%s)\n", printableName(image).c_str(), result,
                     vnkResultMessage(result));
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
    SaveRequest* request = vnk::createSaveRequest(output, &bitmap->header, bitsPerPixel, kFormatPdf, &caller);
    if (!request) {
        reportFailure("building the save request", -1);
        vnk::unloadFilterLibrary(&library);
        vnk::freeBitmap(bitmap);
        return 1;
    }
    // A new file: page 1 writes the file anew.
    request->options->pageNumber = 1;
    if (byResolution)
        request->options->flags |= kSaveSizeByResolution;
    std::fprintf(stderr, "vnpdf: saving %s (%d x %d pixels), bits per pixel: %d ...\n", printableName(image).c_str(),
                 bitmap->header.width,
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
    std::printf("wrote %s (%ld bytes)\n", printableName(output).c_str(), size);
    return 0;
}

}  // namespace vntool
