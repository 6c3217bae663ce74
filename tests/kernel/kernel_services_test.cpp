// The kernel's memory blocks and thread services.
#include "vnkernel_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// Exercises the kernel's allocator and its per-thread state word through their public calls. The
// memory test takes one block through alloc, realloc and free, then tries zero-filled, empty and
// overflowing requests. The thread tests reset the call counters before they assert exact totals,
// because the counters are shared by the threads and keep counting until reset.
TEST(KernelMemory, BlocksAreUsableAndCallocZeroFills)
{
    uint8_t* block = static_cast<uint8_t*>(kernelAlloc(16));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, 16);
    block = static_cast<uint8_t*>(kernelRealloc(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[15], 0xAB) << "realloc keeps the contents";
    kernelFree(block);

    uint8_t* zeroed = static_cast<uint8_t*>(kernelCalloc(392, 1));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 392; ++i)
        ASSERT_EQ(zeroed[i], 0);
    kernelFree(zeroed);

    void* empty = kernelAlloc(0);
    EXPECT_NE(empty, nullptr) << "a zero-byte request is not a failure";
    kernelFree(empty);
    kernelFree(nullptr);
    // The product is 2^32, which wraps to 0 in 32-bit arithmetic and would then pass for an empty
    // request.
    EXPECT_EQ(kernelCalloc(0x10000, 0x10000), nullptr) << "an overflowing count fails";
}

TEST(KernelThreadState, EachThreadHasItsOwnWord)
{
    vnk::resetKernelCounters();
    setKernelThreadState(0x1234);
    EXPECT_EQ(getKernelThreadState(), 0x1234u);

    uint32_t otherBefore = 1;
    uint32_t otherAfter = 0;
    std::thread other([&] {
        otherBefore = getKernelThreadState();
        setKernelThreadState(0xBEEF);
        otherAfter = getKernelThreadState();
    });
    other.join();
    EXPECT_EQ(otherBefore, 0u) << "a new thread starts at 0";
    EXPECT_EQ(otherAfter, 0xBEEFu);
    EXPECT_EQ(getKernelThreadState(), 0x1234u) << "the other thread did not change this one's";

    vnk::KernelCounters counters = vnk::kernelCounters();
    // Calls of both threads count together: one set on each side, and two reads on each side.
    EXPECT_EQ(counters.setThreadStateCalls, 2);
    EXPECT_EQ(counters.getThreadStateCalls, 4);
    EXPECT_EQ(counters.lastThreadStateSet, 0xBEEFu);
    // Puts this thread's word back to 0 for tests that run later.
    setKernelThreadState(0);
}

TEST(KernelThreadState, SetupCallsAreCounted)
{
    vnk::resetKernelCounters();
    EXPECT_EQ(kernelThreadSetup(), 1);
    EXPECT_EQ(vnk::kernelCounters().threadSetupCalls, 1);
    vnk::resetKernelCounters();
    EXPECT_EQ(vnk::kernelCounters().threadSetupCalls, 0);
}

}  // namespace
