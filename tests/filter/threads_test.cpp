// Many threads describing files through the loaded filter at once: every
// answer equals the one a single thread gets, and when the threads have
// ended the process holds the memory, descriptors and temporary files it
// held before.
#include "filter/live_heap.h"
#include "support/filter_library.h"
#include "support/folder_entries.h"
#include "support/memory_file.h"
#include "support/pdf_builder.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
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

int openDescriptors() { return int(folderEntries("/proc/self/fd").size()); }

// Threads on stacks of the test's own: the C library keeps a stack it made
// for a thread that has ended, and with it the thread's storage blocks, for
// a later thread; a stack of the caller's it releases at the join.
class ThreadStacks {
public:
    static constexpr size_t kStackBytes = size_t(2) << 20;

    explicit ThreadStacks(int count) : bytes_(kStackBytes * size_t(count))
    {
        void* mapped = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
    }
    ~ThreadStacks()
    {
        if (base_)
            munmap(base_, bytes_);
    }
    ThreadStacks(const ThreadStacks&) = delete;
    ThreadStacks& operator=(const ThreadStacks&) = delete;

    bool ready() const { return base_ != nullptr; }

    // Runs work(t) on thread t of count, all at once, and joins them; false
    // when a thread cannot be started.
    bool run(int count, const std::function<void(int)>& work)
    {
        struct Start {
            const std::function<void(int)>* work;
            int index;
        };
        std::vector<Start> starts(size_t(count), Start{&work, 0});
        std::vector<pthread_t> threads;
        bool started = true;
        for (int t = 0; t < count && started; ++t) {
            starts[size_t(t)].index = t;
            pthread_attr_t attributes;
            pthread_t thread;
            started = pthread_attr_init(&attributes) == 0;
            started = started && pthread_attr_setstack(&attributes, base_ + kStackBytes * size_t(t), kStackBytes) == 0;
            started = started && pthread_create(&thread, &attributes, [](void* start) -> void* {
                auto* s = static_cast<Start*>(start);
                (*s->work)(s->index);
                return nullptr;
            }, &starts[size_t(t)]) == 0;
            pthread_attr_destroy(&attributes);
            if (started)
                threads.push_back(thread);
        }
        for (pthread_t thread : threads)
            pthread_join(thread, nullptr);
        return started;
    }

private:
    size_t bytes_;
    char* base_;
};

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

    int threads = GetParam();
    ThreadStacks stacks(threads);
    ASSERT_TRUE(stacks.ready());
    std::vector<int> wrong(size_t(threads), 0);
    auto round = [&](int rounds) {
        return stacks.run(threads, [&](int t) {
            for (int r = 0; r < rounds; ++r)
                for (size_t i = 0; i < cases.size(); ++i) {
                    size_t at = (i + size_t(t)) % cases.size();
                    if (!(describe(cases[at]) == expected[at]))
                        ++wrong[size_t(t)];
                }
        });
    };
    // A first round, so that what the process makes once (the library's
    // state, the C++ runtime's) is there before counting.
    ASSERT_TRUE(round(1));

    int descriptorsBefore = openDescriptors();
    for (int measured = 0; measured < 3; ++measured) {
        size_t heapBefore = liveHeapBytes();
        ASSERT_TRUE(round(2));
        EXPECT_EQ(liveHeapBytes(), heapBefore) << "round " << measured << ": every thread's records went with it";
    }
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    EXPECT_EQ(folderEntries(temporary.path()).size(), 0u) << "no temporary copy is left";
}

INSTANTIATE_TEST_SUITE_P(Threads, ManyThreads, testing::Values(16, 32));

}  // namespace
}  // namespace vn::test
