// vnpdf delete: removes a page of a file of this filter with fltDeletePage,
// after checking the file's password with fltInfo when one is given; an
// encrypted file without one is refused.
#include "command_table.h"
#include "filter_session.h"
#include "tool_checks.h"
#include "tool_commands.h"

#include "vnpdf/results.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace vntool {

namespace {

int usage() { return commandUsage("delete"); }

// The file must open with the password before a page goes: fltDeletePage
// itself takes none. 1 with the file's page count, or the failure after
// reporting it.
int32_t checkPassword(FilterSession* session, const char* fileName, int32_t* pageCount)
{
    InfoRequest* request = vnk::createInfoRequest(fileName, 1, 72, 72, 0, &session->caller);
    if (!request) {
        reportFailure("building the info request", -1);
        return -1;
    }
    static_assert(sizeof request->password == sizeof session->password.text, "one password field size");
    std::memcpy(request->password, session->password.text, sizeof request->password);
    int32_t result = session->library.fltInfo(request);
    wipePassword(request->password, sizeof request->password);
    if (result == 1)
        *pageCount = request->fileInfo->pageCount;
    vnk::freeInfoRequest(request);
    if (result != 1)
        reportFailure("the password check (fltInfo)", result, failureCause("fltInfo", result, fileName));
    return result;
}

int32_t deletePage(FilterSession* session, const char* fileName, int32_t page)
{
    DeleteRequest* request = vnk::createDeleteRequest(fileName, page, &session->caller);
    if (!request) {
        reportFailure("building the delete request", -1);
        return -1;
    }
    int32_t result = session->library.fltDeletePage(request);
    vnk::freeDeleteRequest(request);
    if (result != 1)
        reportFailure("fltDeletePage", result, failureCause("fltDeletePage", result, fileName));
    return result;
}

// What the command line asks of delete.
struct DeleteOptions {
    const char* fileName = nullptr;
    const char* passwordSource = nullptr;
    int32_t page = 0;
};

// The command line as delete's options: 0, or the exit status after
// printing why.
int parseDeleteOptions(int argc, char** argv, DeleteOptions* options)
{
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "--page") && i + 1 < argc) {
            if (!readNumber("--page", argv[++i], 1, INT32_MAX, &options->page))
                return kExitUsage;
        } else if (!std::strcmp(arg, "--password-file") && i + 1 < argc) {
            options->passwordSource = argv[++i];
        } else if (arg[0] == '-' && arg[1]) {
            return usage();
        } else if (!options->fileName) {
            options->fileName = arg;
        } else {
            return usage();
        }
    }
    return options->fileName && options->page != 0 ? 0 : usage();
}

// The file through the session, its password first: 1 with the page count
// where known, or the failure after reporting it.
int32_t deleteThroughSession(const DeleteOptions& options, const std::string& filterName, FilterSession* session,
                             int32_t* pageCount)
{
    // The deletion's update takes no passwords and carries no encryption
    // entries: an encrypted file loses a page only to whoever can open it,
    // as updates by fltSave do.
    PdfFactsRequest facts{};
    static_assert(sizeof facts.password == sizeof session->password.text, "one password field size");
    int32_t factsResult = askPdfFacts(session->library, filterName.c_str(), session->password.text, &facts);
    *pageCount = factsResult == 1 ? facts.pageCount : 0;
    if (!options.passwordSource && facts.encrypted) {
        std::fprintf(stderr, "vnpdf: cannot delete a page of %s: %d (%s): give its password with --password-file\n",
                     printableName(options.fileName).c_str(), vn::kErrorPasswordMissing,
                     vnkResultMessage(vn::kErrorPasswordMissing));
        return vn::kErrorPasswordMissing;
    }
    if (options.passwordSource) {
        int32_t result = checkPassword(session, filterName.c_str(), pageCount);
        if (result != 1)
            return result;
    }
    return deletePage(session, filterName.c_str(), options.page);
}

}  // namespace

int runDelete(const ToolOptions& toolOptions, int argc, char** argv)
{
    DeleteOptions options;
    if (int status = parseDeleteOptions(argc, argv, &options))
        return status;
    const char* fileName = options.fileName;
    if (int status = checkInputFile(fileName))
        return status;
    // fltDeletePage would leave an empty file behind for a missing name.
    struct stat st;
    if (stat(fileName, &st) != 0) {
        std::fprintf(stderr, "vnpdf: cannot delete a page of %s: %s\n", printableName(fileName).c_str(),
                     std::strerror(errno));
        return kExitFailure;
    }
    const std::string filterName = filterFileName(fileName);
    FilterSession session;
    if (!readSessionPassword(&session, options.passwordSource, kOpenPasswordLimit))
        return kExitUsage;
    if (!openFilterSession(toolOptions, &session))
        return kExitFailure;
    // Made before the deletion: once the file has changed, memory running
    // out can no longer make the tool call the deletion a failure.
    const std::string shownName = printableName(fileName);
    int32_t pageCount = 0;
    if (deleteThroughSession(options, filterName, &session, &pageCount) != 1)
        return kExitFailure;
    const int32_t page = options.page;
    // Past the last page, the last page is the one that goes.
    if (pageCount > 0 && page > pageCount)
        std::printf("deleted page %d of %s, the last page: there is no page %d\n", pageCount, shownName.c_str(),
                    page);
    else
        std::printf("deleted page %d of %s\n", page, shownName.c_str());
    return kExitSuccess;
}

}  // namespace vntool
