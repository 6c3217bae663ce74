#include "command_table.h"
#include "file_identity.h"
#include "filter_session.h"
#include "save_choices.h"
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

int usage() { return commandUsage("save"); }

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

// What the command line asks of a save.
struct SaveOptions {
    const char* image = nullptr;
    const char* output = nullptr;
    const char* userPasswordFile = nullptr;
    const char* ownerPasswordFile = nullptr;
    int32_t bitsPerPixel = 0;  // 0: as the picture and the coding give it
    const Coding* coding = &kCodings[0];
    uint32_t optionFlags = 0;
    uint32_t quality = kBestJpegQuality;
    bool qualityGiven = false;
    uint32_t permissions = 0;
    bool permissionsGiven = false;
    bool strong = false;
    SaveMode mode = SaveMode::newFile;
    int32_t page = 0;
};

// One option with its value at argv[*at] (at moves past what it took):
// true, or false with *status the usage error's status after printing why.
bool readSaveOption(int argc, char** argv, int* at, SaveOptions* options, int* status)
{
    const char* arg = argv[*at];
    const bool hasValue = *at + 1 < argc;
    const char* value = hasValue ? argv[*at + 1] : nullptr;
    bool valid = true;
    bool tookValue = hasValue;
    if (!std::strcmp(arg, "--bpp") && hasValue) {
        valid = readDepth("--bpp", value, kSaveDepths, &options->bitsPerPixel);
    } else if (!std::strcmp(arg, "--coding") && hasValue) {
        valid = parseCoding(value, &options->coding);
    } else if (!std::strcmp(arg, "--wrap") && hasValue) {
        uint32_t flag = 0;
        valid = parseWrap(value, &flag);
        options->optionFlags |= flag;
    } else if (!std::strcmp(arg, "--quality") && hasValue) {
        int32_t quality = 0;
        valid = readNumber("--quality", value, 2, 255, &quality);
        options->quality = uint32_t(quality);
        options->qualityGiven = true;
    } else if ((!std::strcmp(arg, "--insert") || !std::strcmp(arg, "--replace")) &&
               options->mode == SaveMode::newFile && hasValue) {
        options->mode = arg[2] == 'i' ? SaveMode::insert : SaveMode::replace;
        valid = readNumber(arg, value, 1, INT32_MAX, &options->page);
    } else if (!std::strcmp(arg, "--user-password-file") && hasValue) {
        options->userPasswordFile = value;
    } else if (!std::strcmp(arg, "--owner-password-file") && hasValue) {
        options->ownerPasswordFile = value;
    } else if (!std::strcmp(arg, "--permissions") && hasValue) {
        valid = parsePermissions(value, &options->permissions);
        options->permissionsGiven = true;
    } else {
        tookValue = false;
        if (!std::strcmp(arg, "--dpi-size"))
            options->optionFlags |= kSaveSizeByResolution;
        else if (!std::strcmp(arg, "--append") && options->mode == SaveMode::newFile)
            options->mode = SaveMode::append;
        else if (!std::strcmp(arg, "--kernel-coders"))
            options->optionFlags |= kSaveThroughKernel;
        else if (!std::strcmp(arg, "--strong"))
            options->strong = true;
        else if (arg[0] == '-' && arg[1])
            valid = false;
        else if (!options->image)
            options->image = arg;
        else if (!options->output)
            options->output = arg;
        else
            valid = false;
        // An unknown option or a word too many: the synopsis says what is taken.
        if (!valid)
            usage();
    }
    if (!valid)
        *status = kExitUsage;
    *at += tookValue ? 2 : 1;
    return valid;
}

// The combinations of options that would do other than asked: 0, or the
// exit status after printing why.
int checkSaveOptions(const SaveOptions& options)
{
    const Coding& coding = *options.coding;
    // Only the subsampled JPEG codings take a quality; the writer stores 4:4:4
    // JPEG at the best one whatever is asked.
    if (options.qualityGiven && coding.formatCode != kSaveFormatJpeg422 && coding.formatCode != kSaveFormatJpeg420) {
        std::fprintf(stderr, "vnpdf: --quality applies to --coding jpeg422 and jpeg420 only, not %s%s\n", coding.name,
                     coding.formatCode == kSaveFormatJpeg444 ? ", which is always stored at the best quality" : "");
        return kExitUsage;
    }
    if (options.bitsPerPixel != 0 && !coding.takes(options.bitsPerPixel)) {
        std::fprintf(stderr, "vnpdf: --coding %s takes --bpp %s, not %d\n", coding.name,
                     depthList(coding.depths, coding.depthCount).c_str(), options.bitsPerPixel);
        return kExitUsage;
    }
    if ((options.strong || options.permissionsGiven) && !options.userPasswordFile && !options.ownerPasswordFile) {
        std::fprintf(stderr, "vnpdf: %s applies to an encrypted file: give --user-password-file or "
                             "--owner-password-file\n",
                     options.strong ? "--strong" : "--permissions");
        return kExitUsage;
    }
    if (options.userPasswordFile && options.ownerPasswordFile && !std::strcmp(options.userPasswordFile, "-") &&
        !std::strcmp(options.ownerPasswordFile, "-")) {
        std::fputs("vnpdf: only one password can come from standard input\n", stderr);
        return kExitUsage;
    }
    return 0;
}

// The command line as a save's options: 0, or the exit status after
// printing why.
int parseSaveOptions(int argc, char** argv, SaveOptions* options)
{
    int status = 0;
    for (int at = 0; at < argc;)
        if (!readSaveOption(argc, argv, &at, options, &status))
            return status;
    if (!options->image || !options->output)
        return usage();
    return checkSaveOptions(*options);
}

// The picture and the output, before anything is read: 0, or the exit
// status after printing why.
int checkSaveFiles(const SaveOptions& options)
{
    if (int status = checkInputFile(options.image))
        return status;
    if (int status = checkOutputIsNotInput(options.image, options.output))
        return status;
    return options.mode == SaveMode::newFile ? checkInputFile(options.output) : checkUpdatedFile(options.output);
}

// The user password into the session, the owner password into owner: 0,
// or the exit status after printing why.
int readSavePasswords(const SaveOptions& options, FilterSession* session, PasswordBuffer* owner)
{
    if (!readSessionPassword(session, options.userPasswordFile, kSavePasswordLimit) ||
        (options.ownerPasswordFile &&
         !readPasswordFile(options.ownerPasswordFile, kSavePasswordLimit, owner->text, sizeof owner->text)))
        return kExitUsage;
    // Empty passwords are no passwords to the writer: the file would not be
    // encrypted at all.
    if ((options.userPasswordFile || options.ownerPasswordFile) && !session->password.text[0] && !owner->text[0]) {
        std::fputs("vnpdf: every password given is empty, and empty passwords encrypt nothing\n", stderr);
        return kExitUsage;
    }
    return 0;
}

// Holds what a save took beside its session, released whichever way
// runSave leaves.
struct SaveResources {
    vnk::Bitmap* bitmap = nullptr;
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
        vnk::freeBitmap(bitmap);
        discardNewFileTarget(&target);
    }
};

// The picture into held.bitmap: true, or false after printing why.
bool readPicture(const char* image, SaveResources* held)
{
    int32_t result = vnk::readPngFile(image, vnk::kRowOrderBottomUp, &held->bitmap);
    if (result == 1)
        return true;
    std::string cause = pictureCause(image);
    std::fprintf(stderr, "vnpdf: cannot read %s: %d (%s)%s%s\n", printableName(image).c_str(), result,
                 vnkResultMessage(result), cause.empty() ? "" : ": ", cause.c_str());
    return false;
}

// The save request's page, flags, quality and security as the options ask.
void fillSaveRequest(const SaveOptions& options, const FilterSession& session, const PasswordBuffer& owner,
                     SaveRequest* request)
{
    static_assert(sizeof session.password.text <= sizeof request->userPassword, "a password fits the request");
    std::memcpy(request->userPassword, session.password.text, sizeof session.password.text);
    std::memcpy(request->ownerPassword, owner.text, sizeof owner.text);
    uint32_t flags = options.optionFlags;
    // A new file: page 1 writes the file anew; -1 appends.
    switch (options.mode) {
    case SaveMode::newFile:
        request->options->pageNumber = 1;
        break;
    case SaveMode::append:
        request->options->pageNumber = -1;
        break;
    case SaveMode::insert:
        request->options->pageNumber = options.page;
        flags |= kSaveInsert;
        break;
    case SaveMode::replace:
        request->options->pageNumber = options.page;
        flags |= kSaveReplace;
        break;
    }
    request->options->flags |= flags;
    request->qualityFactor = options.quality;
    // An update's strongKey is also the revision the file must have.
    request->strongKey =
        options.strong ? (options.mode == SaveMode::newFile ? 1 : uint32_t(kSecurityRevision128Bit)) : 0;
    request->permissions = options.permissions;
}

// Writes the picture held as the options ask, through the loaded session:
// the exit status, after printing the outcome.
int writeSave(const SaveOptions& options, FilterSession* session, const PasswordBuffer& owner, int32_t bitsPerPixel,
              SaveResources* held)
{
    // A new file is written beside the output and put in its place once
    // whole; an update's password check opens the file by name.
    const bool newFile = options.mode == SaveMode::newFile;
    std::string filterOutput;
    if (newFile) {
        if (!createNewFileTarget(options.output, &held->target))
            return kExitFailure;
        filterOutput = held->target.temporary;
    } else {
        filterOutput = filterFileName(options.output);
    }
    held->request = vnk::createSaveRequest(filterOutput.c_str(), &held->bitmap->header, bitsPerPixel,
                                           options.coding->formatCode, &session->caller);
    if (!held->request) {
        reportFailure("building the save request", -1);
        return kExitFailure;
    }
    fillSaveRequest(options, *session, owner, held->request);
    std::fprintf(stderr, "vnpdf: saving %s (%d x %d pixels), bits per pixel: %d ...\n",
                 printableName(options.image).c_str(), held->bitmap->header.width, held->bitmap->header.height,
                 bitsPerPixel);
    // Made before the save: once the file has changed, memory running out
    // can no longer make the tool call the save a failure.
    const std::string shownOutput = printableName(options.output);
    int32_t result = session->library.fltSave(held->request);
    if (result != 1) {
        reportFailure("fltSave", result,
                      result == vn::kErrorCreateFailed ? outputCause(options.output)
                                                       : failureCause("fltSave", result, options.output));
        return kExitFailure;
    }
    if (newFile && !commitNewFileTarget(&held->target))
        return kExitFailure;
    struct stat st;
    long size = stat(options.output, &st) == 0 ? long(st.st_size) : -1;
    std::printf("%s %s (%ld bytes)\n", newFile ? "wrote" : "updated", shownOutput.c_str(), size);
    return kExitSuccess;
}

}  // namespace

int runSave(const ToolOptions& toolOptions, int argc, char** argv)
{
    SaveOptions options;
    if (int status = parseSaveOptions(argc, argv, &options))
        return status;
    if (int status = checkSaveFiles(options))
        return status;
    FilterSession session;
    PasswordBuffer ownerPassword;
    if (int status = readSavePasswords(options, &session, &ownerPassword))
        return status;

    SaveResources held;
    if (!readPicture(options.image, &held))
        return kExitFailure;
    const int32_t ownDepth = held.bitmap->header.bitsPerPixel;
    const int32_t bitsPerPixel =
        options.bitsPerPixel != 0 ? options.bitsPerPixel : defaultDepth(*options.coding, ownDepth > 8 ? 24 : ownDepth);
    if (!openFilterSession(toolOptions, &session))
        return kExitFailure;
    return writeSave(options, &session, ownerPassword, bitsPerPixel, &held);
}

}  // namespace vntool
