// vnpdf delete: removes a page of a file of this filter with fltDeletePage,
// after checking the file's password with fltInfo when one is given; an
// encrypted file without one is refused.
#include "tool_checks.h"
#include "tool_commands.h"

#include "vnpdf/results.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace vntool {

namespace {

int usage()
{
    std::fputs("usage: vnpdf delete FILE --page N [--password-file FILE|-]\n", stderr);
    return kExitUsage;
}

// The file must open with the password before a page goes: fltDeletePage
// itself takes none. 1 with the file's page count, or the failure after
// reporting it.
int32_t checkPassword(const vnk::FilterLibrary& library, const char* fileName,
                      const char (&password)[sizeof InfoRequest::password], int32_t* pageCount)
{
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    InfoRequest* request = vnk::createInfoRequest(fileName, 1, 72, 72, 0, &caller);
    if (!request) {
        reportFailure("building the info request", -1);
        return -1;
    }
    std::memcpy(request->password, password, sizeof request->password);
    int32_t result = library.fltInfo(request);
    wipePassword(request->password, sizeof request->password);
    if (result == 1)
        *pageCount = request->fileInfo->pageCount;
    vnk::freeInfoRequest(request);
    if (result != 1)
        reportFailure("the password check (fltInfo)", result, failureCause("fltInfo", result, fileName));
    return result;
}

int32_t deletePage(const vnk::FilterLibrary& library, const char* fileName, int32_t page)
{
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    DeleteRequest* request = vnk::createDeleteRequest(fileName, page, &caller);
    if (!request) {
        reportFailure("building the delete request", -1);
        return -1;
    }
    int32_t result = library.fltDeletePage(request);
    vnk::freeDeleteRequest(request);
    if (result != 1)
        reportFailure("fltDeletePage", result, failureCause("fltDeletePage", result, fileName));
    return result;
}

}  // namespace

int runDelete(const ToolOptions& options, int argc, char** argv)
{
    const char* fileName = nullptr;
    const char* passwordSource = nullptr;
    int32_t page = 0;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "--page") && i + 1 < argc) {
            if (!readNumber("--page", argv[++i], 1, INT32_MAX, &page))
                return kExitUsage;
        } else if (!std::strcmp(arg, "--password-file") && i + 1 < argc) {
            passwordSource = argv[++i];
        } else if (arg[0] == '-' && arg[1]) {
            return usage();
        } else if (!fileName) {
            fileName = arg;
        } else {
            return usage();
        }
    }
    if (!fileName || page == 0)
        return usage();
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
    PasswordBuffer password;
    if (passwordSource && !readPasswordFile(passwordSource, kOpenPasswordLimit, password.text, sizeof password.text))
        return kExitUsage;

    vnk::FilterLibrary library{};
    if (!loadFilter(options, &library))
        return kExitFailure;
    // The deletion's update takes no passwords and carries no encryption
    // entries: an encrypted file loses a page only to whoever can open it,
    // as updates by fltSave do.
    PdfFactsRequest facts{};
    static_assert(sizeof facts.password == sizeof password.text, "one password field size");
    int32_t factsResult = askPdfFacts(library, filterName.c_str(), password.text, &facts);
    int32_t pageCount = factsResult == 1 ? facts.pageCount : 0;
    int32_t result = 1;
    if (!passwordSource && facts.encrypted) {
        result = vn::kErrorPasswordMissing;
        std::fprintf(stderr, "vnpdf: cannot delete a page of %s: %d (%s): give its password with --password-file\n",
                     printableName(fileName).c_str(), result, vnkResultMessage(result));
    }
    if (result == 1 && passwordSource)
        result = checkPassword(library, filterName.c_str(), password.text, &pageCount);
    // Made before the deletion: once the file has changed, memory running
    // out can no longer make the tool call the deletion a failure.
    const std::string shownName = printableName(fileName);
    if (result == 1)
        result = deletePage(library, filterName.c_str(), page);
    vnk::unloadFilterLibrary(&library);
    if (result != 1)
        return kExitFailure;
    // Past the last page, the last page is the one that goes.
    if (pageCount > 0 && page > pageCount)
        std::printf("deleted page %d of %s, the last page: there is no page %d\n", pageCount, shownName.c_str(),
                    page);
    else
        std::printf("deleted page %d of %s\n", page, shownName.c_str());
    return kExitSuccess;
}

}  // namespace vntool
