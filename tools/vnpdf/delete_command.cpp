// vnpdf delete: removes a page of a file of this filter with fltDeletePage,
// after checking the file's password with fltInfo when one is given.
#include "tool_checks.h"
#include "tool_commands.h"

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
// itself takes none. 1, or the failure after reporting it.
int32_t checkPassword(const vnk::FilterLibrary& library, const char* fileName,
                      const char (&password)[sizeof InfoRequest::password])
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
    vnk::freeInfoRequest(request);
    if (result != 1)
        reportFailure("the password check (fltInfo)", result, failureCause("fltInfo", result, fileName));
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
    if (passwordSource && !readPasswordFile(passwordSource, password.text, sizeof password.text))
        return kExitUsage;

    // Named before the page goes: nothing may fail once it has.
    const std::string shownName = printableName(fileName);
    vnk::FilterLibrary library{};
    if (!loadFilter(options, &library))
        return kExitFailure;
    int32_t result = passwordSource ? checkPassword(library, filterName.c_str(), password.text) : 1;
    if (result == 1) {
        vnk::CallerContext caller;
        vnk::initCallerContext(&caller);
        DeleteRequest* request = vnk::createDeleteRequest(filterName.c_str(), page, &caller);
        if (request) {
            result = library.fltDeletePage(request);
            vnk::freeDeleteRequest(request);
            if (result != 1)
                reportFailure("fltDeletePage", result, failureCause("fltDeletePage", result, filterName.c_str()));
        } else {
            result = -1;
            reportFailure("building the delete request", result);
        }
    }
    vnk::unloadFilterLibrary(&library);
    if (result != 1)
        return kExitFailure;
    std::printf("deleted page %d of %s\n", page, shownName.c_str());
    return kExitSuccess;
}

}  // namespace vntool
