// fltLoad of one page as the kernel makes it, timed on its own: the filter
// loaded by file name, the page described and rendered at 300 dpi and 24
// bits, ROUNDS times on one thread after one render that is not counted
// (it loads the interpreter library). Built in the Linux and the Windows
// build alike, so that scripts/test-windows-render.sh times the two builds
// in the same run; the last line is the median of the rounds in
// milliseconds.
#include "vnkernel_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// One describe and load of page 1: fltLoad's milliseconds, or -1.
double loadOnce(const vnk::FilterLibrary& library, vnk::CallerContext* caller, const char* file)
{
    constexpr int32_t kResolution = 300;
    InfoRequest* info = vnk::createInfoRequest(file, 1, kResolution, kResolution, 24, caller);
    if (!info)
        return -1;
    const int32_t describedResult = library.fltInfo(info);
    FileInfo described = *info->fileInfo;
    vnk::freeInfoRequest(info);
    if (describedResult != 1)
        return -1;
    vnk::Bitmap* bitmap = vnk::createPageBitmap(&described);
    if (!bitmap)
        return -1;
    LoadRequest* load = vnk::createLoadRequest(file, &described, &bitmap->header, described.pageNumber, kResolution,
                                               kResolution, caller);
    double milliseconds = -1;
    if (load) {
        load->textAlphaBits = load->graphicsAlphaBits = 4;
        auto start = std::chrono::steady_clock::now();
        int32_t result = library.fltLoad(load);
        auto end = std::chrono::steady_clock::now();
        if (result == 1)
            milliseconds = std::chrono::duration<double, std::milli>(end - start).count();
        vnk::freeLoadRequest(load);
    }
    vnk::freeBitmap(bitmap);
    return milliseconds;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: text_page_load FILE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 10;
    vnk::FilterLibrary library{};
    if (vnk::loadFilterLibrary(VN_FILTER_LIBRARY, &library) != 1) {
        std::fprintf(stderr, "cannot load %s: %s\n", VN_FILTER_LIBRARY, library.errorText);
        return 1;
    }
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    std::vector<double> times;
    int status = loadOnce(library, &caller, argv[1]) < 0 ? 1 : 0;
    for (int round = 0; round < rounds && status == 0; ++round) {
        double milliseconds = loadOnce(library, &caller, argv[1]);
        if (milliseconds < 0)
            status = 1;
        else
            times.push_back(milliseconds);
    }
    if (status == 0) {
        std::sort(times.begin(), times.end());
        std::printf("%d rounds, fastest %.1f ms, slowest %.1f ms\n%.1f\n", rounds, times.front(), times.back(),
                    times[times.size() / 2]);
    } else {
        std::fprintf(stderr, "the page did not render\n");
    }
    // The library stays loaded: the thread's interpreter goes with the
    // process, as it does in the kernel.
    return status;
}
