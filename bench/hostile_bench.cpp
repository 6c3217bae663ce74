// fltInfo on files built to cost their reader far more than their size, and
// on larger variants of them: each case's time, and the peak resident memory
// of a child process that makes the same call once (peakMB), beside that of
// a child that makes none (baselineMB). The files are made at start-up.
#include "support/filter_library.h"
#include "support/hostile_pdfs.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

vn::test::TempDir& folder()
{
    static vn::test::TempDir tmp;
    return tmp;
}

int32_t describe(const std::string& path, int32_t page)
{
    InfoRequest* request = vnk::createInfoRequest(path.c_str(), page, 72, 72, 0, vn::test::kernelCaller());
    int32_t status = vn::test::filterLibrary().fltInfo(request);
    vnk::freeInfoRequest(request);
    return status;
}

// Peak resident memory in MB of a child that runs call once.
double childPeakMegabytes(const std::function<void()>& call)
{
    pid_t child = fork();
    if (child == 0) {
        call();
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return -1;
    return double(usage.ru_maxrss) / 1024.0;
}

void hostile(benchmark::State& state, const std::string& name, const std::function<std::string()>& make,
             int32_t page, int32_t expected)
{
    std::string path = folder().file(name + ".pdf");
    if (!vn::test::fileExists(path))
        vn::test::TempDir::writeTo(path, make());
    describe(path, page);  // the filter library loaded before any child is made
    for (auto _ : state)
        if (describe(path, page) != expected)
            state.SkipWithError("unexpected answer");
    state.counters["peakMB"] = childPeakMegabytes([&] { describe(path, page); });
    state.counters["baselineMB"] = childPeakMegabytes([] {});
}

const int32_t kOpens = 1;
const int32_t kRefused = -728;

#define HOSTILE(name, make, page, expected)                                                                       \
    void name(benchmark::State& state) { hostile(state, #name, [] { return make; }, page, expected); }          \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(3)

HOSTILE(lengthFromItself10Levels, vn::test::lengthFromItsOwnObject(10), 1, kOpens);
HOSTILE(lengthFromTwin12Levels, vn::test::lengthFromItsOwnObject(12, true), 1, kOpens);
HOSTILE(lengthFromItself90Levels, vn::test::lengthFromItsOwnObject(90), 1, kOpens);
HOSTILE(sharedResources4000Pages, vn::test::pagesSharingResources(4000, 1000), 4000, kOpens);
HOSTILE(sharedResources40000Pages, vn::test::pagesSharingResources(40000, 4000), 40000, kOpens);
HOSTILE(kidsOnePage8000Times, vn::test::kidsNamingOnePage(8000, 600), 8000, kOpens);
HOSTILE(kidsOnePage200000Times, vn::test::kidsNamingOnePage(200000, 2000), 1, kOpens);
HOSTILE(openBrackets160MB, vn::test::openBrackets(size_t(160) << 20), 1, kRefused);
HOSTILE(openBrackets320MB, vn::test::openBrackets(size_t(320) << 20), 1, kRefused);
HOSTILE(nestedArrays100000, vn::test::nestedBrackets(100000), 1, kOpens);
HOSTILE(nestedArrays1000000, vn::test::nestedBrackets(1000000), 1, kOpens);
HOSTILE(trailersToTheEnd100000, vn::test::trailersToTheEnd(100000), 1, kRefused);
HOSTILE(trailersToTheEnd1000000, vn::test::trailersToTheEnd(1000000), 1, kRefused);
HOSTILE(sectionChain100000, vn::test::sectionChain(100000), 1, kOpens);
HOSTILE(sectionChain1000000, vn::test::sectionChain(1000000), 1, kOpens);
HOSTILE(sectionsAcrossWindows4000, vn::test::sectionChainAcrossWindows(4000), 1, kOpens);
HOSTILE(sectionsAcrossWindows1000000, vn::test::sectionChainAcrossWindows(1000000), 1, kRefused);
HOSTILE(catalogsWithoutPageTree100000, vn::test::catalogsWithoutAPageTree(100000, false), 1, kOpens);
HOSTILE(catalogsWithoutPageTree1000000, vn::test::catalogsWithoutAPageTree(1000000, false), 1, kOpens);
HOSTILE(catalogsLeftOpen100000, vn::test::catalogsWithoutAPageTree(100000, true), 1, kOpens);
HOSTILE(catalogsLeftOpen1000000, vn::test::catalogsWithoutAPageTree(1000000, true), 1, kOpens);

}  // namespace

BENCHMARK_MAIN();
