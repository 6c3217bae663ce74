// Many threads describing files through the loaded filter at once: every
// answer equals the one a single thread gets, and when the threads have
// ended the process holds the memory, descriptors and temporary files it
// held before.
#include "support/filter_library.h"
#include "support/memory_file.h"
#include "support/pdf_builder.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>

namespace vn::test {
namespace {

struct Case {
    std::string name;   // a path, or the bare name of memoryBytes
    std::string memoryBytes;
    int32_t page;
    int32_t dpi;
};

struct Answer {
    int32_t result;
    FileInfo info;

    bool operator==(const Answer& other) const
    {
        return result == other.result && std::memcmp(&info, &other.info, sizeof info) == 0;
    }
};

Answer describe(const Case& c)
{
    Answer answer{};
    MemoryFile memory{c.name, c.memoryBytes};
    vnk::CallerContext memoryContext = memoryCaller(&memory);
    bool inMemory = !c.memoryBytes.empty();
    InfoRequest* request = vnk::createInfoRequest(c.name.c_str(), c.page, c.dpi, c.dpi, 0,
                                                  inMemory ? static_cast<void*>(&memoryContext) : kernelCaller());
    if (!request) {
        answer.result = -100;
        return answer;
    }
    if (inMemory)
        request->file = MemoryFile::kHandle;
    answer.result = filterLibrary().fltInfo(request);
    answer.info = *request->fileInfo;
    if (inMemory)
        request->file = -1;
    vnk::freeInfoRequest(request);
    return answer;
}

int countEntries(const std::string& folder)
{
    int count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

int openDescriptors() { return countEntries("/proc/self/fd"); }

size_t heapInUse() { return mallinfo2().uordblks; }

std::vector<Case> mixedCases(const TempDir& dir)
{
    std::string data = VN_TEST_DATA_DIR;
    std::vector<std::string> boxes;
    for (int i = 0; i < 40; ++i)
        boxes.push_back("[0 0 " + std::to_string(200 + i * 7) + " " + std::to_string(300 + i * 3) + "]");
    std::string manyPages = dir.write("many.pdf", buildPagesPdf(boxes));
    std::string pdf = buildPagesPdf({"[0 0 612 792]", "[0 0 842 595]"});
    std::string damaged = pdf;
    damaged.replace(damaged.rfind("startxref"), 9, "startxreF");  // read by a rebuild
    std::string damagedPath = dir.write("damaged.pdf", damaged);
    std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 310 220\n%%EndComments\n" + std::string(80, ' ');
    std::string ps = "%!PS-Adobe-3.0\n%%Pages: 3\n%%BoundingBox: 0 0 595 842\n%%EndComments\n" + std::string(80, ' ');
    return {
        {manyPages, "", 1, 72},
        {manyPages, "", 39, 300},
        {manyPages, "", 41, 72},  // beyond the last page
        {damagedPath, "", 2, 150},
        {data + "/pdf/ghostscript-two-pages.pdf", "", 2, 96},
        {data + "/pdf/qpdf-rc4-128.pdf", "", 1, 72},
        {data + "/pdf/page-tree.pdf", "", 1, 200},
        {data + "/dsc/dos-eps-drawing.eps", "", 1, 72},
        {data + "/dsc/groff-landscape-a4.ps", "", 1, 300},
        {dir.write("eps.eps", eps), "", 1, 144},
        {dir.write("unknown.bin", std::string(200, 'x')), "", 1, 72},
        {"memory-ps", ps, 2, 100},
        {"memory-pdf", pdf, 2, 72},
    };
}

class ManyThreads : public testing::TestWithParam<int> {};

TEST_P(ManyThreads, DescribeMixedFilesAsOneThreadDoes)
{
    TempDir dir;
    TempDir temporary;
    ScopedEnvironment tmpdir("TMPDIR", temporary.path().c_str());
    std::vector<Case> cases = mixedCases(dir);
    std::vector<Answer> expected;
    for (const Case& c : cases)
        expected.push_back(describe(c));
    ASSERT_EQ(expected[0].result, 1);
    ASSERT_EQ(expected[0].info.pageCount, 40);

    // A first round on threads of their own, so that what the process makes
    // once (library state, allocator arenas) is there before counting.
    auto round = [&](int threads, int rounds, std::vector<int>* wrong) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (int r = 0; r < rounds; ++r)
                    for (size_t i = 0; i < cases.size(); ++i) {
                        size_t at = (i + size_t(t)) % cases.size();
                        if (!(describe(cases[at]) == expected[at]))
                            ++(*wrong)[size_t(t)];
                    }
            });
        for (std::thread& worker : workers)
            worker.join();
    };
    int threads = GetParam();
    std::vector<int> wrong(size_t(threads), 0);
    round(threads, 1, &wrong);

    // The allocator may keep a little more once, when a thread lands on a new
    // arena; what a call leaks shows in every round.
    int descriptorsBefore = openDescriptors();
    size_t leastGrowth = SIZE_MAX;
    for (int measured = 0; measured < 3; ++measured) {
        size_t heapBefore = heapInUse();
        round(threads, 2, &wrong);
        size_t heapAfter = heapInUse();
        leastGrowth = std::min(leastGrowth, heapAfter > heapBefore ? heapAfter - heapBefore : 0);
    }
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
    EXPECT_EQ(leastGrowth, 0u) << "every thread's records went with it";
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    EXPECT_EQ(countEntries(temporary.path()), 0) << "no temporary copy is left";
}

INSTANTIATE_TEST_SUITE_P(Threads, ManyThreads, testing::Values(16, 32));

}  // namespace
}  // namespace vn::test
