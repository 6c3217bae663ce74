// The system's random source: fresh bytes on every draw, of any length, and
// a replacement source that a test can put in and take out again.
#include "platform/system_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

bool fixedSource(void* bytes, uint32_t count)
{
    std::memset(bytes, 0xA5, count);
    return true;
}

TEST(RandomSource, EveryDrawIsFresh)
{
    std::set<std::string> draws;
    for (int i = 0; i < 64; ++i) {
        char bytes[16];
        ASSERT_TRUE(vn::sys::randomBytes(bytes, sizeof bytes));
        draws.insert(std::string(bytes, sizeof bytes));
    }
    EXPECT_EQ(draws.size(), 64u);

    // Past a page and an odd length: every byte is written.
    for (uint32_t count : {1u, 4097u, 1u << 20}) {
        std::vector<uint8_t> first(count, 0), second(count, 0);
        ASSERT_TRUE(vn::sys::randomBytes(first.data(), count));
        ASSERT_TRUE(vn::sys::randomBytes(second.data(), count));
        size_t equal = 0;
        for (uint32_t i = 0; i < count; ++i)
            equal += first[i] == second[i];
        // About one byte in 256 agrees by chance.
        EXPECT_LT(equal, count / 64 + 2) << count;
    }
    EXPECT_FALSE(vn::sys::randomBytes(nullptr, 16));
}

TEST(RandomSource, AReplacementHoldsUntilTakenOut)
{
    uint8_t bytes[8] = {};
    vn::sys::setRandomSource(fixedSource);
    ASSERT_TRUE(vn::sys::randomBytes(bytes, sizeof bytes));
    EXPECT_EQ(bytes[0], 0xA5);
    EXPECT_EQ(bytes[7], 0xA5);
    vn::sys::setRandomSource(nullptr);
    int fixed = 0;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(vn::sys::randomBytes(bytes, sizeof bytes));
        fixed += std::memcmp(bytes, "\xA5\xA5\xA5\xA5\xA5\xA5\xA5\xA5", 8) == 0;
    }
    EXPECT_EQ(fixed, 0);
}

}  // namespace
