// The same jobs timed in the Linux build and in the Windows build (under
// wine), one program for both: fltInfo of page 9,999 of a 10,000-page file,
// and fltSave of a 2550 x 3300 page (US letter at 300 dots per inch) as
// Group 4 data, through the library each build ships. Prints the median of
// each case in milliseconds; scripts/bench-windows.sh sets the two builds'
// medians side by side.
//   cross_build_timing FOLDER [ROUNDS]
#include "support/filter_library.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"
#include "../scanned_page.h"
#include "vnkernel_host.h"
#include "vnpdf/codecs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 2550;
constexpr int32_t kHeight = 3300;

using vn::bench::inkAt;

// The median of rounds timed calls of job after one untimed; negative when
// a call fails.
double medianMilliseconds(int rounds, const std::function<bool()>& job)
{
    if (!job())
        return -1;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (!job())
            return -1;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: cross_build_timing FOLDER [ROUNDS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    const vnk::FilterLibrary& library = vn::test::filterLibrary();

    const std::string pages = folder + "/pages-10000.pdf";
    if (!vn::test::fileExists(pages))
        vn::test::TempDir::writeTo(pages, vn::test::buildPagesPdf(std::vector<std::string>(10000, "[0 0 612 792]")));
    double info = medianMilliseconds(rounds, [&] {
        InfoRequest* request = vnk::createInfoRequest(pages.c_str(), 9999, 300, 300, 0, vn::test::kernelCaller());
        bool ok = request && library.fltInfo(request) == 1 && request->fileInfo->pageNumber == 9999;
        vnk::freeInfoRequest(request);
        return ok;
    });

    vnk::Bitmap* page = vnk::createBitmap(kWidth, kHeight, 1, vnk::kRowOrderBottomUp, 300, 300);
    if (!page)
        return 1;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            vnk::setPixelValue(page, x, vnk::storedRowFromTop(&page->header, y), inkAt(x, y) ? 0 : 1);
    const std::string saved = folder + "/g4.pdf";
    double save = medianMilliseconds(rounds, [&] {
        SaveRequest* request = vnk::createSaveRequest(saved.c_str(), &page->header, 1, kSaveFormatFaxG4,
                                                      vn::test::kernelCaller());
        if (!request)
            return false;
        request->options->pageNumber = 1;
        bool ok = library.fltSave(request) == 1;
        vnk::freeSaveRequest(request);
        return ok;
    });
    vnk::freeBitmap(page);
    std::remove(saved.c_str());

    std::printf("fltInfoPage9999 %.3f\nfltSaveG4 %.3f\n", info, save);
    return info < 0 || save < 0;
}
