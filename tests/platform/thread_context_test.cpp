// Per-thread I/O contexts and records: binding, isolation between threads,
// destruction at thread end, and the redirected operations.
#include "platform/io_context.h"
#include "platform/redirected_io.h"
#include "platform/spin_lock.h"
#include "platform/thread_record.h"
#include "platform/thread_registry.h"
#include "vnkernel_host.h"
#include "vnpdf/filter.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// An open function that answers its caller data as the handle, so a test can
// tell whose functions a thread called.
int32_t VN_STDCALL openAnswersData(const char*, int32_t, int32_t, ThreadWord data) { return int32_t(data); }

// Builds what a caller would hand to bindThreadContext. openData becomes the handle that
// openAnswersData answers, so the number a test gets back names the record that was used;
// callerRecord(3) also carries the kernel thread state 0x5003.
vn::IoContext callerRecord(uint32_t openData)
{
    vn::IoContext record;
    // Leaves each function but open null and each setting but settingA zero.
    // BindCopiesFunctionsDataAndSettingsOnly relies on the null read function.
    std::memset(&record, 0, sizeof record);
    record.open = openAnswersData;
    record.openData = openData;
    record.settingA = 70;
    record.kernelThreadState = 0x5000 + openData;
    return record;
}

// Drops the calling thread's records so counts start from a known state.
void detachThisThread() { DllMain(nullptr, kThreadDetach, nullptr); }

TEST(ThreadContext, NullRecordKeepsCurrentFunctions)
{
    vn::IoContext record = callerRecord(41);
    vn::bindThreadContext(&record);
    // Binding null must not put the kernel's functions back: the open below still answers 41.
    vn::bindThreadContext(nullptr);
    EXPECT_EQ(vn::redirectedOpen("x", 0, 0x100), 41);
    detachThisThread();
}

TEST(ThreadContext, UnboundThreadUsesTheKernelFunctions)
{
    // A new thread has no context yet, whatever earlier tests bound on the calling one, so
    // ioContext has to make one with the defaults.
    std::thread([] {
        vn::IoContext* context = vn::ioContext();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->open, &kernelOpen);
        EXPECT_EQ(context->read, &kernelRead);
        EXPECT_EQ(context->write, &kernelWrite);
        EXPECT_EQ(context->seek, &kernelSeek);
        EXPECT_EQ(context->close, &kernelClose);
        EXPECT_EQ(context->openData, 0u);
        EXPECT_EQ(context->settingA, 7);
        EXPECT_EQ(context->settingB, 150);
        EXPECT_EQ(context->settingC, 150);
        EXPECT_EQ(context->settingD, 1);
        // The five further settings in order, compared as one block of 20 bytes.
        const int32_t further[5] = {0x7FFFFFFF, 0, 0, -100, 1};
        EXPECT_EQ(std::memcmp(context->furtherSettings, further, sizeof further), 0);
        EXPECT_EQ(context->temporaryDirectory[std::strlen(context->temporaryDirectory) - 1], '/');
        EXPECT_EQ(vn::redirectedOpen("/nonexistent/file", 0, 0x100), -1);
    }).join();
}

TEST(ThreadContext, BindCopiesFunctionsDataAndSettingsOnly)
{
    std::thread([] {
        vn::IoContext record = callerRecord(7);
        // A value unlike the default, so that the check below would show it if binding copied this
        // field too.
        record.furtherSettings[0] = 99;
        vn::bindThreadContext(&record);
        vn::IoContext* context = vn::ioContext();
        ASSERT_NE(context, nullptr);
        EXPECT_NE(context, &record);
        EXPECT_EQ(context->openData, 7u);
        EXPECT_EQ(context->settingA, 70);
        EXPECT_EQ(context->furtherSettings[0], 0x7FFFFFFF) << "settings beyond D stay the thread's own";
        EXPECT_EQ(context->read, nullptr) << "the caller's record had no read function";
    }).join();
}

TEST(ThreadContext, ThreadsSeeOnlyTheirOwnFunctions)
{
    // Counts the threads that have bound. Neither opens before it reaches 2; otherwise one could
    // bind and open before the other bound, and a context shared by both would go unnoticed.
    std::atomic<int> ready{0};
    int32_t seen[2] = {0, 0};
    auto worker = [&](int index) {
        vn::IoContext record = callerRecord(100 + uint32_t(index));
        vn::bindThreadContext(&record);
        ++ready;
        while (ready < 2)
            std::this_thread::yield();
        // Both threads are bound now; each must still reach its own record.
        seen[index] = vn::redirectedOpen("x", 0, 0x100);
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_EQ(seen[0], 100);
    EXPECT_EQ(seen[1], 101);
}

TEST(ThreadContext, RecordsAreGoneWhenTheThreadEnds)
{
    // The calling thread may still hold records from earlier tests; they would add to the counts
    // here and inside the worker.
    detachThisThread();
    ASSERT_EQ(vn::ioContextCount(), 0);
    ASSERT_EQ(vn::threadRecordCount(), 0);
    int32_t keysBefore = vn::registeredKeyCount();

    // The second round shows that the set-up is tied to the context count leaving 0, not to the
    // first use in the process: it runs once more after the first thread's context is gone.
    for (int round = 0; round < 2; ++round) {
        int32_t setupsBefore = vnk::kernelCounters().threadSetupCalls;
        std::thread([] {
            ASSERT_NE(vn::ioContext(), nullptr);
            vn::ThreadRecord* record = vn::threadRecord();
            ASSERT_NE(record, nullptr);
            // Making the record fills the interpreter slot at once, while the xref slot stays
            // empty until something is stored there.
            EXPECT_NE(record->slots[vn::kInterpreterSlot], nullptr);
            EXPECT_EQ(record->slots[vn::kCurrentXrefSlot], nullptr);
            EXPECT_EQ(vn::ioContextCount(), 1);
            EXPECT_EQ(vn::threadRecordCount(), 1);
        }).join();
        // The thread's end destroyed both records and dropped the keys left
        // without values; the next thread registers them anew.
        EXPECT_EQ(vn::ioContextCount(), 0);
        EXPECT_EQ(vn::threadRecordCount(), 0);
        EXPECT_EQ(vn::registeredKeyCount(), keysBefore);
        EXPECT_EQ(vnk::kernelCounters().threadSetupCalls, setupsBefore + 1)
            << "the kernel's set-up runs before the process's first context";
    }
}

TEST(ThreadContext, BindPassesTheCallersKernelThreadState)
{
    std::thread([] {
        vn::IoContext record = callerRecord(3);
        vn::bindThreadContext(&record);
        EXPECT_EQ(getKernelThreadState(), 0x5003u);
    }).join();
}

TEST(ThreadRegistry, ValuesBelongToTheirThread)
{
    vn::ThreadKey key = vn::registerKey(nullptr);
    ASSERT_NE(key, vn::kInvalidThreadKey);
    EXPECT_EQ(vn::getThreadValue(key), 0u);
    EXPECT_EQ(vn::setThreadValue(key, 11), 1);
    // The second value replaces the first: the last read on this thread, after the other has
    // ended, gives 12.
    EXPECT_EQ(vn::setThreadValue(key, 12), 1) << "a thread has one entry per key";
    std::thread([key] {
        EXPECT_EQ(vn::getThreadValue(key), 0u);
        EXPECT_EQ(vn::setThreadValue(key, 21), 1);
        EXPECT_EQ(vn::getThreadValue(key), 21u);
        // Drops only this thread's 21. The key survives because the outer thread still holds a
        // value under it.
        detachThisThread();
    }).join();
    EXPECT_EQ(vn::getThreadValue(key), 12u);
    EXPECT_EQ(vn::setThreadValue(vn::kInvalidThreadKey, 1), 0);
    // A key that was never registered reads as 0, just like a key without a value on this thread.
    EXPECT_EQ(vn::getThreadValue(12345), 0u);
    detachThisThread();
    EXPECT_EQ(vn::getThreadValue(key), 0u) << "the key is dropped once its last value is gone";
}

// Filled by a plain function, which cannot capture, hence a global. The detaches run on the test's
// own thread, so it needs no lock.
std::vector<uintptr_t> destroyedValues;
void recordDestroyed(uintptr_t value) { destroyedValues.push_back(value); }

TEST(ThreadRegistry, DroppedKeysAreNeverGivenOutAgainAndEachValueMeetsItsDestructor)
{
    destroyedValues.clear();
    vn::ThreadKey first = vn::registerKey(recordDestroyed);
    vn::ThreadKey second = vn::registerKey(nullptr);
    ASSERT_GT(first, 0);
    EXPECT_GT(second, first);
    EXPECT_EQ(vn::setThreadValue(first, 5), 1);
    EXPECT_EQ(vn::setThreadValue(second, 6), 1);
    // Takes the last value of both keys, which drops them: 5 goes to recordDestroyed, 6 to
    // nothing.
    detachThisThread();
    EXPECT_EQ(destroyedValues, std::vector<uintptr_t>{5}) << "the key without a destructor destroys nothing";
    vn::ThreadKey third = vn::registerKey(recordDestroyed);
    EXPECT_GT(third, second) << "a new key takes a new number, also when the memory is reused";
    EXPECT_EQ(vn::setThreadValue(first, 7), 0) << "a dropped key stays dropped";
    EXPECT_EQ(vn::setThreadValue(third, 8), 1);
    detachThisThread();
    // The refused 7 was never stored, so only 8 joins the 5 from the first detach.
    EXPECT_EQ(destroyedValues, (std::vector<uintptr_t>{5, 8}));
}

}  // namespace

namespace {

// Many more threads than cores taking one lock: every increment made under it
// counts, and the run ends (a lock that never lets its word settle at 0
// starves its waiters once they outnumber the cores).
TEST(SpinLock, ManyThreadsEachGetTheirTurn)
{
    // Static, so the workers' lambda reaches both without capturing them.
    static vn::SpinLock lock;
    // Deliberately not atomic: the lock alone keeps increments from being lost, and a lost one
    // would leave the total below 32 * 20000 = 640000.
    static int64_t counter = 0;
    // Statics keep their value when the test is repeated in one process.
    counter = 0;
    const int threads = 32, rounds = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([] {
            for (int i = 0; i < rounds; ++i) {
                // Taken and released once per increment, so the threads contend on every round.
                vn::SpinGuard guard(lock);
                ++counter;
            }
        });
    // The checks below read without the lock, so every worker must have ended.
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(counter, int64_t(threads) * rounds);
    EXPECT_EQ(lock.counter, 0) << "0 again means free";
}

}  // namespace
