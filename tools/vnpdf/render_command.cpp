// vnpdf render: describes a page with fltInfo and rasterises it with
// fltLoad into a kernel bitmap, as the kernel does, then stores it as PNG.
// Each page is rendered in a process of its own, several at once, so that
// an interpreter that crashes or runs without end costs only its page.
#include "command_table.h"
#include "filter_session.h"
#include "page_workers.h"
#include "tool_checks.h"
#include "tool_commands.h"
#include "vnpdf/interpreter_library.h"

#include "vnpdf/results.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#ifndef _WIN32
#include <dlfcn.h>
#endif
#include <string>
#include <unistd.h>
#include <vector>

namespace vntool {

namespace {

constexpr int32_t kAlphaBits = 4;
constexpr int32_t kRenderDepths[] = {1, 4, 8, 16, 24, 32};
// A day: beyond it a limit is no limit.
constexpr int32_t kMaxTimeoutSeconds = 86400;

int usage() { return commandUsage("render"); }

struct RenderSettings {
    const char* fileName = nullptr;  // as given
    std::string filterName;          // as the filter opens it
    const char* output = nullptr;
    const char* passwordSource = nullptr;
    int32_t page = 1;
    bool allPages = false;
    int32_t xResolution = 72;
    int32_t yResolution = 72;
    int32_t bitsPerPixel = 0;
    bool wholePage = false;
    int32_t jobs = 0;            // 0: one a processor
    int32_t timeoutSeconds = 0;  // 0: no limit
};
static_assert(sizeof PasswordBuffer::text == sizeof LoadRequest::password, "one password field size");

struct BitmapHolder {
    BitmapHolder() = default;
    BitmapHolder(const BitmapHolder&) = delete;
    BitmapHolder& operator=(const BitmapHolder&) = delete;
    ~BitmapHolder() { vnk::freeBitmap(bitmap); }
    vnk::Bitmap* bitmap = nullptr;
};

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

// A step of rendering a page that failed: its name, the code it answered
// and what more can be said.
struct StepFailure {
    std::string step;
    int32_t code = 1;
    std::string cause;
};

// Describes the page into info: true, or false with the failure.
bool describePage(const FilterSession& session, const RenderSettings& settings, int32_t page,
                  vnk::CallerContext* caller, FileInfo* info, StepFailure* failure)
{
    InfoRequest* request = vnk::createInfoRequest(settings.filterName.c_str(), page, settings.xResolution,
                                                  settings.yResolution, settings.bitsPerPixel, caller);
    if (!request) {
        *failure = {"building the info request", -1, ""};
        return false;
    }
    if (settings.wholePage)
        request->flags |= kOptionWholePage;
    std::memcpy(request->password, session.password.text, sizeof request->password);
    int32_t result = session.library.fltInfo(request);
    wipePassword(request->password, sizeof request->password);
    *info = *request->fileInfo;
    vnk::freeInfoRequest(request);
    std::string cause;
    if (result == vn::kErrorPdfOpen && !session.password.text[0])
        cause = encryptedFileCause(session.library, settings.filterName.c_str());
    if (result != 1)
        *failure = {"fltInfo", result,
                    cause.empty() ? failureCause("fltInfo", result, settings.filterName.c_str()) : cause};
    return result == 1;
}

// Rasterises the described page into a new bitmap that the holder owns:
// true, or false with the failure.
bool loadPage(const FilterSession& session, const RenderSettings& settings, const FileInfo& info,
              vnk::CallerContext* caller, BitmapHolder* page, StepFailure* failure)
{
    page->bitmap = vnk::createPageBitmap(&info);
    if (!page->bitmap) {
        *failure = {"making the page bitmap", -1,
                    std::to_string(info.width) + " x " + std::to_string(info.height) + " pixels, bits per pixel: " +
                        std::to_string(info.bitsPerPixel)};
        return false;
    }
    LoadRequest* request = vnk::createLoadRequest(settings.filterName.c_str(), &info, &page->bitmap->header,
                                                  info.pageNumber, settings.xResolution, settings.yResolution, caller);
    if (!request) {
        *failure = {"building the load request", -1, ""};
        return false;
    }
    if (settings.wholePage)
        request->flags |= kOptionWholePage;
    request->textAlphaBits = kAlphaBits;
    request->graphicsAlphaBits = kAlphaBits;
    std::memcpy(request->password, session.password.text, sizeof request->password);
    notePageInInterpreter(true);
    int32_t result = session.library.fltLoad(request);
    notePageInInterpreter(false);
    wipePassword(request->password, sizeof request->password);
    vnk::freeLoadRequest(request);
    if (result != 1)
        *failure = {"fltLoad", result, failureCause("fltLoad", result, settings.filterName.c_str())};
    return result == 1;
}

// Stores the page as PNG: true, or false with the failure.
bool storePage(const std::string& output, const vnk::Bitmap* bitmap, StepFailure* failure)
{
    int32_t result = vnk::writePngFile(output.c_str(), bitmap);
    if (result != 1)
        *failure = {"writing " + printableName(output.c_str()), result,
                    outputCause(output.c_str())};
    return result == 1;
}

// Renders one page into its output file; info holds the latest description
// and is described anew for another page. True, or false with the failure.
bool renderPage(const FilterSession& session, const RenderSettings& settings, int32_t page,
                vnk::CallerContext* caller, FileInfo* info, StepFailure* failure)
{
    if (page != info->pageNumber && !describePage(session, settings, page, caller, info, failure))
        return false;
    BitmapHolder bitmap;
    if (!loadPage(session, settings, *info, caller, &bitmap, failure))
        return false;
    return storePage(settings.allPages ? pageOutputName(settings.output, page) : settings.output, bitmap.bitmap,
                     failure);
}

// Prints why a page failed, in the words of its step where its process
// told them, else of how the process ended.
void reportPage(const PageOutcome& outcome, const RenderSettings& settings)
{
    const std::string page = std::to_string(outcome.page);
    if (outcome.end == PageEnd::kReported) {
        const std::string step = settings.allPages ? "page " + page + ": " + outcome.result.step : outcome.result.step;
        reportFailure(step.c_str(), outcome.result.code, outcome.result.cause);
        return;
    }
    std::string why;
    switch (outcome.end) {
    case PageEnd::kSignalled:
        why = signalDescription(outcome.signal);
        break;
    case PageEnd::kTimedOut:
        why = "still running after " + std::to_string(settings.timeoutSeconds) + " s (--timeout), stopped";
        break;
    case PageEnd::kNoResult:
        why = outcome.exitStatus != 0 ? "its process ended with status " + std::to_string(outcome.exitStatus)
                                      : "its process ended without a result";
        break;
    default:
        why = std::string("no process can be started for it: ") + std::strerror(outcome.error);
        break;
    }
    if (outcome.inInterpreter)
        std::fprintf(stderr, "vnpdf: the interpreter failed on page %s: %s\n", page.c_str(), why.c_str());
    else
        std::fprintf(stderr, "vnpdf: rendering page %s failed: %s\n", page.c_str(), why.c_str());
}

// The interpreter library mapped in the tool while its pages render, so that
// each page's process finds it loaded and relocated instead of doing that
// again; the tool itself calls nothing in it. Without it the pages load
// their own.
struct InterpreterPreload {
#ifdef _WIN32
    // Pages render in the tool's own process there: nothing to share.
    InterpreterPreload() = default;
    void* library = nullptr;
#else
    InterpreterPreload() : library(dlopen(kInterpreterLibraryName, RTLD_NOW | RTLD_LOCAL)) {}
    ~InterpreterPreload()
    {
        if (library)
            dlclose(library);
    }
    void* library;
#endif
    InterpreterPreload(const InterpreterPreload&) = delete;
    InterpreterPreload& operator=(const InterpreterPreload&) = delete;
};

int renderPages(FilterSession* session, const RenderSettings& settings)
{
    vnk::CallerContext& caller = session->caller;
    FileInfo info{};
    StepFailure failure;
    if (!describePage(*session, settings, settings.page, &caller, &info, &failure)) {
        reportFailure(failure.step.c_str(), failure.code, failure.cause);
        return kExitFailure;
    }
    const int32_t first = settings.allPages ? 1 : info.pageNumber;
    const int32_t last = settings.allPages ? info.pageCount : info.pageNumber;
    const int32_t count = last - first + 1;
    const int32_t jobs = std::min(settings.jobs > 0 ? settings.jobs : availableProcessors(), count);
    const bool progress = settings.allPages && isatty(STDERR_FILENO);
    int32_t done = 0;
    std::vector<PageOutcome> failed;

    PageWork work;
    work.run = [&](int32_t page) {
        FileInfo pageInfo = info;
        StepFailure pageFailure;
        if (renderPage(*session, settings, page, &caller, &pageInfo, &pageFailure))
            return PageResult();
        return PageResult{pageFailure.code, pageFailure.step, pageFailure.cause};
    };
    // The library's unload ends the page's interpreter and thread records.
    work.release = [&] {
        vnk::FilterLibrary own = session->library;
        vnk::unloadFilterLibrary(&own);
    };
    work.ended = [&](const PageOutcome& outcome) {
        if (outcome.end != PageEnd::kReported || outcome.result.code != 1)
            failed.push_back(outcome);
        if (progress)
            std::fprintf(stderr, "\rvnpdf: page %d of %d", ++done, count);
    };
    if (progress)
        std::fprintf(stderr, "vnpdf: page 0 of %d", count);
    InterpreterPreload preload;
    runPageWorkers(first, last, jobs, settings.timeoutSeconds, work);
    if (progress)
        std::fputc('\n', stderr);

    if (failed.empty())
        return kExitSuccess;
    std::sort(failed.begin(), failed.end(),
              [](const PageOutcome& a, const PageOutcome& b) { return a.page < b.page; });
    std::string pages;
    for (const PageOutcome& outcome : failed) {
        reportPage(outcome, settings);
        pages += (pages.empty() ? "" : ", ") + std::to_string(outcome.page);
    }
    if (settings.allPages)
        std::fprintf(stderr, "vnpdf: %zu of %d pages failed: %s\n", failed.size(), count, pages.c_str());
    return kExitFailure;
}

// The command line as render's settings: 0, or the exit status after
// printing why.
int parseRenderOptions(int argc, char** argv, RenderSettings* settings)
{
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "-o") && hasValue) {
            settings->output = argv[++i];
        } else if (!std::strcmp(arg, "--page") && hasValue) {
            if (!readNumber("--page", argv[++i], 1, INT32_MAX, &settings->page))
                return kExitUsage;
        } else if (!std::strcmp(arg, "--pages") && hasValue) {
            if (std::strcmp(argv[++i], "all")) {
                std::fprintf(stderr, "vnpdf: --pages takes all, not %s\n", printableName(argv[i]).c_str());
                return kExitUsage;
            }
            settings->allPages = true;
        } else if (!std::strcmp(arg, "--dpi") && hasValue) {
            if (!readResolution("--dpi", argv[++i], &settings->xResolution, &settings->yResolution))
                return kExitUsage;
        } else if (!std::strcmp(arg, "--bpp") && hasValue) {
            if (!readDepth("--bpp", argv[++i], kRenderDepths, &settings->bitsPerPixel))
                return kExitUsage;
        } else if (!std::strcmp(arg, "--password-file") && hasValue) {
            settings->passwordSource = argv[++i];
        } else if (!std::strcmp(arg, "--jobs") && hasValue) {
            if (!readNumber("--jobs", argv[++i], 1, kMaxPageJobs, &settings->jobs))
                return kExitUsage;
        } else if (!std::strcmp(arg, "--timeout") && hasValue) {
            if (!readNumber("--timeout", argv[++i], 1, kMaxTimeoutSeconds, &settings->timeoutSeconds))
                return kExitUsage;
        } else if (!std::strcmp(arg, "--whole-page")) {
            settings->wholePage = true;
        } else if (arg[0] == '-' && arg[1]) {
            return usage();
        } else if (!settings->fileName) {
            settings->fileName = arg;
        } else {
            return usage();
        }
    }
    if (!settings->fileName || !settings->output)
        return usage();
    if (settings->allPages && !onePageMarker(settings->output)) {
        std::fputs("vnpdf: --pages all needs one %d in the output name, for the page number\n", stderr);
        return kExitUsage;
    }
    return 0;
}

}  // namespace

int runRender(const ToolOptions& options, int argc, char** argv)
{
    RenderSettings settings;
    if (int status = parseRenderOptions(argc, argv, &settings))
        return status;
    if (int status = checkInputFile(settings.fileName))
        return status;
    settings.filterName = filterFileName(settings.fileName);
    FilterSession session;
    if (!readSessionPassword(&session, settings.passwordSource, kOpenPasswordLimit))
        return kExitUsage;
    if (!openFilterSession(options, &session))
        return kExitFailure;
    return renderPages(&session, settings);
}

}  // namespace vntool
