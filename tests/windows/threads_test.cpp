// Sixteen threads describing mixed files through the DLL at once get the
// answers one thread gets, and once they have ended (each end a thread
// detach of the DLL) the C runtime's heap holds the blocks it held before:
// every thread's records went with it.
#include "windows/dll_jobs.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <ostream>
#include <string>
#include <vector>

#include <windows.h>

namespace vn::test {
namespace {

const std::string kData = VN_TEST_DATA_DIR;

struct Case {
    std::string path;
    int32_t page;
    int32_t dpi;
};

// Busy blocks of a heap, walked with the heap locked.
long busyBlocks(HANDLE heap)
{
    long count = 0;
    if (!HeapLock(heap))
        return -1;
    PROCESS_HEAP_ENTRY entry;
    entry.lpData = nullptr;
    while (HeapWalk(heap, &entry))
        count += (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0;
    HeapUnlock(heap);
    return count;
}

// The blocks of the C runtime's heap (malloc and new, of the DLL and of the
// program) and of the process heap (the kernel's global blocks). Counting
// takes no block.
struct Blocks {
    long runtime;
    long process;
};

Blocks liveBlocks()
{
    return Blocks{busyBlocks(reinterpret_cast<HANDLE>(_get_heap_handle())), busyBlocks(GetProcessHeap())};
}

std::ostream& operator<<(std::ostream& out, const Blocks& blocks)
{
    return out << blocks.runtime << " blocks of the runtime's heap, " << blocks.process << " of the process heap";
}

struct Round {
    const std::vector<Case>* cases;
    const std::vector<std::vector<int32_t>>* expected;
    const DllEntries* dll;
    int index;
    int rounds;
    int wrong;
};

DWORD WINAPI describeCases(void* argument)
{
    auto* round = static_cast<Round*>(argument);
    const std::vector<Case>& cases = *round->cases;
    for (int r = 0; r < round->rounds; ++r)
        for (size_t i = 0; i < cases.size(); ++i) {
            size_t at = (i + size_t(round->index)) % cases.size();
            if (describePage(*round->dll, cases[at].path, cases[at].page, cases[at].dpi) != (*round->expected)[at])
                ++round->wrong;
        }
    return 0;
}

// Runs wrong.size() threads of rounds each at once and waits for their
// ends; adds each thread's wrong answers to its entry of wrong. False when
// a thread did not start. What it allocates it frees before it returns.
bool runThreads(int rounds, const std::vector<Case>& cases, const std::vector<std::vector<int32_t>>& expected,
                const DllEntries& dll, std::vector<int>& wrong)
{
    const int count = int(wrong.size());
    std::vector<Round> work(static_cast<size_t>(count));
    std::vector<HANDLE> threads;
    for (int t = 0; t < count; ++t) {
        work[size_t(t)] = Round{&cases, &expected, &dll, t, rounds, 0};
        HANDLE thread = CreateThread(nullptr, 0, describeCases, &work[size_t(t)], 0, nullptr);
        if (thread)
            threads.push_back(thread);
    }
    WaitForMultipleObjects(DWORD(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE thread : threads)
        CloseHandle(thread);
    for (size_t t = 0; t < work.size(); ++t)
        wrong[t] += work[t].wrong;
    return int(threads.size()) == count;
}

TEST(DllThreads, SixteenThreadsGetTheSingleThreadedAnswersAndLeaveNoRecords)
{
    HMODULE module = LoadLibraryA("vnpdf.dll");
    ASSERT_NE(module, nullptr);
    DllEntries dll = dllEntries(module);
    ASSERT_NE(dll.info, nullptr);
    const std::vector<Case> cases = {
        {kData + "/pdf/ghostscript-two-pages.pdf", 2, 96},
        {kData + "/pdf/ghostscript-two-pages.pdf", 3, 72},  // beyond the last page
        {kData + "/pdf/qpdf-rc4-128.pdf", 1, 72},
        {kData + "/pdf/qpdf-aes128-object-streams.pdf", 1, 150},
        {kData + "/pdf/damaged-startxref.pdf", 1, 150},
        {kData + "/pdf/page-tree.pdf", 1, 200},
        {kData + "/pdf/hybrid-object-stream.pdf", 1, 72},
        {kData + "/pdf/qpdf-linearized-object-streams.pdf", 1, 100},
        {kData + "/dsc/dos-eps-drawing.eps", 1, 72},
        {kData + "/dsc/groff-landscape-a4.ps", 1, 300},
        {kData + "/dsc/groff-man-gzip.ps", 2, 100},
        {kData + "/no-such-file.pdf", 1, 72},
    };
    std::vector<std::vector<int32_t>> expected;
    for (const Case& c : cases)
        expected.push_back(describePage(dll, c.path, c.page, c.dpi));
    ASSERT_EQ(expected[0][0], 1);
    ASSERT_EQ(expected[0][5], 2);

    const int threads = 16;
    std::vector<int> wrong(threads, 0);
    // A first round, so that what the process makes once is there before
    // counting.
    ASSERT_TRUE(runThreads(1, cases, expected, dll, wrong));
    Blocks counts[4];
    for (int measured = 0; measured < 3; ++measured) {
        counts[measured] = liveBlocks();
        ASSERT_TRUE(runThreads(2, cases, expected, dll, wrong));
        counts[measured + 1] = liveBlocks();
    }
    // The records live in the runtime's heap, which must come back exactly.
    // The process heap holds what the system keeps for threads and files,
    // which grows by a block or two now and then on its own (threads that
    // call nothing of the filter leave it as it was): a record left by each
    // of the 96 threads measured would add at least 96.
    for (int measured = 0; measured < 3; ++measured)
        EXPECT_EQ(counts[measured + 1].runtime, counts[measured].runtime)
            << "round " << measured << ": every thread's records went with it";
    EXPECT_LT(counts[3].process - counts[0].process, 16) << counts[0] << " before, " << counts[3] << " after";
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
    FreeLibrary(module);
}

}  // namespace
}  // namespace vn::test
