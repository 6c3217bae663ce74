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

// The larger variants cost the sanitizers' allocator seconds each and add
// nothing the smaller ones do not show there.
#if defined(__SANITIZE_ADDRESS__)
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

}  // namespace
}  // namespace vn
