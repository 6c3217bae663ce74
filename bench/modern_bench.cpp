// fltInfo on the last page of files with cross-reference streams and object
// streams (Ghostscript's pdfwrite output of N pages, rewritten by qpdf with
// object streams, as this Ghostscript writes classic tables only) against
// qpdf --show-npages and mutool info on the same file in the same run.
#include "support/filter_library.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

vn::test::TempDir& folder()
{
    static vn::test::TempDir tmp;
    return tmp;
}

const std::string& objectStreamFile(int pages)
{
    static std::map<int, std::string> paths;
    std::string& out = paths[pages];
    if (out.empty()) {
        std::string ps = folder().file("pages-" + std::to_string(pages) + ".ps");
        std::string plain = folder().file("gs-" + std::to_string(pages) + ".pdf");
        out = folder().file("objstm-" + std::to_string(pages) + ".pdf");
        vn::test::TempDir::writeTo(ps, "%!PS\n/Helvetica findfont 12 scalefont setfont\n1 1 " + std::to_string(pages) +
                                           " { 72 72 moveto 20 string cvs show showpage } for\n");
        vn::test::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" +
                             vn::test::shellQuoted(plain) + " " + vn::test::shellQuoted(ps));
        vn::test::runCommand("qpdf --object-streams=generate " + vn::test::shellQuoted(plain) + " " +
                             vn::test::shellQuoted(out));
    }
    return out;
}

void perPage(benchmark::State& state)
{
    state.counters["perPage"] = benchmark::Counter(double(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void fltInfoObjStm(benchmark::State& state)
{
    int pages = int(state.range(0));
    const std::string& path = objectStreamFile(pages);
    for (auto _ : state) {
        InfoRequest* request = vnk::createInfoRequest(path.c_str(), pages, 300, 300, 0, vn::test::kernelCaller());
        if (vn::test::filterLibrary().fltInfo(request) != 1 || request->fileInfo->pageCount != pages)
            state.SkipWithError("fltInfo failed");
        vnk::freeInfoRequest(request);
    }
    perPage(state);
}

void peer(benchmark::State& state, const char* command)
{
    std::string line = std::string(command) + " " + vn::test::shellQuoted(objectStreamFile(int(state.range(0)))) +
                       " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(line.c_str()) != 0)
            state.SkipWithError("peer failed");
    perPage(state);
}

void qpdfShowNpagesObjStm(benchmark::State& state) { peer(state, "qpdf --show-npages"); }
void mutoolInfoObjStm(benchmark::State& state) { peer(state, "mutool info"); }

BENCHMARK(fltInfoObjStm)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(qpdfShowNpagesObjStm)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// mutool info describes every page's resources: seconds per run from 10,000 pages on.
BENCHMARK(mutoolInfoObjStm)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
