#include "tool_checks.h"
#include "tool_commands.h"

#include "vnpdf/codecs.h"
#include "vnpdf/permissions.h"
#include "vnpdf/records.h"
#include "vnpdf/results.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace vntool {

namespace {

// How the page goes into FILE: a new file, or an update of an existing one.
enum class SaveMode { newFile, append, insert, replace };

constexpr int32_t kSaveDepths[] = {1, 2, 4, 8, 24};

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
    {"print", kPermitPrint},         {"modify", kPermitModify},   {"copy", kPermitCopy},
    {"annotate", kPermitAnnotate},   {"fill", kPermitFillForms},  {"extract", kPermitExtract},
    {"assemble", kPermitAssemble},   {"print-high", kPermitPrintHighQuality},
    {"all", kPermitAll},             {"none", 0},
};

int usage()
{
    std::fputs(kSaveUsage, stderr);
    return kExitUsage;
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
            std::fprintf(stderr, "vnpdf: unknown permission \"%s\"; known: print, modify, copy, annotate, fill, "
                                 "extract, assemble, print-high, all, none\n",
                         printableName(std::string(at, length).c_str()).c_str());
            return false;
        }
        at += length;
        if (*at == ',')
            ++at;
    }
    return true;
}

// The coding by name: true, or false after printing the names it takes.
bool parseCoding(const char* name, const Coding** chosen)
{
    for (const Coding& coding : kCodings)
        if (!std::strcmp(name, coding.name)) {
            *chosen = &coding;
            return true;
        }
    std::fprintf(stderr, "vnpdf: --coding takes raw, g3, g3-2d, g4, jpeg, jpeg422, jpeg420 or lzw, not %s\n",
                 printableName(name).c_str());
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
    const Coding* coding = &kCodings[0];
    uint32_t optionFlags = 0;
    uint32_t quality = kBestJpegQuality;
    bool qualityGiven = false;
    uint32_t permissions = 0;
    bool strong = false;
    SaveMode mode = SaveMode::newFile;
    int32_t page = 0;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "--bpp") && hasValue) {
            if (!readDepth("--bpp", argv[++i], kSaveDepths, &bitsPerPixel))
                return kExitUsage;
        } else if (!std::strcmp(arg, "--dpi-size")) {
            optionFlags |= kSaveSizeByResolution;
        } else if (!std::strcmp(arg, "--coding") && hasValue) {
            if (!parseCoding(argv[++i], &coding))
                return kExitUsage;
        } else if (!std::strcmp(arg, "--wrap") && hasValue) {
            const char* wrap = argv[++i];
            if (!std::strcmp(wrap, "a85")) {
                optionFlags |= kSaveAscii85;
            } else if (!std::strcmp(wrap, "hex")) {
                optionFlags |= kSaveAsciiHex;
            } else {
                std::fprintf(stderr, "vnpdf: --wrap takes a85 or hex, not %s\n", printableName(wrap).c_str());
                return kExitUsage;
            }
        } else if (!std::strcmp(arg, "--quality") && hasValue) {
            int32_t value = 0;
            if (!readNumber("--quality", argv[++i], 2, 255, &value))
                return kExitUsage;
            quality = uint32_t(value);
            qualityGiven = true;
        } else if (!std::strcmp(arg, "--append") && mode == SaveMode::newFile) {
            mode = SaveMode::append;
        } else if ((!std::strcmp(arg, "--insert") || !std::strcmp(arg, "--replace")) && mode == SaveMode::newFile &&
                   hasValue) {
            mode = arg[2] == 'i' ? SaveMode::insert : SaveMode::replace;
            if (!readNumber(arg, argv[++i], 1, INT32_MAX, &page))
                return kExitUsage;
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
                return kExitUsage;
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
    const int32_t formatCode = coding->formatCode;
    // Only the subsampled JPEG codings take a quality; the writer stores 4:4:4
    // JPEG at the best one whatever is asked.
    if (qualityGiven && formatCode != kSaveFormatJpeg422 && formatCode != kSaveFormatJpeg420) {
        std::fprintf(stderr, "vnpdf: --quality applies to --coding jpeg422 and jpeg420 only, not %s%s\n", coding->name,
                     formatCode == kSaveFormatJpeg444 ? ", which is always stored at the best quality" : "");
        return kExitUsage;
    }
    if (int status = checkInputFile(image))
        return status;
    if (userPasswordFile && ownerPasswordFile && !std::strcmp(userPasswordFile, "-") &&
        !std::strcmp(ownerPasswordFile, "-")) {
        std::fputs("vnpdf: only one password can come from standard input\n", stderr);
        return kExitUsage;
    }

    // An update's password check opens the file by name.
    const std::string filterOutput = filterFileName(output);

    vnk::Bitmap* bitmap = nullptr;
    int32_t result = vnk::readPngFile(image, vnk::kRowOrderBottomUp, &bitmap);
    if (result != 1) {
        std::fprintf(stderr, "vnpdf: cannot read %s: %d (%s)\n", printableName(image).c_str(), result,
                     vnkResultMessage(result));
        return kExitFailure;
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
        return kExitFailure;
    }
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    SaveRequest* request =
        vnk::createSaveRequest(filterOutput.c_str(), &bitmap->header, bitsPerPixel, formatCode, &caller);
    if (!request) {
        reportFailure("building the save request", -1);
        vnk::unloadFilterLibrary(&library);
        vnk::freeBitmap(bitmap);
        return kExitFailure;
    }
    bool passwordsRead =
        (!userPasswordFile ||
         readPasswordFile(userPasswordFile, request->userPassword, sizeof request->userPassword)) &&
        (!ownerPasswordFile ||
         readPasswordFile(ownerPasswordFile, request->ownerPassword, sizeof request->ownerPassword));
    std::string shownOutput;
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
        // An update's strongKey is also the revision the file must have.
        request->strongKey = strong ? (mode == SaveMode::newFile ? 1 : uint32_t(kSecurityRevision128Bit)) : 0;
        request->permissions = permissions;
        std::fprintf(stderr, "vnpdf: saving %s (%d x %d pixels), bits per pixel: %d ...\n", printableName(image).c_str(),
                     bitmap->header.width, bitmap->header.height, bitsPerPixel);
        // Named before the file changes: nothing may fail once it has.
        shownOutput = printableName(output);
        result = library.fltSave(request);
    }
    wipePassword(request->userPassword, sizeof request->userPassword);
    wipePassword(request->ownerPassword, sizeof request->ownerPassword);
    vnk::freeSaveRequest(request);
    vnk::unloadFilterLibrary(&library);
    vnk::freeBitmap(bitmap);
    if (!passwordsRead)
        return kExitUsage;
    if (result != 1) {
        reportFailure("fltSave", result,
                      result == vn::kErrorCreateFailed ? outputCause(output) : failureCause("fltSave", result, output));
        return kExitFailure;
    }
    struct stat st;
    long size = stat(output, &st) == 0 ? long(st.st_size) : -1;
    std::printf("%s %s (%ld bytes)\n", mode == SaveMode::newFile ? "wrote" : "updated", shownOutput.c_str(), size);
    return kExitSuccess;
}

}  // namespace vntool
