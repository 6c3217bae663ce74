// fltInfo against peers on the same files in the same run: an EPS file
// against Ghostscript's bounding-box device, PDF files of 1 and 10,000
// pages against qpdf --show-npages, page 9,999 of a 10,000-page file
// against mutool info on that page and qpdf --show-npages; and fltInfo on 1
// to 32 threads at once.
#include "support/filter_library.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

vn::test::TempDir& folder()
{
    static vn::test::TempDir tmp;
    return tmp;
}

const std::string& epsFile()
{
    static std::string path = [] {
        std::string out = folder().file("sample.eps");
        std::string sample = std::string(VN_TEST_DATA_DIR) + "/../../samples/sample.ps";
        vn::test::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=eps2write -sOutputFile=" +
                             vn::test::shellQuoted(out) + " " + vn::test::shellQuoted(sample));
        return out;
    }();
    return path;
}

std::string pdfFile(int pages)
{
    std::string path = folder().file("pages-" + std::to_string(pages) + ".pdf");
    if (!vn::test::fileExists(path))
        vn::test::TempDir::writeTo(path, vn::test::buildPagesPdf(std::vector<std::string>(size_t(pages), "[0 0 612 792]")));
    return path;
}

void describe(benchmark::State& state, const std::string& path, int32_t page = 1)
{
    for (auto _ : state) {
        InfoRequest* request = vnk::createInfoRequest(path.c_str(), page, 300, 300, 0, vn::test::kernelCaller());
        if (vn::test::filterLibrary().fltInfo(request) != 1)
            state.SkipWithError("fltInfo failed");
        vnk::freeInfoRequest(request);
    }
}

void peer(benchmark::State& state, const std::string& command)
{
    for (auto _ : state)
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
            state.SkipWithError("peer failed");
}

void fltInfoEps(benchmark::State& state) { describe(state, epsFile()); }
void ghostscriptBbox(benchmark::State& state)
{
    peer(state, "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + vn::test::shellQuoted(epsFile()));
}

void fltInfoPdf(benchmark::State& state)
{
    describe(state, pdfFile(int(state.range(0))));
    state.counters["perPage"] = benchmark::Counter(double(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
void qpdfShowNpages(benchmark::State& state)
{
    peer(state, "qpdf --show-npages " + vn::test::shellQuoted(pdfFile(int(state.range(0)))));
}

// The same small PDF described on several threads at once: calls per second
// of all threads together, against the one-thread run of the same case.
void fltInfoThreads(benchmark::State& state)
{
    static const std::string path = pdfFile(3);
    describe(state, path);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(fltInfoThreads)->Threads(1)->Threads(4)->Threads(8)->Threads(16)->Threads(32)->UseRealTime()->Unit(benchmark::kMicrosecond);
// The same 10,000-page file for the three.
void fltInfoPage9999(benchmark::State& state) { describe(state, pdfFile(10000), 9999); }
void mutoolInfoPage9999(benchmark::State& state)
{
    peer(state, "mutool info " + vn::test::shellQuoted(pdfFile(10000)) + " 9999");
}
void qpdfNpagesOf10000(benchmark::State& state)
{
    peer(state, "qpdf --show-npages " + vn::test::shellQuoted(pdfFile(10000)));
}

BENCHMARK(fltInfoEps)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(ghostscriptBbox)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(fltInfoPdf)->Arg(1)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(qpdfShowNpages)->Arg(1)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(fltInfoPage9999)->Unit(benchmark::kMillisecond);
BENCHMARK(mutoolInfoPage9999)->Unit(benchmark::kMillisecond);
BENCHMARK(qpdfNpagesOf10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
