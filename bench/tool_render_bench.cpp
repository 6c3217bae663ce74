// Every page of a 24-page PDF at 150 dpi as whole processes: vnpdf render
// --pages all on 1 and 4 jobs (each page in a process of its own), beside
// Ghostscript's png16m device (as it comes, and with the tool's
// anti-aliasing) and mutool draw rendering all pages in one process, and
// beside the tool's loop run inside one process (fltInfo, fltLoad and the
// PNG of each page in turn, as the tool did before it isolated its pages):
// the cost of the isolation.
#include "bench_support.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kResolution = 150;
constexpr int kPages = 24;

vn::test::TempDir& folder()
{
    static vn::test::TempDir tmp;
    return tmp;
}

// The first 24 pages of a PostScript manual of the install step's packages,
// as Ghostscript's PDF writer makes them; empty when that fails.
const std::string& manualPdf()
{
    static std::string path = [] {
        std::string pdf = folder().file("manual-24.pdf");
        std::string command = "zcat /usr/share/doc/camlidl/camlidl-1.04.doc.ps.gz | gs -q -dSAFER -dBATCH -dNOPAUSE "
                              "-sDEVICE=pdfwrite -dLastPage=" + std::to_string(kPages) + " -o " +
                              vn::test::shellQuoted(pdf) + " -";
        return vn::test::runCommand(command) == 0 ? pdf : std::string();
    }();
    return path;
}

void timeCommand(benchmark::State& state, const std::string& command)
{
    if (manualPdf().empty()) {
        state.SkipWithError("no 24-page PDF");
        return;
    }
    for (auto _ : state)
        if (vn::test::runCommand(command) != 0)
            state.SkipWithError(("failed: " + command).c_str());
    state.counters["pages"] = kPages;
}

std::string outputPattern(const char* who) { return vn::test::shellQuoted(folder().file(std::string(who) + "-%d.png")); }

// The argument is the job count.
void toolRenderAllPages(benchmark::State& state)
{
    timeCommand(state, vn::test::shellQuoted(std::string(VN_BUILD_DIR) + "/vnpdf") + " render " +
                           vn::test::shellQuoted(manualPdf()) + " --pages all --dpi " + std::to_string(kResolution) +
                           " --jobs " + std::to_string(state.range(0)) + " -o " + outputPattern("vnpdf"));
}

void ghostscriptAllPages(benchmark::State& state)
{
    timeCommand(state, "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r" + std::to_string(kResolution) + " -o " +
                           outputPattern("gs") + " " + vn::test::shellQuoted(manualPdf()));
}

// The same with the anti-aliasing the tool asks for.
void ghostscriptAllPagesAntialiased(benchmark::State& state)
{
    timeCommand(state, "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -r" +
                           std::to_string(kResolution) + " -o " + outputPattern("gs-aa") + " " +
                           vn::test::shellQuoted(manualPdf()));
}

void mutoolDrawAllPages(benchmark::State& state)
{
    timeCommand(state, "mutool draw -q -r " + std::to_string(kResolution) + " -o " + outputPattern("mutool") + " " +
                           vn::test::shellQuoted(manualPdf()) + " 2>/dev/null");
}

// What the tool did for each page, one after the other in one process.
void fltLoadAllPagesInOneProcess(benchmark::State& state)
{
    const std::string file = manualPdf();
    if (file.empty()) {
        state.SkipWithError("no 24-page PDF");
        return;
    }
    const vnk::FilterLibrary& filter = vn::bench::filterLibrary();
    for (auto _ : state) {
        for (int32_t page = 1; page <= kPages; ++page) {
            InfoRequest* info = vnk::createInfoRequest(file.c_str(), page, kResolution, kResolution, 0,
                                                       vn::test::kernelCaller());
            bool described = filter.fltInfo(info) == 1;
            const FileInfo fileInfo = *info->fileInfo;
            vnk::freeInfoRequest(info);
            vnk::Bitmap* bitmap = described ? vnk::createPageBitmap(&fileInfo) : nullptr;
            LoadRequest* request = bitmap ? vnk::createLoadRequest(file.c_str(), &fileInfo, &bitmap->header, page,
                                                                   kResolution, kResolution, vn::test::kernelCaller())
                                          : nullptr;
            bool stored = false;
            if (request) {
                request->textAlphaBits = request->graphicsAlphaBits = 4;
                stored = filter.fltLoad(request) == 1 &&
                         vnk::writePngFile(folder().file("loop-" + std::to_string(page) + ".png").c_str(), bitmap) == 1;
                vnk::freeLoadRequest(request);
            }
            vnk::freeBitmap(bitmap);
            if (!stored)
                state.SkipWithError("a page failed");
        }
    }
    state.counters["pages"] = kPages;
}

// Real time: the work is done in other processes.
BENCHMARK(toolRenderAllPages)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(fltLoadAllPagesInOneProcess)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ghostscriptAllPages)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ghostscriptAllPagesAntialiased)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(mutoolDrawAllPages)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
