#include "interp/render_job.h"

#include "crypto/saslprep.h"
#include "interp/interpreter_binding.h"
#include "interp/interpreter_results.h"
#include "interp/page_geometry.h"
#include "interp/page_sections.h"
#include "interp/page_selection.h"
#include "interp/render_arguments.h"
#include "pdf/page_query.h"
#include "platform/named_file.h"
#include "platform/raster_size.h"
#include "platform/system_services.h"
#include "vnpdf/results.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vn {

namespace {

// Run results after which the page delivery's status stands.
constexpr int32_t kPdfAcceptedRuns[] = {0, kInterpreterQuit, kErrorDeliveryStopped, kInterpreterIoError,
                                        kInterpreterTypeCheck, kInterpreterInvalidExit};
constexpr int32_t kPostScriptAcceptedRuns[] = {0, kInterpreterQuit, kErrorDeliveryStopped, kInterpreterUndefined,
                                               kInterpreterIoError};

constexpr int32_t kPdfElements = 16;
constexpr int32_t kPostScriptElements = 14;

constexpr char kNoPause[] = "-dNOPAUSE";

// The input file as the interpreter opens it by name; a temporary copy is
// deleted with the holder, whatever the job's outcome.
struct InputFile {
    char path[kNamedFileSize] = {};  // as the readers open it
    char copy[kNamedFileSize] = {};  // the temporary copy's name, when one was made
    int32_t madeCopy = 0;
    ~InputFile() { releaseNamedFile(copy, madeCopy); }
};

// The interpreter takes a name that begins with '%' for one of its devices
// (%pipe% runs a command, with SAFER on), so every name it gets is an
// absolute path, which no device prefix matches, in the interpreter's form.
// False when that path does not fit, holds a name the interpreter reads
// specially, or cannot be named exactly in its list of readable files.
bool plainInterpreterPath(const char* name, char* path)
{
    if (!sys::absolutePath(name, path, kNamedFileSize))
        return false;
    sys::toInterpreterPath(path);
    return readAsPlainFile(path) && sys::interpreterListCanName(path);
}

// An absolute path the interpreter's list of readable files can name
// exactly, or a temporary copy under such a path: kNamedFileGivenPath or
// kNamedFileCopied, else prepareNamedFile's failure; 0 when not even a copy
// can be named so.
int32_t prepareInput(const char* fileName, InputFile* input)
{
    char given[kNamedFileSize];
    int32_t result = prepareNamedFile(fileName, -1, given, &input->madeCopy);
    if (result == kNamedFileGivenPath && plainInterpreterPath(given, input->path))
        return result;
    if (result == kNamedFileCopied)
        std::memcpy(input->copy, given, std::strlen(given) + 1);
    else if (result == kNamedFileGivenPath)
        result = copyNamedFile(fileName, input->copy, &input->madeCopy);
    if (result < kNamedFileCopied)
        return result;
    // The temporary folder may be relative, or hold what the list reads
    // specially.
    return plainInterpreterPath(input->copy, input->path) ? result : kErrorTempCopy;
}

// The argument vector: elements of at most kArgumentSize bytes each, each
// formatted straight into a buffer of its own. One element carries the
// password, so every buffer is wiped before it is freed.
class ArgumentVector {
public:
    ArgumentVector() = default;
    ~ArgumentVector()
    {
        for (std::unique_ptr<char[]>& element : elements_)
            sys::wipeMemory(element.get(), kArgumentSize);
    }
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;

    void add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        elements_.push_back(std::make_unique<char[]>(kArgumentSize));
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(elements_.back().get(), kArgumentSize, format, arguments);
        va_end(arguments);
    }
    int32_t count() const { return int32_t(elements_.size()); }
    char** pointers()
    {
        pointers_.clear();
        for (std::unique_ptr<char[]>& element : elements_)
            pointers_.push_back(element.get());
        pointers_.push_back(nullptr);
        return pointers_.data();
    }

private:
    std::vector<std::unique_ptr<char[]>> elements_;
    std::vector<char*> pointers_;
};

// The request's password as a terminated text, wiped when the scope ends;
// room for its SASLprep form, up to 127 bytes.
struct PasswordText {
    char text[sizeof LoadRequest::password > 127 ? sizeof LoadRequest::password + 1 : 128] = {};
    PasswordText() = default;
    ~PasswordText() { sys::wipeMemory(text, sizeof text); }
    PasswordText(const PasswordText&) = delete;
    PasswordText& operator=(const PasswordText&) = delete;
};

std::string resourceIncludePath(LoadRequest* request)
{
    char directory[kResourceDirectorySize] = {};
    if (!request->getResourceDirectory ||
        request->getResourceDirectory(directory, int32_t(sizeof directory)) != kSuccess)
        return std::string();
    directory[sizeof directory - 1] = '\0';
    return includePathFor(directory);
}

// "-I" with the include path. An empty "-I" would take the element after it
// as its path, so without a path the element is the neutral "-dNOPAUSE".
void addIncludePath(ArgumentVector& arguments, const std::string& includePath)
{
    if (includePath.empty())
        arguments.add("%s", kNoPause);
    else
        arguments.add("-I%s", includePath.c_str());
}

// The fonts folder as the interpreter's font path, where the page may need
// a font that the interpreter would not find without it. With the folder
// the interpreter reads every font file there once it looks for a font it
// does not know, a good part of a short page's time.
void addFontPath(ArgumentVector& arguments, const LoadRequest* request, bool pageMayNeedFolder)
{
    char folder[sys::kMaxPath];
    if (request->platformFonts == 0 && pageMayNeedFolder && findFontsFolder(folder) == kSuccess)
        arguments.add("-sFONTPATH=%s", folder);
    else
        arguments.add("%s", kNoPause);
}

// What this platform's interpreter needs besides the listed elements: its
// display device, and leave to read the one input file with SAFER on.
void addPlatformElements(ArgumentVector& arguments, const InputFile& input)
{
    arguments.add("-sDEVICE=display");
    arguments.add("--permit-file-read=%s", input.path);
}

int32_t pointsFor(int32_t pixels, int32_t resolution) { return roundHalfDown(double(pixels) * 72.0 / resolution); }

int32_t heightPointsFor(int32_t pixels, int32_t resolution)
{
    float quotient = float(double(pixels) * 72.0 / resolution);
    return roundHalfDown(quotient);
}

template <size_t N>
bool accepted(const int32_t (&list)[N], int32_t result)
{
    for (int32_t value : list)
        if (value == result)
            return true;
    return false;
}

// Clears the block's hold on the request when a job ends.
struct RequestHold {
    InterpreterBlock* block;
    RequestHold(InterpreterBlock* block, LoadRequest* request) : block(block)
    {
        block->request = request;
        block->paletteFormat = reducedPaletteFor(request->fileInfo->bitsPerPixel);
    }
    ~RequestHold()
    {
        block->deliveryArmed = 0;
        block->paletteFormat = 0;
        block->request = nullptr;
    }
};

// How a run treats the device's contents at its close when no page came out.
enum RunKind {
    kWholeRun,      // they are the page, as the file left it
    kSelectiveRun,  // they are nothing: the run is tried again as a whole run
};

// Starts the instance, runs the optional page selection text and the command
// text, ends the instance and maps the outcome. *paged tells whether a page
// reached the kernel through the page callback; a selective run that
// delivers none leaves the kernel's bitmap untouched.
template <size_t N>
int32_t runJob(InterpreterBlock* block, ArgumentVector& arguments, const std::string& selection,
               const std::string& command, const int32_t (&acceptedRuns)[N], RunKind kind = kWholeRun,
               bool* paged = nullptr)
{
    block->delivered = 0;
    block->pagesDelivered = 0;
    if (paged)
        *paged = false;
    int32_t started = startInstance(block, arguments.count(), arguments.pointers());
    if (started != kInterpreterSuccess) {
        // Ended at once, out of memory too: a live instance left behind would
        // fail the thread's next job.
        endInstance(block);
        return started == kInterpreterVmError ? kErrorNoMemory : kErrorInstanceStart;
    }
    // A run that delivers no page must not answer an earlier page's status.
    block->status = kErrorPdfOpen;
    block->deliveryArmed = 1;
    int32_t exitCode = 0;
    // Without its page selection the run would deliver the file's first page.
    int32_t selected = selection.empty() ? kInterpreterSuccess
                                         : block->entry.runString(block->instance, selection.c_str(), 0, &exitCode);
    if (selected != kInterpreterSuccess) {
        block->deliveryArmed = 0;
        endInstance(block);
        return selected == kInterpreterVmError ? kErrorNoMemory : kErrorPdfOpen;
    }
    int32_t result = block->entry.runString(block->instance, command.c_str(), 0, &exitCode);
    const bool delivered = block->pagesDelivered > 0;
    if (paged)
        *paged = delivered;
    if (kind == kSelectiveRun && !delivered)
        block->deliveryArmed = 0;
    endInstance(block);
    block->deliveryArmed = 0;
    return accepted(acceptedRuns, result) ? block->status : kErrorPdfOpen;
}

bool validResolutions(const LoadRequest* request) { return request->xResolution > 0 && request->yResolution > 0; }

}  // namespace

int32_t findFontsFolder(char* buffer)
{
    buffer[0] = '\0';
    return sys::fontsFolder(buffer, sys::kMaxPath) ? kSuccess : kErrorNoFontsFolder;
}

namespace {

// The interpreter takes an AES-256 password as its bytes, and a wrong one
// ends its process: it gets the prepared form when only that opened the file.
int32_t preparePassword(PasswordText& password)
{
    uint8_t prepared[127];
    int32_t length = saslPrep(reinterpret_cast<const uint8_t*>(password.text), int32_t(std::strlen(password.text)),
                              prepared, int32_t(sizeof prepared));
    // The reader prepared the same text a moment ago: only memory can fail.
    if (length < 0)
        return kErrorNoMemory;
    std::memcpy(password.text, prepared, size_t(length));
    password.text[length] = '\0';
    sys::wipeMemory(prepared, sizeof prepared);
    return kSuccess;
}

}  // namespace

int32_t renderPdfPage(LoadRequest* request)
{
    InterpreterBlock* block = threadInterpreterBlock();
    if (!block)
        return kErrorNoMemory;
    if (!request->fileName)
        return kErrorNoFileName;
    request->flags |= kOptionWholePage;
    std::string includePath = resourceIncludePath(request);
    if (!validResolutions(request) || !request->fileInfo)
        return kErrorInvalidRequest;
    InputFile input;
    int32_t prepared = prepareInput(request->fileName, &input);
    if (prepared < 1)
        return prepared;

    PasswordText password;
    std::memcpy(password.text, request->password, sizeof request->password);
    int32_t pageNumber = request->pageSelection ? request->pageSelection->pageNumber : 1;
    PageQueryResult query{};
    query.systemFonts = 1;
    int32_t preparedPassword = 0;
    // The device is sized to the part of the page the interpreter draws.
    int32_t queried = queryPdfPage(input.path, &query, request->xResolution, request->yResolution, pageNumber,
                                   password.text[0] ? password.text : nullptr, 1, &preparedPassword);
    if (queried < 1)
        return queried;
    if (preparedPassword && preparePassword(password) != kSuccess)
        return kErrorNoMemory;
    const FileInfo* info = request->fileInfo;
    const int32_t bits = info->bitsPerPixel;
    PdfPageGeometry geometry;
    int32_t measured = pdfPageGeometry(query, request->xResolution, request->yResolution, &geometry);
    if (measured < 1)
        return measured;
    // A raster past what 32 bits count is refused here, before the
    // interpreter sizes its device by it.
    if (imageSizeFor(geometry.width, geometry.height, displayBitCountFor(renderedBitsFor(bits))) < 0)
        return kErrorInvalidRequest;
    block->xOffset = geometry.xOffset;
    block->yOffset = geometry.yOffset;

    ArgumentVector arguments;
    arguments.add("%s", request->platformFonts == 0 ? "-dNOPLATFONTS" : kNoPause);
    arguments.add("-dDisplayFormat=%d", int32_t(renderedFormatFor(bits)));
    arguments.add("-dBitsPerPixel=%d", renderedBitsFor(bits));
    arguments.add("-dTextAlphaBits=%d", alphaBitsFor(bits, request->textAlphaBits));
    arguments.add("-dGraphicsAlphaBits=%d", alphaBitsFor(bits, request->graphicsAlphaBits));
    arguments.add("-dDEVICEXRESOLUTION=%d", request->xResolution);
    arguments.add("-dDEVICEYRESOLUTION=%d", request->yResolution);
    arguments.add("%s", geometry.useCropBox ? "-dUseCropBox" : kNoPause);
    arguments.add("-dDEVICEWIDTHPOINTS=%d", pointsFor(geometry.width, request->xResolution));
    arguments.add("-dDEVICEHEIGHTPOINTS=%d", heightPointsFor(geometry.height, request->yResolution));
    arguments.add("-dFirstPage=%d", info->pageNumber);
    arguments.add("-dLastPage=%d", info->pageNumber);
    // The interpreter must get the password's very bytes.
    PasswordText handed;
    if (!sys::interpreterArgument(password.text, handed.text, sizeof handed.text))
        return kErrorPdfOpen;
    arguments.add("-sPDFPassword=%s", handed.text);
    arguments.add("%s", (request->flags & kOptionNoPause) ? kNoPause : "-dUseCIEColor");
    addIncludePath(arguments, includePath);
    addFontPath(arguments, request, query.systemFonts != 0);
    static_assert(kPdfElements == 16, "the PDF job's listed elements");
    addPlatformElements(arguments, input);
    if (request->pageSelection && request->pageSelection->pageNumber < 1)
        request->pageSelection->pageNumber = 1;

    RequestHold hold(block, request);
    if (loadInterpreter(block) != kInterpreterSuccess)
        return kErrorInterpreterMissing;
    return runJob(block, arguments, std::string(), runCommandFor(input.path), kPdfAcceptedRuns);
}

namespace {

// The PostScript argument vector, the listed elements followed by the
// platform's own.
void addPostScriptArguments(ArgumentVector& arguments, const LoadRequest* request, const InputFile& input,
                            const std::string& includePath)
{
    const KernelBitmap* bitmap = request->bitmap;
    const int32_t bits = request->fileInfo->bitsPerPixel;
    arguments.add("%s", request->platformFonts == 0 ? "-dNOPLATFONTS" : kNoPause);
    arguments.add("-dDisplayFormat=%d", int32_t(renderedFormatFor(bits)));
    arguments.add("-dTextAlphaBits=%d", alphaBitsFor(bits, request->textAlphaBits));
    arguments.add("-dGraphicsAlphaBits=%d", alphaBitsFor(bits, request->graphicsAlphaBits));
    arguments.add("-dFIXEDRESOLUTION");
    arguments.add("-dDEVICEXRESOLUTION=%d", request->xResolution);
    arguments.add("-dDEVICEYRESOLUTION=%d", request->yResolution);
    // The neutral element in place of -dUseCIEColor: with it this interpreter
    // draws PostScript's device colours lighter than the file asks (0.2
    // setgray as 66 of 255, not 51).
    arguments.add("%s", kNoPause);
    arguments.add("-dDEVICEWIDTHPOINTS=%d", pointsFor(bitmap->width, request->xResolution));
    arguments.add("-dDEVICEHEIGHTPOINTS=%d", heightPointsFor(bitmap->height, request->yResolution));
    arguments.add("%s", (request->flags & kOptionWholePage) ? "-dFIXEDMEDIA" : "-dEPSCrop");
    arguments.add("-dBitsPerPixel=%d", renderedBitsFor(bits));
    addIncludePath(arguments, includePath);
    addFontPath(arguments, request, !sys::postScriptFindsSystemFonts());
    static_assert(kPostScriptElements == 14, "the PostScript job's listed elements");
    addPlatformElements(arguments, input);
}

}  // namespace

int32_t renderPostScriptPage(LoadRequest* request)
{
    InterpreterBlock* block = threadInterpreterBlock();
    if (!block)
        return kErrorNoMemory;
    if (!request->fileName)
        return kErrorNoFileName;
    std::string includePath = resourceIncludePath(request);
    if (!validResolutions(request) || !request->fileInfo || !request->bitmap)
        return kErrorInvalidRequest;
    InputFile input;
    int32_t prepared = prepareInput(request->fileName, &input);
    if (prepared < 1)
        return prepared;

    const FileInfo* info = request->fileInfo;
    ArgumentVector arguments;
    addPostScriptArguments(arguments, request, input, includePath);
    block->xOffset = block->yOffset = 0;
    RequestHold hold(block, request);
    if (loadInterpreter(block) != kInterpreterSuccess)
        return kErrorInterpreterMissing;
    const std::string wholeFile = runCommandFor(input.path);
    if (info->pageCount <= 1)
        return runJob(block, arguments, firstPageEndText(), wholeFile, kPostScriptAcceptedRuns);
    const int32_t earlier = info->pageNumber - 1;
    if (info->pageNumber < 1 || info->pageNumber > info->pageCount)
        return runJob(block, arguments, pageSelectionText(earlier), wholeFile, kPostScriptAcceptedRuns);

    // A page costs that page: a file whose comments lay out its pages runs
    // its prolog, setup and that page's section only; any other file runs
    // whole, its earlier pages not drawn, and ends after the page. Either way
    // a run that brings no page out runs again as the whole file did.
    PageSections sections;
    bool paged = false;
    int32_t result;
    if (findPageSections(input.path, info->pageNumber, info->pageCount, &sections) == kSuccess) {
        result = runJob(block, arguments, pageSelectionText(0), sectionsCommandFor(input.path, sections),
                        kPostScriptAcceptedRuns, kSelectiveRun, &paged);
    } else {
        ArgumentVector ranged;
        addPostScriptArguments(ranged, request, input, includePath);
        ranged.add("-dFirstPage=%d", info->pageNumber);
        ranged.add("-dLastPage=%d", info->pageNumber);
        result = runJob(block, ranged, pageRangeSelectionText(earlier), wholeFile, kPostScriptAcceptedRuns,
                        kSelectiveRun, &paged);
    }
    if (paged || result == kErrorNoMemory || result == kErrorInstanceStart)
        return result;
    return runJob(block, arguments, pageSelectionText(earlier), wholeFile, kPostScriptAcceptedRuns);
}

}  // namespace vn
