// Appending one page by incremental update to a 1-page and to a 1,000-page
// raster PDF, against qpdf adding the same page to the 1,000-page file by
// rewriting it, in the same run. The appended page is 640 x 480 at 24 bits
// per pixel; the pages already in the files are 64 x 64 at 8 bits. Between
// iterations the file is cut back to its earlier length and block, outside
// the timing.
#include "bench_support.h"
#include "vnkernel_host.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vn::bench::filterLibrary;
using vn::bench::outputPath;

vnk::Bitmap* picture(int32_t width, int32_t height, int32_t bitsPerPixel)
{
    vnk::Bitmap* bitmap = vnk::createBitmap(width, height, bitsPerPixel, vnk::kRowOrderBottomUp, 72, 72);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            vnk::setPixelValue(bitmap, x, y, uint32_t(x * 2654435761u ^ y * 40503u));
    return bitmap;
}

int32_t save(vnk::Bitmap* bitmap, const std::string& path, int32_t pageNumber)
{
    SaveRequest* request =
        vnk::createSaveRequest(path.c_str(), &bitmap->header, bitmap->header.bitsPerPixel, 146, nullptr);
    request->options->pageNumber = pageNumber;
    int32_t result = filterLibrary().fltSave(request);
    vnk::freeSaveRequest(request);
    return result;
}

// A file of pages small pages, made once per process.
const std::string& pagesFile(int pages)
{
    static std::string paths[2];
    std::string& path = paths[pages > 1];
    if (path.empty()) {
        path = outputPath(std::to_string(pages) + "-pages.pdf");
        vnk::Bitmap* small = picture(64, 64, 8);
        for (int i = 0; i < pages; ++i)
            if (save(small, path, i == 0 ? 1 : -1) != 1)
                std::abort();
        vnk::freeBitmap(small);
    }
    return path;
}

vnk::Bitmap* appendedPage()
{
    static vnk::Bitmap* page = picture(640, 480, 24);
    return page;
}

// The first 40 bytes and the length of the file, to put back after an append.
struct Snapshot {
    char block[40];
    off_t size;
};

Snapshot takeSnapshot(const std::string& path)
{
    Snapshot snapshot{};
    int file = open(path.c_str(), O_RDONLY);
    if (file < 0 || pread(file, snapshot.block, 40, 0) != 40)
        std::abort();
    struct stat st;
    fstat(file, &st);
    snapshot.size = st.st_size;
    close(file);
    return snapshot;
}

void restore(const std::string& path, const Snapshot& snapshot)
{
    int file = open(path.c_str(), O_RDWR);
    if (file < 0 || ftruncate(file, snapshot.size) != 0 || pwrite(file, snapshot.block, 40, 0) != 40)
        std::abort();
    close(file);
}

void fltSaveAppend(benchmark::State& state)
{
    const std::string& path = pagesFile(int(state.range(0)));
    const Snapshot snapshot = takeSnapshot(path);
    vnk::Bitmap* page = appendedPage();
    for (auto _ : state) {
        if (save(page, path, -1) != 1)
            state.SkipWithError("fltSave failed");
        state.PauseTiming();
        restore(path, snapshot);
        state.ResumeTiming();
    }
    state.counters["fileBytes"] = double(snapshot.size);
}

// qpdf writes the file anew with the page of a one-page file added at the end.
void qpdfRewriteAppend(benchmark::State& state)
{
    const std::string& path = pagesFile(int(state.range(0)));
    const std::string page = outputPath("page.pdf");
    const std::string out = outputPath("qpdf-out.pdf");
    if (save(appendedPage(), page, 1) != 1)
        std::abort();
    const std::string command = "qpdf '" + path + "' --pages '" + path + "' '" + page + "' -- '" + out + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("qpdf failed");
    unlink(page.c_str());
    unlink(out.c_str());
}

BENCHMARK(fltSaveAppend)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(qpdfRewriteAppend)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int pages : {1, 1000})
        unlink(pagesFile(pages).c_str());
    return 0;
}
