// One fltInfo call in a process of its own, as the kernel makes it: the
// filter loaded by file name, page N of FILE described at 300 dpi. The
// whole-process benchmarks time this beside the peers' own programs.
#include "vnkernel_host.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: describe_page FILTER FILE PAGE\n");
        return 2;
    }
    vnk::FilterLibrary library{};
    if (vnk::loadFilterLibrary(argv[1], &library) != 1)
        return 1;
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    InfoRequest* request = vnk::createInfoRequest(argv[2], std::atoi(argv[3]), 300, 300, 0, &caller);
    int32_t result = request ? library.fltInfo(request) : -1;
    if (result == 1)
        std::printf("%d of %d\n", request->fileInfo->pageNumber, request->fileInfo->pageCount);
    vnk::freeInfoRequest(request);
    vnk::unloadFilterLibrary(&library);
    return result == 1 ? 0 : 1;
}
