// The integer, real and text readers of comment values.
#include "dsc/dsc_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

namespace vn {
namespace {

struct IntCase {
    std::string text;
    uint32_t available;  // UINT32_MAX: the whole text
    int32_t value;
    uint32_t consumed;
};

// Cut to 40 characters because some cases begin with hundreds of blanks.
void PrintTo(const IntCase& c, std::ostream* os) { *os << '"' << c.text.substr(0, 40) << '"'; }

class IntToken : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntToken, Reads)
{
    const IntCase& c = GetParam();
    uint32_t available = c.available == UINT32_MAX ? uint32_t(c.text.size()) : c.available;
    // A value that no case expects, so a reader that leaves the count unset fails.
    uint32_t consumed = 12345;
    EXPECT_EQ(readIntToken(c.text.data(), available, &consumed), c.value);
    EXPECT_EQ(consumed, c.consumed);
}

// The count takes in the blanks around the number but not the line end. A sign inside the token is
// consumed although the value stops before it: "12-3 " gives 12 and 5. Too large values are held
// at the limits of the type. A token ends after 255 bytes, blanks included: 250 blanks leave room
// for five digits, hence 12345.
INSTANTIATE_TEST_SUITE_P(
    Values, IntToken,
    ::testing::Values(IntCase{"42\n", UINT32_MAX, 42, 2}, IntCase{"  -17  x", UINT32_MAX, -17, 7},
                      IntCase{"+5", UINT32_MAX, 5, 2}, IntCase{"x12", UINT32_MAX, 0, 0},
                      IntCase{"", UINT32_MAX, 0, 0}, IntCase{"\t\t", UINT32_MAX, 0, 2},
                      IntCase{"12-3 ", UINT32_MAX, 12, 5}, IntCase{"--4", UINT32_MAX, 0, 3},
                      IntCase{"1.5", UINT32_MAX, 1, 1}, IntCase{"99999999999", UINT32_MAX, INT32_MAX, 11},
                      IntCase{"-99999999999", UINT32_MAX, INT32_MIN, 12}, IntCase{"1234", 2, 12, 2},
                      IntCase{std::string(300, ' ') + "7", UINT32_MAX, 0, 255},
                      IntCase{std::string(250, ' ') + "123456789", UINT32_MAX, 12345, 255}));

struct RealCase {
    std::string text;
    double value;
    uint32_t consumed;
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << '"' << c.text.substr(0, 40) << '"'; }

class RealToken : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealToken, Reads)
{
    const RealCase& c = GetParam();
    uint32_t consumed = 12345;
    double value = readRealToken(c.text.data(), uint32_t(c.text.size()), &consumed);
    // Infinity needs the exact comparison: the tolerant one counts neighbouring values as equal
    // and would accept the largest finite double in its place.
    if (std::isinf(c.value))
        EXPECT_EQ(value, c.value);
    else
        EXPECT_DOUBLE_EQ(value, c.value);
    EXPECT_EQ(consumed, c.consumed);
}

// The characters of a number are consumed even where they add nothing to the value: "1e+" is 1
// with 3 bytes, and "1.2.3" is 1.2 with 5. Too large an exponent gives infinity with its sign, too
// small a one gives 0.
INSTANTIATE_TEST_SUITE_P(Values, RealToken,
                         ::testing::Values(RealCase{"612.5 ", 612.5, 6}, RealCase{"792.7\n", 792.7, 5},
                                           RealCase{"-10.7", -10.7, 5}, RealCase{"0.1", 0.1, 3},
                                           RealCase{"1e3", 1000, 3}, RealCase{"1.5E-2", 0.015, 6},
                                           RealCase{".5", 0.5, 2}, RealCase{"5.", 5, 2}, RealCase{".", 0, 1},
                                           RealCase{"1e", 1, 2}, RealCase{"1e+", 1, 3}, RealCase{"e5", 0, 2},
                                           RealCase{"1.2.3", 1.2, 5}, RealCase{"+-1", 0, 3},
                                           RealCase{"  3 4", 3, 4}, RealCase{"abc", 0, 0},
                                           RealCase{"123456789012345678901234", 1.23456789012345678901234e23, 24},
                                           RealCase{"0.000000000000000000000000000001", 1e-30, 32},
                                           RealCase{"1e400", HUGE_VAL, 5}, RealCase{"-1e400", -HUGE_VAL, 6},
                                           RealCase{"1e-400", 0, 6}));

struct TextCase {
    const char* name;
    std::string text;
    uint32_t max;
    std::string out;
    uint32_t consumed;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextToken : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextToken, Reads)
{
    const TextCase& c = GetParam();
    char out[300];
    // The filler shows which bytes the reader has written. The buffer is larger than the largest
    // max, so out[c.max] exists.
    std::memset(out, 'Z', sizeof out);
    uint32_t consumed = 12345;
    EXPECT_EQ(readTextToken(out, c.max, c.text.data(), uint32_t(c.text.size()), &consumed), out);
    // Compared by length, since the "NotOctal" result holds a zero byte that would end a C string.
    EXPECT_EQ(std::string(out, c.out.size()), c.out);
    EXPECT_EQ(out[c.out.size()], 0);
    EXPECT_EQ(consumed, c.consumed);
    // Nothing is written beyond max bytes.
    EXPECT_EQ(out[c.max], 'Z');
}

// A word consumes the one blank or line end byte after it, while a string stops right after its
// closing parenthesis. Octal escapes take up to three digits and keep the low 8 bits: \777 is 511
// and becomes 255. In \8 no digit is octal, so a zero byte comes out and the 8 follows. With max
// 5, four characters and the terminator fit, and the count is 4.
const TextCase kTexts[] = {
    {"Word", "Letter 612", 256, "Letter", 7},
    {"WordAfterBlanks", " \t word", 256, "word", 7},
    {"WordUpToLineEnd", "word\r\nnext", 256, "word", 5},
    {"TabDoesNotEndAWord", "word\tmore more", 256, "word\tmore", 10},
    {"String", "(Hello World) x", 256, "Hello World", 13},
    {"NestedParentheses", "(a(b)c) d", 256, "a(b)c", 7},
    {"EscapedParenthesis", "(a\\)b) d", 256, "a)b", 6},
    {"FormFeed", "(x\\fy\\(z)", 256, "x\fy(z", 9},
    {"Escapes", "(\\n\\r\\t\\b\\\\.)", 256, "\n\r\t\b\\.", 13},
    {"Octal", "(\\101\\1012)", 256, "AA2", 11},
    {"OctalOfThreeDigitsAtMost", "(\\1234)", 256, "S4", 7},
    {"OctalWraps", "(\\777)", 256, "\xff", 6},
    {"OctalShort", "(\\7x)", 256, "\x07x", 5},
    {"NotOctal", "(\\8x)", 256, std::string("\0" "8x", 3), 5},
    {"UnknownEscape", "(\\q)", 256, "\\q", 4},
    {"BackslashNearTheEnd", "(ab\\)", 256, "ab\\", 5},
    {"EscapeInAWord", "a\\(b c", 256, "a(b", 5},
    {"StringEndsAtLineEnd", "(open string\n rest)", 256, "open string", 13},
    {"Empty", "", 256, "", 0},
    {"OnlyParenthesis", "(", 256, "", 1},
    {"EmptyString", "() x", 256, "", 2},
    {"CutToMax", "abcdefgh", 5, "abcd", 4},
    {"AvailableEqualsMax", "abcd", 4, "abc", 3},
};

INSTANTIATE_TEST_SUITE_P(Values, TextToken, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextToken, ConsumedMayBeAbsent)
{
    char out[16];
    readTextToken(out, sizeof out, "abc def", 7, nullptr);
    EXPECT_STREQ(out, "abc");
}

// With no room not even the terminator is written, but the count is still set to 0.
TEST(TextToken, NoRoomWritesNothing)
{
    char out = 'Z';
    uint32_t consumed = 9;
    readTextToken(&out, 0, "abc", 3, &consumed);
    EXPECT_EQ(out, 'Z');
    EXPECT_EQ(consumed, 0u);
}

TEST(Numbers, CoordinatesRoundHalfDown)
{
    EXPECT_EQ(roundCoordinate(612.5), 612);
    EXPECT_EQ(roundCoordinate(792.7), 793);
    EXPECT_EQ(roundCoordinate(0.5), 0);
    EXPECT_EQ(roundCoordinate(0.51), 1);
    EXPECT_EQ(roundCoordinate(-10.7), -10);
    EXPECT_EQ(roundCoordinate(-0.2), 0);
    EXPECT_EQ(roundCoordinate(1e300), INT32_MAX);
    EXPECT_EQ(roundCoordinate(-1e300), INT32_MIN);
    EXPECT_EQ(roundCoordinate(HUGE_VAL), INT32_MAX);
    EXPECT_EQ(roundCoordinate(std::nan("")), 0);
}

// A double too large for a float, even an infinite one, becomes the largest finite float with the
// same sign.
TEST(Numbers, FloatsStayInRange)
{
    EXPECT_EQ(toFloat(1e300), 3.40282347e38f);
    EXPECT_EQ(toFloat(-HUGE_VAL), -3.40282347e38f);
    EXPECT_EQ(toFloat(595), 595.0f);
}

// The length limits the reading, so "12" with length 1 gives 1. Line ends are skipped like blanks
// before the number. 4294967297 is 2^32 + 1 and would wrap to 1 if it were not held at the
// maximum.
TEST(Numbers, DecimalConversion)
{
    EXPECT_EQ(readDecimal("  \t\r\n-42abc", 11), -42);
    EXPECT_EQ(readDecimal("12", 1), 1);
    EXPECT_EQ(readDecimal("x", 1), 0);
    EXPECT_EQ(readDecimal("", 0), 0);
    EXPECT_EQ(readDecimal("4294967297", 10), INT32_MAX);
}

}  // namespace
}  // namespace vn
