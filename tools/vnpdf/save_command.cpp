#include "file_identity.h"
#include "save_target.h"
#include "tool_checks.h"
#include "tool_commands.h"

#include "vnpdf/codecs.h"
#include "vnpdf/permissions.h"
#include "vnpdf/records.h"
#include "vnpdf/results.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace vntool {

namespace {

// How the page goes into FILE: a new file, or an update of an existing one.
enum class SaveMode { newFile, append, insert, replace };

const char kSaveUsage[] =
    "usage: vnpdf save IMAGE.png OUT.pdf [--bpp 1|2|4|8|24] [--dpi-size]\n"
    "                  [--coding raw|g3|g3-2d|g4|jpeg|jpeg422|jpeg420|lzw] [--wrap a85|hex]\n"
    "                  [--quality F] [--kernel-coders]\n"
    "                  [--user-password-file F|-] [--owner-password-file F|-] [--strong]\n"
    "                  [--permissions LIST] [--append | --insert N | --replace N]\n";

// The depths each coding stores, as the writer takes them.
constexpr int32_t kEveryDepth[] = {1, 2, 4, 8, 24};
constexpr int32_t kFaxDepths[] = {1};
constexpr int32_t kJpegDepths[] = {8, 24};

struct Coding {
    const char* name;
    int32_t formatCode;
    const int32_t* depths;
    size_t depthCount;

    bool takes(int32_t depth) const
    {
        for (size_t i = 0; i < depthCount; ++i)
            if (depths[i] == depth)
                return true;
        return false;
    }
};

template <size_t count>
constexpr Coding codingRow(const char* name, int32_t formatCode, const int32_t (&depths)[count])
{
    return {name, formatCode, depths, count};
}

const Coding kCodings[] = {
    codingRow("raw", kSaveFormatRaw, kEveryDepth),          codingRow("g3", kSaveFormatFaxG3OneD, kFaxDepths),
    codingRow("g3-2d", kSaveFormatFaxG3TwoD, kFaxDepths),   codingRow("g4", kSaveFormatFaxG4, kFaxDepths),
    codingRow("jpeg", kSaveFormatJpeg444, kJpegDepths),     codingRow("jpeg422", kSaveFormatJpeg422, kJpegDepths),
    codingRow("jpeg420", kSaveFormatJpeg420, kJpegDepths),  codingRow("lzw", kSaveFormatLzw, kEveryDepth),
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

// "a, b or c" of the names of a table's rows.
template <typename Row, size_t count>
std::string nameList(const Row (&rows)[count], const char* last)
{
    std::string list;
    for (size_t i = 0; i < count; ++i)
        list += std::string(i == 0 ? "" : i + 1 == count ? last : ", ") + rows[i].name;
    return list;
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
            std::fprintf(stderr, "vnpdf: unknown permission \"%s\"; known: %s\n",
                         printableName(std::string(at, length).c_str()).c_str(),
                         nameList(kPermissions, ", ").c_str());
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
    std::fprintf(stderr, "vnpdf: --coding takes %s, not %s\n", nameList(kCodings, " or ").c_str(),
                 printableName(name).c_str());
    return false;
}

// The depth a picture of its own depth is stored at: its own when the
// coding takes it, else the next the coding takes above it, else the
// deepest the coding takes.
int32_t defaultDepth(const Coding& coding, int32_t ownDepth)
{
    for (size_t i = 0; i < coding.depthCount; ++i)
        if (coding.depths[i] >= ownDepth)
            return coding.depths[i];
    return coding.depths[coding.depthCount - 1];
}

// What an update needs of the output before anything is read: a regular
// file that is there. 0, or the exit status after printing why.
int checkUpdatedFile(const char* output)
{
    struct stat st;
    if (stat(output, &st) != 0) {
        std::fprintf(stderr, "vnpdf: cannot update %s: %s\n", printableName(output).c_str(), std::strerror(errno));
        return kExitFailure;
    }
    return checkInputFile(output);
}

// An output that is the picture itself (through any link or other name) is
// refused: the save would destroy its own input.
int checkOutputIsNotInput(const char* image, const char* output)
{
    if (!sameFile(image, output))
        return 0;
    std::fprintf(stderr, "vnpdf: %s is the picture %s itself: give another output file\n",
                 printableName(output).c_str(), printableName(image).c_str());
    return kExitUsage;
}

// Holds what a save took, released whichever way runSave leaves.
struct SaveResources {
    vnk::Bitmap* bitmap = nullptr;
    vnk::FilterLibrary library{};
    bool libraryLoaded = false;
    SaveRequest* request = nullptr;
    NewFileTarget target;
    SaveResources() = default;
    SaveResources(const SaveResources&) = delete;
    SaveResources& operator=(const SaveResources&) = delete;
    ~SaveResources()
    {
        if (request) {
            wipePassword(request->userPassword, sizeof request->userPassword);
            wipePassword(request->ownerPassword, sizeof request->ownerPassword);
            vnk::freeSaveRequest(request);
        }
        if (libraryLoaded)
            vnk::unloadFilterLibrary(&library);
        vnk::freeBitmap(bitmap);
        discardNewFileTarget(&target);
    }
};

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
    bool permissionsGiven = false;
    bool strong = false;
    SaveMode mode = SaveMode::newFile;
    int32_t page = 0;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "--bpp") && hasValue) {
            if (!readDepth("--bpp", argv[++i], kEveryDepth, &bitsPerPixel))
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
            permissionsGiven = true;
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
    if (bitsPerPixel != 0 && !coding->takes(bitsPerPixel)) {
        std::fprintf(stderr, "vnpdf: --coding %s takes --bpp %s, not %d\n", coding->name,
                     depthList(coding->depths, coding->depthCount).c_str(), bitsPerPixel);
        return kExitUsage;
    }
    const bool passwordGiven = userPasswordFile || ownerPasswordFile;
    if ((strong || permissionsGiven) && !passwordGiven) {
        std::fprintf(stderr, "vnpdf: %s applies to an encrypted file: give --user-password-file or "
                             "--owner-password-file\n",
                     strong ? "--strong" : "--permissions");
        return kExitUsage;
    }
    if (userPasswordFile && ownerPasswordFile && !std::strcmp(userPasswordFile, "-") &&
        !std::strcmp(ownerPasswordFile, "-")) {
        std::fputs("vnpdf: only one password can come from standard input\n", stderr);
        return kExitUsage;
    }
    if (int status = checkInputFile(image))
        return status;
    if (int status = checkOutputIsNotInput(image, output))
        return status;
    if (int status = mode == SaveMode::newFile ? checkInputFile(output) : checkUpdatedFile(output))
        return status;

    PasswordBuffer userPassword;
    PasswordBuffer ownerPassword;
    if ((userPasswordFile &&
         !readPasswordFile(userPasswordFile, kSavePasswordLimit, userPassword.text, sizeof userPassword.text)) ||
        (ownerPasswordFile &&
         !readPasswordFile(ownerPasswordFile, kSavePasswordLimit, ownerPassword.text, sizeof ownerPassword.text)))
        return kExitUsage;
    // Empty passwords are no passwords to the writer: the file would not be
    // encrypted at all.
    if (passwordGiven && !userPassword.text[0] && !ownerPassword.text[0]) {
        std::fputs("vnpdf: every password given is empty, and empty passwords encrypt nothing\n", stderr);
        return kExitUsage;
    }

    SaveResources held;
    int32_t result = vnk::readPngFile(image, vnk::kRowOrderBottomUp, &held.bitmap);
    if (result != 1) {
        std::string cause = pictureCause(image);
        std::fprintf(stderr, "vnpdf: cannot read %s: %d (%s)%s%s\n", printableName(image).c_str(), result,
                     vnkResultMessage(result), cause.empty() ? "" : ": ", cause.c_str());
        return kExitFailure;
    }
    const int32_t ownDepth = held.bitmap->header.bitsPerPixel;
    if (bitsPerPixel == 0)
        bitsPerPixel = defaultDepth(*coding, ownDepth > 8 ? 24 : ownDepth);

    if (!loadFilter(options, &held.library))
        return kExitFailure;
    held.libraryLoaded = true;
    // A new file is written beside the output and put in its place once
    // whole; an update's password check opens the file by name.
    std::string filterOutput;
    if (mode == SaveMode::newFile) {
        if (!createNewFileTarget(output, &held.target))
            return kExitFailure;
        filterOutput = held.target.temporary;
    } else {
        filterOutput = filterFileName(output);
    }
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    held.request =
        vnk::createSaveRequest(filterOutput.c_str(), &held.bitmap->header, bitsPerPixel, formatCode, &caller);
    SaveRequest* request = held.request;
    if (!request) {
        reportFailure("building the save request", -1);
        return kExitFailure;
    }
    static_assert(sizeof userPassword.text <= sizeof request->userPassword, "a password fits the request");
    std::memcpy(request->userPassword, userPassword.text, sizeof userPassword.text);
    std::memcpy(request->ownerPassword, ownerPassword.text, sizeof ownerPassword.text);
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
                 held.bitmap->header.width, held.bitmap->header.height, bitsPerPixel);
    // Made before the save: once the file has changed, memory running out
    // can no longer make the tool call the save a failure.
    const std::string shownOutput = printableName(output);
    result = held.library.fltSave(request);
    if (result != 1) {
        reportFailure("fltSave", result,
                      result == vn::kErrorCreateFailed ? outputCause(output) : failureCause("fltSave", result, output));
        return kExitFailure;
    }
    if (mode == SaveMode::newFile && !commitNewFileTarget(&held.target))
        return kExitFailure;
    struct stat st;
    long size = stat(output, &st) == 0 ? long(st.st_size) : -1;
    std::printf("%s %s (%ld bytes)\n", mode == SaveMode::newFile ? "wrote" : "updated", shownOutput.c_str(), size);
    return kExitSuccess;
}

}  // namespace vntool
