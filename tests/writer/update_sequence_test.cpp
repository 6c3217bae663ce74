// One file through a long mixed run of updates: 100 appends among inserts at
// the front and in the middle, replaces and deletes; plain, and encrypted
// with 128-bit and 40-bit keys. After every step qpdf's
// check is clean, qpdf lists the pages in the expected order (each known by
// its image), mutool renders them all as saved and this filter's reader
// agrees; Ghostscript renders the pages around the change (every page every
// 16th step) and fltInfo describes the changed page (every page at the end).
// VNPDF_LONG_SEQUENCE=1 runs four times the steps on all three files, with
// fltInfo on every page every 128th step as well.
#include "update_fixtures.h"

#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace vn::test {
namespace {

enum class Step { append, insertFront, insertMiddle, insertBeyond, replace, remove, removeBeyond };

// One cycle of 32 steps: 20 appends and 12 others spread among them.
Step stepOf(int n)
{
    switch (n % 32) {
    case 3:
    case 17:
        return Step::insertFront;
    case 6:
    case 21:
    case 29:
        return Step::insertMiddle;
    case 9:
    case 25:
    case 30:
        return Step::replace;
    case 12:
    case 27:
        return Step::remove;
    case 14:
        return Step::removeBeyond;
    case 23:
        return Step::insertBeyond;
    default:
        return Step::append;
    }
}

bool longRun()
{
    const char* value = std::getenv("VNPDF_LONG_SEQUENCE");
    return value && *value == '1';
}

void runSequence(int steps, const Protection* protection, const std::string& name)
{
    TempDir tmp;
    const std::string path = tmp.file("sequence.pdf");
    std::vector<PageImage> pages = {pageImage(0)};
    ASSERT_EQ(savePage(path, pages[0], Update::append, -1, nullptr, protection), kSuccess) << name;
    int nextId = 1, appends = 0;
    for (int n = 0; n < steps; ++n) {
        const int32_t count = int32_t(pages.size());
        const Step step = stepOf(n);
        int32_t page = 0;  // from 1
        int32_t result = 0;
        size_t changed = 0;
        std::string what;
        switch (step) {
        case Step::append:
        case Step::insertFront:
        case Step::insertMiddle:
        case Step::insertBeyond: {
            PageImage added = pageImage(nextId++);
            page = step == Step::append         ? count + 1
                   : step == Step::insertFront  ? 1
                   : step == Step::insertMiddle ? count / 2 + 1
                                                : count + 5;
            result = step == Step::append ? savePage(path, added, Update::append, -1, nullptr, protection)
                                          : savePage(path, added, Update::insert, page, nullptr, protection);
            changed = size_t(std::min(page, count + 1) - 1);
            pages.insert(pages.begin() + std::ptrdiff_t(changed), added);
            appends += step == Step::append;
            what = (step == Step::append ? "append id " : "insert before page " + std::to_string(page) + " id ") +
                   std::to_string(added.id);
            break;
        }
        case Step::replace: {
            PageImage added = pageImage(nextId++);
            page = (n * 7) % count + 1;
            result = savePage(path, added, Update::replace, page, nullptr, protection);
            changed = size_t(page - 1);
            pages[changed] = added;
            what = "replace page " + std::to_string(page) + " by id " + std::to_string(added.id);
            break;
        }
        case Step::remove:
        case Step::removeBeyond:
            page = step == Step::remove ? (n * 11) % count + 1 : 0;
            if (count == 1) {
                EXPECT_EQ(deletePage(path, page), kErrorInvalidRequest);
                continue;
            }
            result = deletePage(path, page);
            changed = step == Step::remove ? size_t(page - 1) : pages.size() - 1;
            pages.erase(pages.begin() + std::ptrdiff_t(changed));
            what = "delete page " + std::to_string(page);
            break;
        }
        const std::string label = name + " step " + std::to_string(n) + ", " + what;
        ASSERT_EQ(result, kSuccess) << label;

        // Ghostscript renders the pages around the change at every step and
        // every page every 16th step; fltInfo, which reads the whole file at
        // each call, describes the changed page and at the end every page.
        std::vector<size_t> around = {0, changed, pages.size() - 1};
        if (changed > 0)
            around.push_back(changed - 1);
        if (changed + 1 < pages.size())
            around.push_back(changed + 1);
        bool everyPage = n % 16 == 15 || n == steps - 1;
        const std::vector<size_t> described = {std::min(changed, pages.size() - 1)};
        bool describeAll = (longRun() && n % 128 == 127) || n == steps - 1;
        expectPages(path, pages, tmp.path(), label, false, everyPage ? nullptr : &around, protection,
                    describeAll ? nullptr : &described);
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_EQ(appends, steps * 20 / 32) << name;
}

// The plain file and a 128-bit file take 100 appends each, a 40-bit file
// 20; the three run at once, each on its own thread as the filter allows.
TEST(UpdateSequence, EveryStepShowsThePagesAsSaved)
{
    const int steps = longRun() ? 640 : 160;
    const Protection strong = {"user pw", "owner pw", 3, 0x3C};
    const Protection weak = {"", "owner only", 0, 0xF3C};
    std::thread threads[] = {
        std::thread(runSequence, steps, nullptr, "plain"),
        std::thread(runSequence, steps, &strong, "128-bit"),
        std::thread(runSequence, longRun() ? steps : 32, &weak, "40-bit"),
    };
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace
}  // namespace vn::test
