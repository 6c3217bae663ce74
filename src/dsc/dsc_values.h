// The value readers of DSC comments. Each reads at most `available`
// characters of text (never a NUL terminator), and reports in consumed how
// many characters it passed. Numbers are converted without regard to the
// locale.
#pragma once

#include <cstdint>

namespace vn {

// Blanks, then the characters that may form an integer (digits, "-", "+"),
// then blanks; only the first 255 characters are looked at. consumed is 0
// only when the first character is neither a blank nor a number character.
// The value is the longest valid decimal prefix of the collected characters
// (0 when there is none), kept within the int32 range.
int32_t readIntToken(const char* text, uint32_t available, uint32_t* consumed);

// As readIntToken, with the characters of a real number (digits, ".", "-",
// "+", "e", "E"). Too large a value gives an infinity.
double readRealToken(const char* text, uint32_t available, uint32_t* consumed);

// One word, or one parenthesised string with its escapes, into out (max
// bytes, always NUL-terminated when max > 0). A word ends at a space, a
// string at its closing parenthesis, both at CR or LF; the ending character
// is passed but not copied. consumed may be null. Answers out.
char* readTextToken(char* out, uint32_t max, const char* text, uint32_t available, uint32_t* consumed);

// The standard decimal conversion of text (at most length characters):
// white space, an optional sign, digits; 0 when there are none; kept within
// the int32 range.
int32_t readDecimal(const char* text, uint32_t length);

// A double made an int32 as the box comments want it: the integer part
// toward zero, plus 1 when the fraction left exceeds 0.5; kept in range.
int32_t roundCoordinate(double value);

// A double made a float, kept within the float range.
float toFloat(double value);

}  // namespace vn
