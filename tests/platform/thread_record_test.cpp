// The thread record's slots: each slot's destructor meets the value its
// owner left there when the thread ends or the library detaches, and an
// empty slot meets nothing.
#include "platform/thread_record.h"
#include "vnpdf/filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kBlockMark = 0x5A5A1234;

// What the recording destructors met, in order. They run on the ending
// thread; the test reads the lists after joining it.
std::vector<void*> interpreterValues;
std::vector<uint32_t> interpreterMarks;
std::vector<void*> xrefValues;

void recordInterpreterSlot(void* block)
{
    interpreterValues.push_back(block);
    // The block is still the record's while its destructor runs.
    uint32_t mark = 0;
    std::memcpy(&mark, block, sizeof mark);
    interpreterMarks.push_back(mark);
}

void recordXrefSlot(void* value) { xrefValues.push_back(value); }

// The recording destructors in place of the layers' own, for one test.
class RecordingDestructors {
public:
    RecordingDestructors()
        : interpreter_(vn::registerThreadSlotDestructor(vn::kInterpreterSlot, recordInterpreterSlot)),
          xref_(vn::registerThreadSlotDestructor(vn::kCurrentXrefSlot, recordXrefSlot))
    {
        interpreterValues.clear();
        interpreterMarks.clear();
        xrefValues.clear();
    }
    ~RecordingDestructors()
    {
        vn::registerThreadSlotDestructor(vn::kInterpreterSlot, interpreter_);
        vn::registerThreadSlotDestructor(vn::kCurrentXrefSlot, xref_);
    }
    RecordingDestructors(const RecordingDestructors&) = delete;
    RecordingDestructors& operator=(const RecordingDestructors&) = delete;

private:
    vn::ThreadSlotDestructor interpreter_;
    vn::ThreadSlotDestructor xref_;
};

// Makes the thread's record, marks its interpreter block and stores value
// (which may be null) in the other slot; answers the block.
void* fillRecord(void* value)
{
    vn::ThreadRecord* record = vn::threadRecord();
    if (!record || !record->slots[vn::kInterpreterSlot])
        return nullptr;
    std::memcpy(record->slots[vn::kInterpreterSlot], &kBlockMark, sizeof kBlockMark);
    record->slots[vn::kCurrentXrefSlot] = value;
    return record->slots[vn::kInterpreterSlot];
}

TEST(ThreadRecord, EachSlotsDestructorMeetsItsValueAtThreadEnd)
{
    DllMain(nullptr, kThreadDetach, nullptr);
    RecordingDestructors recording;
    int xrefStandIn = 0;
    const struct {
        const char* name;
        void* xrefValue;
        std::vector<void*> xrefMet;
    } cases[] = {
        {"both slots hold a value", &xrefStandIn, {&xrefStandIn}},
        {"the table slot is empty", nullptr, {}},
    };
    for (const auto& c : cases) {
        interpreterValues.clear();
        interpreterMarks.clear();
        xrefValues.clear();
        void* block = nullptr;
        std::thread([&] { block = fillRecord(c.xrefValue); }).join();
        ASSERT_NE(block, nullptr) << c.name;
        EXPECT_EQ(vn::threadRecordCount(), 0) << c.name;
        EXPECT_EQ(interpreterValues, std::vector<void*>{block}) << c.name;
        EXPECT_EQ(interpreterMarks, std::vector<uint32_t>{kBlockMark}) << c.name;
        EXPECT_EQ(xrefValues, c.xrefMet) << c.name;
    }

    // A thread that never made a record has nothing for any destructor.
    interpreterValues.clear();
    std::thread([] { EXPECT_EQ(vn::existingThreadRecord(), nullptr); }).join();
    EXPECT_TRUE(interpreterValues.empty());
    EXPECT_TRUE(xrefValues.empty());
}

TEST(ThreadRecord, ProcessDetachMeetsTheSlotsOfThreadsStillRunning)
{
    DllMain(nullptr, kThreadDetach, nullptr);
    RecordingDestructors recording;
    int xrefStandIn = 0;
    std::atomic<bool> filled{false}, detached{false};
    void* block = nullptr;
    std::thread parked([&] {
        block = fillRecord(&xrefStandIn);
        filled = true;
        while (!detached)
            std::this_thread::yield();
    });
    while (!filled)
        std::this_thread::yield();
    ASSERT_EQ(vn::threadRecordCount(), 1);

    DllMain(nullptr, kProcessDetach, nullptr);
    EXPECT_EQ(vn::threadRecordCount(), 0);
    EXPECT_EQ(interpreterValues, std::vector<void*>{block});
    EXPECT_EQ(interpreterMarks, std::vector<uint32_t>{kBlockMark});
    EXPECT_EQ(xrefValues, std::vector<void*>{&xrefStandIn});

    // The thread's end after the detach finds nothing left to destroy.
    detached = true;
    parked.join();
    EXPECT_EQ(interpreterValues.size(), 1u);
    EXPECT_EQ(xrefValues.size(), 1u);
    DllMain(nullptr, kProcessAttach, nullptr);
}

}  // namespace
