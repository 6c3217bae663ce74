// SASLprep of passwords: the mappings, the normalisation, what the profile
// refuses, what is not UTF-8, and the cut to the caller's capacity.
#include <gtest/gtest.h>

#include <string>

#include "crypto/saslprep.h"

namespace vn {
namespace {

// Negative, so it cannot be mistaken for a length; 0 is a valid answer for empty text.
constexpr int32_t kRefused = -1;

struct PrepCase {
    const char* what;
    // A std::string rather than a char pointer, so that a case can hold a NUL byte within the
    // text.
    std::string text;
    int32_t length;        // what saslPrep answers
    std::string prepared;  // its bytes when length >= 0
};

// Lengths count bytes of UTF-8, not characters: U+00E9 alone is 2. Some literals are split because
// a hex escape takes every hex digit after it, so \xA0 followed directly by b would be read as one
// escape.
const PrepCase kCases[] = {
    {"ASCII stays", "Secret Pa55", 11, "Secret Pa55"},
    {"case stays", "USER", 4, "USER"},
    {"empty", "", 0, ""},
    {"no-break space U+00A0 maps to space", "a\xC2\xA0" "b", 3, "a b"},
    {"em space U+2003 maps to space", "a\xE2\x80\x83" "b", 3, "a b"},
    {"ideographic space U+3000 maps to space", "a\xE3\x80\x80" "b", 3, "a b"},
    {"soft hyphen U+00AD goes", "I\xC2\xAD" "X", 2, "IX"},
    {"zero width no-break space U+FEFF goes", "a\xEF\xBB\xBF" "b", 2, "ab"},
    {"e and U+0301 compose", "e\xCC\x81", 2, "\xC3\xA9"},
    {"precomposed U+00E9 stays", "\xC3\xA9", 2, "\xC3\xA9"},
    {"ligature U+FB01 decomposes", "\xEF\xAC\x81", 2, "fi"},
    {"feminine ordinal U+00AA becomes a", "\xC2\xAA", 1, "a"},
    {"roman numeral nine U+2168 becomes IX", "\xE2\x85\xA8", 2, "IX"},
    {"unassigned U+0221 passes for a stored query", "x\xC8\xA1", 3, "x\xC8\xA1"},
    {"right-to-left at both ends passes", "\xD8\xA7" "1" "\xD8\xA8", 5, "\xD8\xA7" "1" "\xD8\xA8"},
    {"control character U+0007 is prohibited", "a\x07", kRefused, ""},
    {"private use U+E000 is prohibited", "a\xEE\x80\x80", kRefused, ""},
    {"right-to-left then a digit breaks the bidi rule", "\xD8\xA7" "1", kRefused, ""},
    {"left-to-right and right-to-left mixed", "a\xD7\x90", kRefused, ""},
    {"a lone continuation byte", "a\x80", kRefused, ""},
    {"an overlong NUL", "a\xC0\x80", kRefused, ""},
    {"an overlong slash", "\xE0\x80\xAF", kRefused, ""},
    {"a surrogate", "\xED\xA0\x80", kRefused, ""},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", kRefused, ""},
    {"a lead byte F5", "\xF5\x80\x80\x80", kRefused, ""},
    {"a sequence cut short", "ab\xE2\x82", kRefused, ""},
    {"Latin-1 bytes", "caf\xE9", kRefused, ""},
    {"a NUL byte", std::string("a\0b", 3), kRefused, ""},
};

TEST(SaslPrep, MapsNormalisesAndRefusesAsTheProfileSays)
{
    for (const PrepCase& c : kCases) {
        uint8_t out[64];
        // The filler 0xEE lets the refusal check below see whether the first byte was written.
        std::fill(std::begin(out), std::end(out), uint8_t(0xEE));
        int32_t length = saslPrep(reinterpret_cast<const uint8_t*>(c.text.data()), int32_t(c.text.size()), out,
                                  int32_t(sizeof out));
        EXPECT_EQ(length, c.length) << c.what;
        // The bytes are compared only when the length is the expected one, since a wrong length
        // could reach past the 64 bytes of out.
        if (length >= 0 && length == c.length) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), size_t(length)), c.prepared) << c.what;
        }
        if (length < 0) {
            EXPECT_EQ(out[0], 0xEE) << c.what << ": a refusal leaves the output alone";
        }
    }
}

// The cut falls on the prepared text, so a ligature at the edge can leave
// half of what it became.
TEST(SaslPrep, CutsThePreparedTextToTheCapacity)
{
    // The input is 126 + 3 = 129 bytes and prepares to 126 + 2 = 128, one more than the capacity,
    // so only the f of fi remains.
    std::string text = std::string(126, 'a') + "\xEF\xAC\x81";
    // There is no room for a terminator: all 127 bytes may be text, so the check passes the
    // length.
    uint8_t out[127];
    ASSERT_EQ(saslPrep(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), out, 127), 127);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), 127), std::string(126, 'a') + "f");

    // A capacity of 0 answers 0, not a refusal, and writes nothing.
    uint8_t none[1] = {0xEE};
    EXPECT_EQ(saslPrep(reinterpret_cast<const uint8_t*>("abc"), 3, none, 0), 0);
    EXPECT_EQ(none[0], 0xEE);
    // A null pointer counts as empty text when the length is 0 and is refused when the length
    // claims bytes.
    EXPECT_EQ(saslPrep(nullptr, 0, out, 127), 0);
    EXPECT_EQ(saslPrep(nullptr, 3, out, 127), kRefused);
}

}  // namespace
}  // namespace vn
