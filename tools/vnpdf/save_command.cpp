#include "tool_checks.h"
#include "tool_commands.h"

#include "vnpdf/codecs.h"
#include "vnpdf/records.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace vntool {

namespace {

// An update's strongKey is also the revision the file must have.
constexpr uint32_t kStrongRevision = 3;

// How the page goes into FILE: a new file, or an update of an existing one.
enum class SaveMode { newFile, append, insert, replace };



const char kSaveUsage[] =
    "usage: vnpdf save IMAGE.png OUT.pdf [--bpp 1|2|4|8|24] [--dpi-size]\n"
    "                  [--coding raw|g3|g3-2d|g4|jpeg|jpeg422|jpeg420|lzw] [--wrap a85|hex]\n"
    "                  [--quality F] [--kernel-coders]\n"
    "                  [--user-password-file F|-] [--owner-password-file F|-] [--strong]\n"
    "                  [--permissions LIST] [--append | --insert N | --replace N]\n";

struct Coding {
    const char* name;
    int32_t formatCode;
};

const Coding kCodings[] = {
    {"raw", kSaveFormatRaw},         {"g3", kSaveFormatFaxG3OneD},        {"g3-2d", kSaveFormatFaxG3TwoD},
    {"g4", kSaveFormatFaxG4},        {"jpeg", kSaveFormatJpeg444},        {"jpeg422", kSaveFormatJpeg422},
    {"jpeg420", kSaveFormatJpeg420}, {"lzw", kSaveFormatLzw},
};

struct Permission {
    const char* name;
    uint32_t bits;
};

// The permission bits of the standard security handler by name.
const Permission kPermissions[] = {
    {"print", 0x4},    {"modify", 0x8},     {"copy", 0x10},        {"annotate", 0x20},
    {"fill", 0x100},   {"extract", 0x200},  {"assemble", 0x400},   {"print-high", 0x800},
    {"all", 0xF3C},    {"none", 0},
};

int usage()
{
    std::fputs(kSaveUsage, stderr);
    return 2;
}

// A comma-separated list of permission names: true and the bits, or false
// after printing the unknown name.
bool parsePermissions(const char* list, uint32_t* bits)
{
    *bits = 0;
    const char* at = list;
    while (*at) {
        size_t length = std::strcspn(at, ",");
        bool known = false;
        for (const Permission& permission : kPermissions)
            if (std::strlen(permission.name) == length && !std::strncmp(at, permission.name, length)) {
                *bits |= permission.bits;
                known = true;
            }
        if (!known) {
            std::fprintf(stderr, "vnpdf: unknown permission \"%.*s\"; known: print, modify, copy, annotate, fill, "
                                 "extract, assemble, print-high, all, none\n",
                         int(length), at);
            return false;
        }
        at += length;
        if (*at == ',')
            ++at;
    }
    return true;
}

bool parseCoding(const char* name, int32_t* formatCode)
{
    for (const Coding& coding : kCodings)
        if (!std::strcmp(name, coding.name)) {
            *formatCode = coding.formatCode;
            return true;
        }
    std::fprintf(stderr, "vnpdf: --coding takes raw, g3, g3-2d, g4, jpeg, jpeg422, jpeg420 or lzw, not %s\n", name);
    return false;
}

}  // namespace

int runSave(const ToolOptions& options, int argc, char** argv)
{
    const char* image = nullptr;
    const char* output = nullptr;
    const char* userPasswordFile = nullptr;
    const char* ownerPasswordFile = nullptr;
    int32_t bitsPerPixel = 0;
    int32_t formatCode = kSaveFormatRaw;
    uint32_t optionFlags = 0;
    uint32_t quality = 2;
    uint32_t permissions = 0;
    bool strong = false;
    SaveMode mode = SaveMode::newFile;
    int32_t page = 0;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "--bpp") && hasValue) {
            const char* depth = argv[++i];
            size_t digits = std::strspn(depth, "0123456789");
            bitsPerPixel = digits > 0 && digits <= 2 && depth[digits] == '\0' ? std::atoi(depth) : 0;
            if (bitsPerPixel != 1 && bitsPerPixel != 2 && bitsPerPixel != 4 && bitsPerPixel != 8 &&
                bitsPerPixel != 24) {
                std::fprintf(stderr, "vnpdf: --bpp takes 1, 2, 4, 8 or 24, not %s\n", printableName(argv[i]).c_str());
                return 2;
            }
        } else if (!std::strcmp(arg, "--dpi-size")) {
            optionFlags |= kSaveSizeByResolution;
        } else if (!std::strcmp(arg, "--coding") && hasValue) {
            if (!parseCoding(argv[++i], &formatCode))
                return 2;
        } else if (!std::strcmp(arg, "--wrap") && hasValue) {
            const char* wrap = argv[++i];
            if (!std::strcmp(wrap, "a85")) {
                optionFlags |= kSaveAscii85;
            } else if (!std::strcmp(wrap, "hex")) {
                optionFlags |= kSaveAsciiHex;
            } else {
                std::fprintf(stderr, "vnpdf: --wrap takes a85 or hex, not %s\n", wrap);
                return 2;
            }
        } else if (!std::strcmp(arg, "--quality") && hasValue) {
            int32_t value = 0;
            if (!readNumber("--quality", argv[++i], 2, 255, &value))
                return 2;
            quality = uint32_t(value);
        } else if (!std::strcmp(arg, "--append") && mode == SaveMode::newFile) {
            mode = SaveMode::append;
        } else if ((!std::strcmp(arg, "--insert") || !std::strcmp(arg, "--replace")) && mode == SaveMode::newFile &&
                   hasValue) {
            mode = arg[2] == 'i' ? SaveMode::insert : SaveMode::replace;
            if (!readNumber(arg, argv[++i], 1, INT32_MAX, &page))
                return 2;
        } else if (!std::strcmp(arg, "--kernel-coders")) {
            optionFlags |= kSaveThroughKernel;
        } else if (!std::strcmp(arg, "--user-password-file") && hasValue) {
            userPasswordFile = argv[++i];
        } else if (!std::strcmp(arg, "--owner-password-file") && hasValue) {
            ownerPasswordFile = argv[++i];
        } else if (!std::strcmp(arg, "--strong")) {
            strong = true;
        } else if (!std::strcmp(arg, "--permissions") && hasValue) {
            if (!parsePermissions(argv[++i], &permissions))
                return 2;
        } else if (arg[0] == '-' && arg[1]) {
            return usage();
        } else if (!image) {
            image = arg;
        } else if (!output) {
            output = arg;
        } else {
            return usage();
        }
    }
    if (!image || !output)
        return usage();
    if (int status = checkInputFile(image))
        return status;
    if (userPasswordFile && ownerPasswordFile && !std::strcmp(userPasswordFile, "-") &&
        !std::strcmp(ownerPasswordFile, "-")) {
        std::fputs("vnpdf: only one password can come from standard input\n", stderr);
        return 2;
    }

    vnk::Bitmap* bitmap = nullptr;
    int32_t result = vnk::readPngFile(image, vnk::kRowOrderBottomUp, &bitmap);
    if (result != 1) {
        std::fprintf(stderr, "vnpdf: cannot read %s: %d (%s)\n", printableName(image).c_str(), result,
                     vnkResultMessage(result));
        return 1;
    }
    if (bitsPerPixel == 0) {
        bitsPerPixel = bitmap->header.bitsPerPixel > 8 ? 24 : bitmap->header.bitsPerPixel;
        // Each coding takes the depths it can store.
        if (formatCode >= kSaveFormatFaxG3OneD && formatCode <= kSaveFormatFaxG4)
            bitsPerPixel = 1;
        else if (formatCode >= kSaveFormatJpeg444 && formatCode <= kSaveFormatJpeg420 && bitsPerPixel != 24)
            bitsPerPixel = 8;
    }

    vnk::FilterLibrary library{};
    if (!loadFilter(options, &library)) {
        vnk::freeBitmap(bitmap);
        return 1;
    }
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    SaveRequest* request = vnk::createSaveRequest(output, &bitmap->header, bitsPerPixel, formatCode, &caller);
    if (!request) {
        reportFailure("building the save request", -1);
        vnk::unloadFilterLibrary(&library);
        vnk::freeBitmap(bitmap);
        return 1;
    }
    bool passwordsRead =
        (!userPasswordFile ||
         readPasswordFile(userPasswordFile, request->userPassword, sizeof request->userPassword)) &&
        (!ownerPasswordFile ||
         readPasswordFile(ownerPasswordFile, request->ownerPassword, sizeof request->ownerPassword));
    if (passwordsRead) {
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
            optionFlags |= kSaveInsert;
            break;
        case SaveMode::replace:
            request->options->pageNumber = page;
            optionFlags |= kSaveReplace;
            break;
        }
        request->options->flags |= optionFlags;
        request->qualityFactor = quality;
        request->strongKey = strong ? (mode == SaveMode::newFile ? 1 : kStrongRevision) : 0;
        request->permissions = permissions;
        std::fprintf(stderr, "vnpdf: saving %s (%d x %d pixels), bits per pixel: %d ...\n", printableName(image).c_str(),
                     bitmap->header.width, bitmap->header.height, bitsPerPixel);
        result = library.fltSave(request);
    }
    std::memset(request->userPassword, 0, sizeof request->userPassword);
    std::memset(request->ownerPassword, 0, sizeof request->ownerPassword);
    vnk::freeSaveRequest(request);
    vnk::unloadFilterLibrary(&library);
    vnk::freeBitmap(bitmap);
    if (!passwordsRead)
        return 2;
    if (result != 1) {
        reportFailure("fltSave", result);
        return 1;
    }
    struct stat st;
    long size = stat(output, &st) == 0 ? long(st.st_size) : -1;
    std::printf("%s %s (%ld bytes)\n", mode == SaveMode::newFile ? "wrote" : "updated", printableName(output).c_str(),
                size);
    return 0;
}

}  // namespace vntool
