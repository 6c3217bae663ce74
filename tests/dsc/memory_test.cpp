// The memory hooks: every allocation goes through them, a failure at any
// point gives the documented answer, and nothing is left behind.
#include "dsc_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vn::test {
namespace {

// A document that makes the scanner allocate at every point it has: pool
// blocks, boxes, view matrices, media, the page table's growth and the
// labels made at finish.
std::vector<std::string> richDocument()
{
    // Each string is one complete line, so a caller can feed line by line and tie a failure to its
    // line. The two 3000-character values use up pool space quickly.
    std::vector<std::string> lines = {
        "%!PS-Adobe-3.0\n",
        "%%Title: " + std::string(3000, 't') + "\n",
        "%%Creator: " + std::string(3000, 'c') + "\n",
        "%%BoundingBox: 0 0 100 100\n",
        "%%DocumentMedia: A 1 2 3 white plain\n",
        "%%+ B 4 5 6 () ()\n",
        "%%DocumentPaperSizes: a4 a3 Letter\n",
        "%%BeginDefaults\n",
        "%%PageBoundingBox: 0 0 1 1\n",
        "%%ViewingOrientation: 1 0 0 1\n",
        "%%PageMedia: B\n",
        "%%EndDefaults\n",
    };
    // 130 pages go past the first 128 slots and force the table to grow. Each page adds a box and
    // a matrix of its own, 260 in total, and has an empty label for finish to fill.
    for (int i = 1; i <= 130; ++i) {
        lines.push_back("%%Page: () " + std::to_string(i) + "\n");
        lines.push_back("%%PageBoundingBox: 0 0 " + std::to_string(i) + " 1\n");
        lines.push_back("%%ViewingOrientation: 0 1 1 0\n");
    }
    lines.push_back("%%Trailer\n");
    lines.push_back("%%BoundingBox: 1 1 2 2\n");
    return lines;
}

struct Outcome {
    bool created = false;
    std::vector<int32_t> feeds;
    int32_t finish = 0;
};

// The scanner is owned by a local pointer and destroyed on return, so callers can check
// allocator->live right after the call. If creation fails, created stays false and feeds stays
// empty.
Outcome scanLines(TestAllocator* allocator, HookLog* log, const std::vector<std::string>& lines)
{
    Outcome outcome;
    ScannerPtr scanner = makeScanner(log, allocator);
    if (!scanner)
        return outcome;
    outcome.created = true;
    for (const std::string& line : lines)
        outcome.feeds.push_back(dscFeed(scanner.get(), line.data(), uint32_t(line.size())));
    outcome.finish = dscFinish(scanner.get());
    return outcome;
}

int failures(const Outcome& outcome)
{
    int n = outcome.finish == -1;
    for (int32_t result : outcome.feeds)
        n += result == -1;
    return n;
}

// Allocation numbers, counted as the scanner asks for them.
int32_t allocationsAfter(const std::vector<std::string>& lines)
{
    // The total includes the allocations of create and of dscFinish. Callers add 1 to name the
    // first allocation after these lines, which is right only while finish allocates nothing for
    // them; pages with empty labels would shift the number.
    TestAllocator allocator;
    scanLines(&allocator, nullptr, lines);
    return allocator.calls;
}

TEST(Memory, EveryAllocationGoesThroughTheHooks)
{
    TestAllocator allocator;
    Outcome clean = scanLines(&allocator, nullptr, richDocument());
    ASSERT_TRUE(clean.created);
    EXPECT_EQ(failures(clean), 0);
    EXPECT_GT(allocator.calls, 270);
    EXPECT_EQ(allocator.live, 0);
    // There is one free more than there were calls because the record itself, which is not among
    // the counted calls, is released through the hook as well.
    EXPECT_EQ(allocator.frees, allocator.calls + 1);
}

TEST(Memory, CreateFailsAtEachOfItsAllocations)
{
    for (int32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        TestAllocator allocator;
        allocator.failAt = n;
        ScannerPtr scanner = makeScanner(nullptr, &allocator);
        EXPECT_EQ(scanner, nullptr);
        // The record itself was released too.
        EXPECT_EQ(allocator.live, 0);
    }
    // A run without failures confirms that create asks for exactly three blocks. If it ever needs
    // a fourth, the bound of the loop above has to follow.
    TestAllocator allocator;
    ScannerPtr scanner = makeScanner(nullptr, &allocator);
    EXPECT_EQ(allocator.calls, 3);
}

TEST(Memory, OneFailureAnywhereIsReportedOnceAndLeaksNothing)
{
    std::vector<std::string> lines = richDocument();
    TestAllocator counting;
    Outcome clean = scanLines(&counting, nullptr, lines);
    const int32_t total = counting.calls;

    // Allocations 1 to 3 belong to create and would leave no scanner to feed, so the loop starts
    // at the first one made while scanning.
    for (int32_t n = 4; n <= total; ++n) {
        SCOPED_TRACE(n);
        TestAllocator allocator;
        allocator.failAt = n;
        HookLog log;
        Outcome outcome = scanLines(&allocator, &log, lines);
        ASSERT_TRUE(outcome.created);
        EXPECT_EQ(allocator.live, 0);
        // Each line is the last of its feed, so the one that ran out of
        // memory says so; the scan goes on after it.
        EXPECT_EQ(failures(outcome), 1);
        EXPECT_NE(outcome.feeds.back(), 1);
    }
}

TEST(Memory, FailingFromAnyPointOnLeaksNothing)
{
    std::vector<std::string> lines = richDocument();
    std::string whole;
    for (const std::string& line : lines)
        whole += line;
    const int32_t total = allocationsAfter(lines);
    // From n on, every allocation fails, and the starting points tried are 1, 8, 15 and so on.
    // Below 4 there is no scanner, and beyond total nothing is left to fail, so a reported failure
    // is expected only in between. It can be more than one, since later lines fail too.
    for (int32_t n = 1; n <= total + 5; n += 7) {
        SCOPED_TRACE(n);
        TestAllocator allocator;
        allocator.failAt = n;
        allocator.failFrom = true;
        Outcome outcome = scanLines(&allocator, nullptr, lines);
        EXPECT_EQ(allocator.live, 0);
        if (n > 3 && n <= total) {
            EXPECT_GE(failures(outcome), 1);
        }

        TestAllocator again;
        again.failAt = n;
        again.failFrom = true;
        {
            // The second round feeds the text in 1000-byte pieces, so failures also strike in the
            // middle of a feed. The results are not checked, because such a failure may go
            // unreported. The inner block destroys the scanner before live is read.
            ScannerPtr scanner = makeScanner(nullptr, &again);
            if (scanner) {
                feedChunks(scanner.get(), whole, 1000);
                dscFinish(scanner.get());
            }
        }
        EXPECT_EQ(again.live, 0);
    }
}

TEST(Memory, BoxFailureLeavesTheBoxUnset)
{
    std::vector<std::string> lines = {"%!PS-Adobe-3.0\n", "%%BoundingBox: 0 0 1 1\n", "%%Pages: 1\n"};
    TestAllocator allocator;
    allocator.failAt = allocationsAfter({"%!PS-Adobe-3.0\n"}) + 1;
    ScannerPtr scanner = makeScanner(nullptr, &allocator);
    EXPECT_EQ(dscFeed(scanner.get(), lines[0].data(), uint32_t(lines[0].size())), 200);
    EXPECT_EQ(dscFeed(scanner.get(), lines[1].data(), uint32_t(lines[1].size())), -1);
    EXPECT_EQ(scanner->bbox, nullptr);
    EXPECT_EQ(scanner->lastId, kDscIdBoundingBox);
    EXPECT_EQ(dscFeed(scanner.get(), lines[2].data(), uint32_t(lines[2].size())), 203);
    EXPECT_EQ(scanner->pagesValue, 1);
}

TEST(Memory, FailureBeforeTheLastLineOfAFeedIsNotReported)
{
    TestAllocator allocator;
    allocator.failAt = allocationsAfter({"%!PS-Adobe-3.0\n"}) + 1;
    ScannerPtr scanner = makeScanner(nullptr, &allocator);
    std::string text = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 1 1\n%%Pages: 1\n";
    // feed answers for its last line, here 203 for %%Pages, so the -1 of the box line is lost. The
    // null bbox is the one trace of it checked here.
    EXPECT_EQ(dscFeed(scanner.get(), text.data(), uint32_t(text.size())), 203);
    EXPECT_EQ(scanner->bbox, nullptr);
}

TEST(Memory, PoolBlockFailurePrintsOutOfMemory)
{
    // The 4000-character title leaves too little room for a creator of 500, which therefore needs
    // a new pool block, and that allocation is the one made to fail. The short creator afterwards
    // shows that the scanner still works.
    std::vector<std::string> lines = {"%!PS-Adobe-3.0\n", "%%Title: " + std::string(4000, 't') + "\n",
                                      "%%Creator: " + std::string(500, 'c') + "\n", "%%Creator: small\n"};
    TestAllocator allocator;
    allocator.failAt = allocationsAfter({lines[0], lines[1]}) + 1;
    HookLog log;
    ScannerPtr scanner = makeScanner(&log, &allocator);
    for (int i = 0; i < 2; ++i)
        dscFeed(scanner.get(), lines[i].data(), uint32_t(lines[i].size()));
    ASSERT_NE(scanner->title, nullptr);
    EXPECT_EQ(dscFeed(scanner.get(), lines[2].data(), uint32_t(lines[2].size())), -1);
    EXPECT_EQ(scanner->creator, nullptr);
    EXPECT_EQ(log.debugOutput(), "Out of memory\n");
    EXPECT_EQ(dscFeed(scanner.get(), lines[3].data(), uint32_t(lines[3].size())), 204);
    EXPECT_STREQ(scanner->creator, "small");
}

TEST(Memory, PageTableGrowsBy128)
{
    Session s;
    std::string text = "%!PS-Adobe-3.0\n";
    for (int i = 1; i <= 300; ++i)
        text += "%%Page: " + std::to_string(i) + " " + std::to_string(i) + "\n";
    s.feed(text);
    EXPECT_EQ(s->pageCount, 300u);
    // 300 pages need three steps of 128, which makes 384.
    EXPECT_EQ(s->pageCapacity, 384u);
    EXPECT_EQ(s->pages[299].ordinal, 300);
    EXPECT_STREQ(s->pages[127].label, "128");
}

TEST(Memory, FailedGrowthKeepsThePageAndGrowsNextTime)
{
    std::string header = "%!PS-Adobe-3.0\n";
    std::vector<std::string> lines = {header};
    for (int i = 1; i <= 127; ++i)
        lines.push_back("%%Page: " + std::to_string(i) + " " + std::to_string(i) + "\n");
    TestAllocator allocator;
    // The 128th page takes the last free slot, and the table is then enlarged in the same feed.
    // That growth fails, so feed returns -1 although the page is stored. Page 129 finds the table
    // full, grows it to 256 and is stored with its usual answer, 700.
    allocator.failAt = allocationsAfter(lines) + 1;
    ScannerPtr scanner = makeScanner(nullptr, &allocator);
    for (const std::string& line : lines)
        dscFeed(scanner.get(), line.data(), uint32_t(line.size()));
    std::string page128 = "%%Page: 128 128\n";
    EXPECT_EQ(dscFeed(scanner.get(), page128.data(), uint32_t(page128.size())), -1);
    EXPECT_EQ(scanner->pageCount, 128u);
    EXPECT_EQ(scanner->pageCapacity, 128u);
    std::string page129 = "%%Page: 129 129\n";
    EXPECT_EQ(dscFeed(scanner.get(), page129.data(), uint32_t(page129.size())), 700);
    EXPECT_EQ(scanner->pageCount, 129u);
    EXPECT_EQ(scanner->pageCapacity, 256u);
    EXPECT_EQ(scanner->pages[127].ordinal, 128);
    EXPECT_EQ(scanner->pages[128].ordinal, 129);
}

TEST(Memory, ResetRecordCanStillBeFed)
{
    // Without its tables a reset record makes them when it needs them.
    TestAllocator allocator;
    {
        ScannerPtr scanner = makeScanner(nullptr, &allocator);
        dscReset(scanner.get());
        EXPECT_EQ(scanner->pages, nullptr);
        EXPECT_EQ(scanner->poolHead, nullptr);
        std::string text = "%!PS-Adobe-3.0\n%%Title: t\n%%Page: 1 1\n";
        dscFeed(scanner.get(), text.data(), uint32_t(text.size()));
        EXPECT_STREQ(scanner->title, "t");
        EXPECT_EQ(scanner->pageCount, 1u);
        EXPECT_EQ(dscFinish(scanner.get()), 0);
    }
    EXPECT_EQ(allocator.live, 0);
}

TEST(Memory, CreateAgainReusesTheRecord)
{
    TestAllocator allocator;
    HookLog log;
    ScannerPtr scanner = makeScanner(&log, &allocator);
    std::string text = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 5 5\n%%DocumentMedia: A 1 2 3 () ()\n%%Page: 1 1\n";
    dscFeed(scanner.get(), text.data(), uint32_t(text.size()));
    int32_t held = allocator.live;
    ASSERT_EQ(dscCreate(scanner.get()), scanner.get());
    // Creating again releases the box, the medium and other data of the first document, so fewer
    // blocks are live than before. The hooks and callerData must survive, as the caller set them
    // before the first create.
    EXPECT_LT(allocator.live, held);
    EXPECT_EQ(scanner->bbox, nullptr);
    EXPECT_EQ(scanner->mediaCount, 0u);
    EXPECT_EQ(scanner->section, kDscSectionType);
    EXPECT_EQ(scanner->lineNumber, 1u);
    EXPECT_EQ(scanner->callerData, &log);
    EXPECT_EQ(scanner->alloc, &testAlloc);
    dscFeed(scanner.get(), text.data(), uint32_t(text.size()));
    Session fresh;
    fresh.feed(text);
    EXPECT_EQ(compareRecords(*scanner.get(), *fresh.get()), "");
}

TEST(Memory, DestroyAcceptsNull)
{
    dscDestroy(nullptr);
    dscReset(nullptr);
    EXPECT_EQ(dscCreate(nullptr), nullptr);
    EXPECT_EQ(dscFeed(nullptr, "x", 1), -1);
    EXPECT_EQ(dscFinish(nullptr), -1);
}

TEST(Memory, NullDataWithALengthIsRefused)
{
    Session s;
    EXPECT_EQ(dscFeed(s.get(), nullptr, 5), -1);
    // The refused call must not count as the end of input, which is what a feed of length 0 means;
    // otherwise later data would be turned away.
    EXPECT_EQ(s->endOfInput, 0);
    EXPECT_EQ(s->dataLength, 0u);
}

TEST(Memory, StandardAllocatorWithoutHooks)
{
    // Zeroed memory is required: create keeps the hook pointers it finds, and null ones select the
    // standard allocator. The record must come from the heap because dscDestroy releases it too,
    // so the test does not free it.
    DscScanner* scanner = static_cast<DscScanner*>(std::calloc(1, sizeof(DscScanner)));
    ASSERT_EQ(dscCreate(scanner), scanner);
    std::string text = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 5 5\n%%Page: 1 1\n%%PageBoundingBox: 0 0 1 1\n";
    dscFeed(scanner, text.data(), uint32_t(text.size()));
    dscFinish(scanner);
    dscDestroy(scanner);
}

}  // namespace
}  // namespace vn::test
