#include "tool_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace vntool {

namespace {

int usage()
{
    std::fputs("usage: vnpdf delete FILE --page N [--password-file FILE|-]\n", stderr);
    return 2;
}

// The file must open with the password before a page goes: fltDeletePage
// itself takes none.
int32_t checkPassword(const vnk::FilterLibrary& library, const char* fileName, const char* source, bool* read)
{
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    InfoRequest* request = vnk::createInfoRequest(fileName, 1, 72, 72, 0, &caller);
    if (!request)
        return -1;
    *read = readPasswordFile(source, request->password, sizeof request->password);
    int32_t result = *read ? library.fltInfo(request) : 0;
    std::memset(request->password, 0, sizeof request->password);
    vnk::freeInfoRequest(request);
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
            char* end = nullptr;
            long value = std::strtol(argv[++i], &end, 10);
            if (!*argv[i] || *end || value < 1 || value > 0x7FFFFFFF) {
                std::fprintf(stderr, "vnpdf: --page takes a page number from 1, not %s\n", argv[i]);
                return 2;
            }
            page = int32_t(value);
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
    // fltDeletePage would leave an empty file behind for a missing name.
    struct stat st;
    if (stat(fileName, &st) != 0) {
        std::fprintf(stderr, "vnpdf: %s does not exist\n", fileName);
        return 1;
    }

    vnk::FilterLibrary library{};
    if (!loadFilter(options, &library))
        return 1;
    if (passwordSource) {
        bool read = false;
        int32_t checked = checkPassword(library, fileName, passwordSource, &read);
        if (checked != 1) {
            if (read)
                reportFailure("the password check (fltInfo)", checked);
            vnk::unloadFilterLibrary(&library);
            return 1;
        }
    }
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    DeleteRequest* request = vnk::createDeleteRequest(fileName, page, &caller);
    if (!request) {
        reportFailure("building the delete request", -1);
        vnk::unloadFilterLibrary(&library);
        return 1;
    }
    int32_t result = library.fltDeletePage(request);
    vnk::freeDeleteRequest(request);
    vnk::unloadFilterLibrary(&library);
    if (result != 1) {
        reportFailure("fltDeletePage", result);
        return 1;
    }
    std::printf("deleted page %d of %s\n", page, fileName);
    return 0;
}

}  // namespace vntool
