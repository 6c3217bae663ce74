// The value readers of DSC comments and the number conversions behind them.
#include "dsc/dsc_values.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace vn {

namespace {

// Turns text that carries a length into integers, reals, floats and strings without relying on a
// terminating zero. The two number readers first let collectNumber mark the span and the blanks
// around it, then convert that span; readDecimal goes straight to convertInteger. The text reader
// copies into the caller's buffer and hands backslashes to readEscape. A reader that takes a
// consumed pointer reports through it how far it went, so a caller can step through several values
// on one line. Malformed numbers yield the value of their valid prefix, or zero, and nothing is
// kept between calls.
constexpr uint32_t kNumberWindow = 255;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int32_t clampToInt32(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

// Sign and digits from the start of text; the longest valid prefix.
int32_t convertInteger(const char* text, uint32_t length)
{
    // With no digits the result is 0, also for a lone sign. Accumulating in 64 bits lets
    // "-2147483648" reach 2147483648 before it is negated, so INT32_MIN comes out exactly.
    uint32_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < length && isDigit(text[i]); ++i) {
        // Past the int32 range the digits no longer matter.
        if (value <= int64_t(INT32_MAX) + 1)
            value = value * 10 + (text[i] - '0');
    }
    return clampToInt32(negative ? -value : value);
}

// mantissa × 10^exponent, with one rounding where both are small enough.
double scaleDecimal(uint64_t mantissa, int32_t exponent)
{
    // Powers of ten up to 1e22 are exact in a double, so a mantissa below 2^53 with an exponent
    // from -22 to 22 is rounded just once, by the final multiplication or division.
    static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (mantissa == 0)
        return 0.0;
    double value = double(mantissa);
    // A nonzero mantissa is between 1 and just under 1e19, so past these two bounds the result is
    // certain to overflow or vanish. The checks also keep the loops below short when the text
    // holds a huge exponent.
    if (exponent > 330)
        return HUGE_VAL;
    if (exponent < -360)
        return 0.0;
    while (exponent > 22) {
        value *= 1e22;
        exponent -= 22;
    }
    while (exponent < -22) {
        value /= 1e22;
        exponent += 22;
    }
    return exponent >= 0 ? value * kPowers[exponent] : value / kPowers[-exponent];
}

// [sign] digits [. digits] [e [sign] digits]: the longest valid prefix.
double convertReal(const char* text, uint32_t length)
{
    uint32_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint64_t mantissa = 0;
    int32_t significant = 0;
    int32_t exponent = 0;
    bool anyDigit = false;
    for (; i < length && isDigit(text[i]); ++i) {
        anyDigit = true;
        // Nineteen digits always fit in 64 bits. Leading zeros are not counted, as the mantissa is
        // still 0. Later integer digits are dropped but raise the exponent to keep the magnitude.
        if (significant < 19) {
            mantissa = mantissa * 10 + uint64_t(text[i] - '0');
            if (mantissa != 0)
                ++significant;
        } else {
            ++exponent;
        }
    }
    if (i < length && text[i] == '.') {
        ++i;
        for (; i < length && isDigit(text[i]); ++i) {
            anyDigit = true;
            // Fraction digits beyond the nineteenth change neither mantissa nor exponent. "0.05"
            // gives mantissa 5 and exponent -2.
            if (significant < 19) {
                mantissa = mantissa * 10 + uint64_t(text[i] - '0');
                if (mantissa != 0)
                    ++significant;
                --exponent;
            }
        }
    }
    if (!anyDigit)
        return 0.0;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        uint32_t j = i + 1;
        bool negativeExponent = false;
        if (j < length && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        // An "e" without digits after it is ignored, so "1e+" reads as 1. "12.5e1" has mantissa
        // 125 and exponent -1 + 1 = 0, giving 125.
        if (j < length && isDigit(text[j])) {
            int32_t written = 0;
            for (; j < length && isDigit(text[j]); ++j) {
                // Stops growing well before int32 overflow; such an exponent is already far
                // outside what scaleDecimal computes.
                if (written < 100000)
                    written = written * 10 + (text[j] - '0');
            }
            exponent += negativeExponent ? -written : written;
        }
    }
    double value = scaleDecimal(mantissa, exponent);
    return negative ? -value : value;
}

// The window of a number reader: blanks, the number's characters, blanks.
template <typename IsNumberChar>
uint32_t collectNumber(const char* text, uint32_t available, IsNumberChar isNumberChar, uint32_t* start,
                       uint32_t* end)
{
    // Leading blanks count against the window too. The span is gathered by character class alone:
    // "12-5" is taken whole, and although the converter stops at 12, all four characters count as
    // consumed.
    uint32_t limit = available < kNumberWindow ? available : kNumberWindow;
    uint32_t i = 0;
    while (i < limit && isBlank(text[i]))
        ++i;
    *start = i;
    while (i < limit && isNumberChar(text[i]))
        ++i;
    *end = i;
    while (i < limit && isBlank(text[i]))
        ++i;
    return i;
}

// The backslash at text[i], with at least two characters after it before
// limit: writes the byte it stands for to *written and answers the
// characters it takes, the backslash included; 0 when it starts no escape.
uint32_t readEscape(const char* text, uint32_t i, uint32_t limit, char* written)
{
    char e = text[i + 1];
    if (e == '8' || e == '9') {
        // Not an octal digit: a zero byte, then the digit itself.
        *written = 0;
        return 1;
    }
    if (isDigit(e)) {
        uint32_t value = 0;
        uint32_t j = i + 1;
        // Takes up to three octal digits and keeps the low eight bits: "\101" goes 1, 8, 65 and
        // uses four characters, while "\400" wraps to 0.
        for (int n = 0; n < 3 && j < limit && text[j] >= '0' && text[j] <= '7'; ++n, ++j)
            value = (value * 8 + uint32_t(text[j] - '0')) & 0xFF;
        *written = char(value);
        return j - i;
    }
    switch (e) {
    case 'n':
        *written = '\n';
        return 2;
    case 'r':
        *written = '\r';
        return 2;
    case 't':
        *written = '\t';
        return 2;
    case 'b':
        *written = '\b';
        return 2;
    case 'f':
        *written = '\f';
        return 2;
    case '(':
    case ')':
    case '\\':
        *written = e;
        return 2;
    default:
        return 0;
    }
}

}  // namespace

// In "12.5" the point is not an integer character, so the result is 12 with two characters
// consumed. Text that starts with neither a blank nor a number character gives 0 and consumes
// nothing.
int32_t readIntToken(const char* text, uint32_t available, uint32_t* consumed)
{
    uint32_t start, end;
    uint32_t reached = collectNumber(
        text, available, [](char c) { return isDigit(c) || c == '-' || c == '+'; }, &start, &end);
    if (consumed)
        *consumed = reached;
    return convertInteger(text + start, end - start);
}

double readRealToken(const char* text, uint32_t available, uint32_t* consumed)
{
    uint32_t start, end;
    uint32_t reached = collectNumber(
        text, available,
        [](char c) { return isDigit(c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'; }, &start,
        &end);
    if (consumed)
        *consumed = reached;
    return convertReal(text + start, end - start);
}

// Reads a parenthesized string or a bare word. "(a(b)c) d" gives "a(b)c" and consumes 7; "abc def"
// gives "abc" and consumes 4, the space included. With max 0 nothing is written, not even the
// terminator.
char* readTextToken(char* out, uint32_t max, const char* text, uint32_t available, uint32_t* consumed)
{
    if (max == 0) {
        if (consumed)
            *consumed = 0;
        return out;
    }
    // One byte stays for the terminator: the output is never longer than
    // the characters it came from.
    uint32_t limit = available < max - 1 ? available : max - 1;
    uint32_t i = 0;
    uint32_t o = 0;
    while (i < limit && isBlank(text[i]))
        ++i;
    int32_t depth = 0;
    if (i < limit && text[i] == '(') {
        depth = 1;
        ++i;
    }
    while (i < limit) {
        char c = text[i];
        // A line end closes the token even inside parentheses. Just one character is taken, so the
        // "\n" of a "\r\n" pair is left for the caller.
        if (c == '\r' || c == '\n') {
            ++i;
            break;
        }
        if (depth == 0 && c == ' ') {
            ++i;
            break;
        }
        if (depth > 0 && c == ')') {
            ++i;
            // The outermost parenthesis is consumed but not copied; inner ones are kept as text.
            if (--depth == 0)
                break;
            out[o++] = c;
            continue;
        }
        if (depth > 0 && c == '(') {
            ++depth;
            out[o++] = c;
            ++i;
            continue;
        }
        // readEscape looks at the character after the backslash without a bounds check, so the
        // room is tested here.
        if (c == '\\' && limit - i - 1 >= 2) {
            uint32_t used = readEscape(text, i, limit, &out[o]);
            if (used != 0) {
                ++o;
                i += used;
                continue;
            }
            // Not an escape: the backslash stays and the next character is
            // read as it comes.
        }
        out[o++] = c;
        ++i;
    }
    out[o] = 0;
    if (consumed)
        *consumed = i;
    return out;
}

// Unlike the token readers, this also skips line ends, vertical tabs and form feeds, and has no
// window limit.
int32_t readDecimal(const char* text, uint32_t length)
{
    uint32_t i = 0;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    return convertInteger(text + i, length - i);
}

int32_t roundCoordinate(double value)
{
    // NaN fails every comparison below, and converting it or an out-of-range value to int32 is
    // undefined, so these cases are settled before the cast.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    int32_t whole = int32_t(value);  // toward zero
    // 2.5 gives 2 and 2.6 gives 3; a negative value stays truncated, so -2.6 gives -2. The
    // increment cannot overflow, because whole is at most 2147483646 here.
    if (value - double(whole) > 0.5)
        ++whole;
    return whole;
}

float toFloat(double value)
{
    if (std::isnan(value))
        return 0.0f;
    // Also catches the infinity scaleDecimal returns for huge exponents, so the result is always
    // finite.
    if (value > double(FLT_MAX))
        return FLT_MAX;
    if (value < -double(FLT_MAX))
        return -FLT_MAX;
    return float(value);
}

}  // namespace vn
