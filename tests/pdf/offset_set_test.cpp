// The offsets a chain has been to: each is new once, whatever the order and
// spacing of the offsets, and the set grows to hold as many as come.
#include <gtest/gtest.h>

#include <cstdint>

#include "pdf/offset_set.h"

namespace vn {
namespace {

TEST(OffsetSet, EveryOffsetIsNewOnce)
{
    // Falling as a writer's chain does, a stride of the window's size, and
    // offsets that differ only in their high bits.
    const struct {
        int64_t start, step;
    } runs[] = {{10000000, -37}, {0, 65536}, {5, int64_t(1) << 32}};
    for (const auto& run : runs) {
        OffsetSet set;
        for (int i = 0; i < 100000; ++i)
            ASSERT_EQ(set.add(run.start + run.step * i), 1) << run.step << " " << i;
        EXPECT_EQ(set.count, 100000u);
        EXPECT_LE(2 * set.count, set.capacity);
        for (int i = 0; i < 100000; i += 997)
            EXPECT_EQ(set.add(run.start + run.step * i), 0) << run.step << " " << i;
        EXPECT_EQ(set.count, 100000u);
    }

    // Zero and the negative numbers a damaged "Prev" gives are offsets too.
    OffsetSet set;
    for (int64_t offset : {int64_t(0), int64_t(-1), int64_t(1), int64_t(-2), int64_t(INT32_MIN)})
        EXPECT_EQ(set.add(offset), 1) << offset;
    for (int64_t offset : {int64_t(0), int64_t(-1), int64_t(1), int64_t(-2), int64_t(INT32_MIN)})
        EXPECT_EQ(set.add(offset), 0) << offset;
}

}  // namespace
}  // namespace vn
