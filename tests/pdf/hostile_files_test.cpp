// Files built to cost the reader far more than their size, made here at run
// time: each gets the answer a reader without limits reaches, or -728 once
// it would cost more than the budget of its size, and none runs long.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "pdf/page_query.h"
#include "support/hostile_pdfs.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

namespace vn {
namespace {

// Far beyond what any of these takes, even under the sanitizers: a guard
// against a reader that hangs, not a measurement (bench/ measures).
constexpr double kHangGuardSeconds = 60;

// The larger variants cost the sanitizers' allocator seconds each (a minute
// and more under ThreadSanitizer) and add nothing the smaller ones do not
// show there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct HostileCase {
    const char* name;
    std::function<std::string()> bytes;
    int32_t status;
    int32_t pageCount;  // when status is success
    int32_t page;       // the page asked for
    bool large;
};

TEST(HostileFiles, GetTheirAnswerWithoutRunningLong)
{
    const HostileCase cases[] = {
        {"length from the object that holds it, 10 levels", [] { return test::lengthFromItsOwnObject(10); },
         kSuccess, 1, 1, false},
        {"length from a twin, 12 levels", [] { return test::lengthFromItsOwnObject(12, true); }, kSuccess, 1, 1, false},
        {"length from the object that holds it, 90 levels", [] { return test::lengthFromItsOwnObject(90); },
         kSuccess, 1, 1, false},
        {"4,000 pages sharing one large resource dictionary",
         [] { return test::pagesSharingResources(4000, 1000); }, kSuccess, 4000, 4000, false},
        {"20,000 pages sharing one large resource dictionary",
         [] { return test::pagesSharingResources(20000, 2000); }, kSuccess, 20000, 12345, true},
        {"kids naming one page 8,000 times", [] { return test::kidsNamingOnePage(8000, 600); }, kSuccess, 8000, 8000,
         false},
        {"kids naming one page 80,000 times", [] { return test::kidsNamingOnePage(80000, 2000); }, kSuccess, 80000,
         1, true},
        {"100,000 nested arrays", [] { return test::nestedBrackets(100000); }, kSuccess, 1, 1, false},
        {"1,000,000 nested arrays", [] { return test::nestedBrackets(1000000); }, kSuccess, 1, 1, true},
        {"160 MB of [", [] { return test::openBrackets(size_t(160) << 20); }, kErrorPdfOpen, 0, 1, true},
        // Sound syntax, but more objects than a file of its size may build:
        // the budget refuses it, where the numbers alone would take twice
        // the file's size in memory.
        {"8.5 million numbers in one array", [] { return test::numbersInOneArray(8500000); }, kErrorPdfOpen, 0, 1,
         true},
        {"1 million numbers in one array", [] { return test::numbersInOneArray(1000000); }, kSuccess, 1, 1, false},
        {"16 MB of [", [] { return test::openBrackets(size_t(16) << 20); }, kErrorPdfOpen, 0, 1, false},
        {"100,000 trailers that run to the end", [] { return test::trailersToTheEnd(100000); }, kErrorPdfOpen, 0, 1,
         true},
        // Every section of a chain is read, however long the chain is; one
        // that jumps to a distant window at every section pays for the
        // windows and runs out of budget, where one that stays near is read.
        {"100,000 sections in one chain", [] { return test::sectionChain(100000); }, kSuccess, 1, 1, false},
        {"1,000,000 sections in one chain", [] { return test::sectionChain(1000000); }, kSuccess, 1, 1, true},
        {"4,000 sections jumping between two distant runs", [] { return test::sectionChainAcrossWindows(4000); },
         kSuccess, 1, 1, false},
        {"300,000 sections jumping between two distant runs",
         [] { return test::sectionChainAcrossWindows(300000); }, kErrorPdfOpen, 0, 1, false},
        {"100,000 catalogs without a page tree", [] { return test::catalogsWithoutAPageTree(100000, false); },
         kSuccess, 1, 1, false},
        {"100,000 catalogs left open", [] { return test::catalogsWithoutAPageTree(100000, true); }, kSuccess, 1, 1,
         false},
        {"1,000,000 catalogs without a page tree", [] { return test::catalogsWithoutAPageTree(1000000, false); },
         kSuccess, 1, 1, true},
        {"1,000,000 catalogs left open", [] { return test::catalogsWithoutAPageTree(1000000, true); }, kSuccess, 1,
         1, true},
        {"3,000 arrays left open after a cross-reference stream",
         [] { return test::arraysLeftOpenAfterAnXrefStream(3000, 200); }, kSuccess, 1, 1, false},
    };
    test::TempDir dir;
    for (const HostileCase& c : cases) {
        if (c.large && kSanitized)
            continue;
        std::string path = dir.write("hostile.pdf", c.bytes());
        PageQueryResult result = {0, 0, 0, -1, 0, 0, 0, 1};
        auto begin = std::chrono::steady_clock::now();
        int32_t status = queryPdfPage(path.c_str(), &result, 72, 72, c.page, nullptr, 1);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_EQ(status, c.status) << c.name;
        if (status == kSuccess) {
            EXPECT_EQ(result.pageCount, c.pageCount) << c.name;
            EXPECT_EQ(result.width, 612.0f) << c.name;
        }
        EXPECT_LT(seconds, kHangGuardSeconds) << c.name;
    }
}

// The fastest of a few queries of the file, in seconds.
double fastestQuery(const std::string& path)
{
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        PageQueryResult result = {0, 0, 0, -1, 0, 0, 0, 0};
        auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(queryPdfPage(path.c_str(), &result, 72, 72, 1, nullptr, 1), kSuccess);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        best = seconds < best ? seconds : best;
    }
    return best;
}

// Eight times the objects take about eight times as long; a search that
// read each catalog to the end of the file would take sixty-four.
TEST(HostileFiles, CatalogsWithoutAPageTreeCostTimeLinearInTheirNumber)
{
    test::TempDir dir;
    for (bool leftOpen : {false, true}) {
        SCOPED_TRACE(leftOpen ? "left open" : "closed");
        double small = fastestQuery(dir.write("small.pdf", test::catalogsWithoutAPageTree(10000, leftOpen)));
        double large = fastestQuery(dir.write("large.pdf", test::catalogsWithoutAPageTree(80000, leftOpen)));
        EXPECT_LT(large, 20 * small + 0.05);
    }
}

}  // namespace
}  // namespace vn
