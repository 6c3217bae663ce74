/*
 * Checks how PdfLexer cuts bytes into tokens by comparing a one-line text for each token with the
 * expected list. Most tests hand tables of cases to expectTokens, which reads each input from both
 * byte sources and at several offsets through test::tokensOf. The real-number test drives the
 * lexer by hand instead: init on a stream object, nextToken, release of the token, destroy. Limits
 * on length are tested one byte below, at and above the edge.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pdf/pdf_lexer.h"
#include "support/pdf_fixtures.h"

namespace vn {
namespace {

using Tokens = std::vector<std::string>;

// The expected texts carry the token's kind: "cmd:" marks keywords and punctuation, parentheses a
// string, a leading slash a name. Unprintable bytes in strings appear as \x and two hex digits.
struct TokenCase {
    std::string input;
    Tokens tokens;  // eof is added
};

// Each case is read from a file and from memory, alone and after runs of
// spaces that put it across the file slice's 256-byte buffer boundary: a
// token taken straight from the bytes at hand and one read byte by byte
// across a refill must come out the same.
void expectTokens(const std::vector<TokenCase>& cases)
{
    for (const TokenCase& c : cases) {
        Tokens expected = c.tokens;
        expected.push_back("eof");
        // With 254 spaces the input's first two bytes are the last of one buffer and its third
        // byte opens the next; with 256 the whole input starts in the second buffer.
        for (size_t padding : {0, 250, 253, 254, 255, 256, 257}) {
            std::string input = std::string(padding, ' ') + c.input;
            for (auto source : {test::ByteSource::file, test::ByteSource::memory})
                EXPECT_EQ(test::tokensOf(input, source), expected)
                    << "input: " << c.input << ", after " << padding << " spaces, from "
                    << (source == test::ByteSource::file ? "a file" : "memory");
        }
    }
}

TEST(PdfLexer, LiteralStrings)
{
    // Inputs are escaped twice, once for C++ and once for PDF. An octal escape takes at most three
    // digits, so \0053 is byte 05 followed by the character 3, while \777 (511) comes out as FF. A
    // raw CR LF stays in the string, an escaped one vanishes as a single line end.
    expectTokens({
        {"(a(b)c)", {"(a(b)c)"}},
        {"(a\\)b)", {"(a)b)"}},
        {"(\\n\\r\\t\\b\\f\\(\\)\\\\\\q)", {"(\\x0A\\x0D\\x09\\x08\\x0C()\\x5Cq)"}},
        {"(one\\\r\ntwo)", {"(onetwo)"}},
        {"(one\\\ntwo)", {"(onetwo)"}},
        {"(one\\\rtwo)", {"(onetwo)"}},
        {"(line\r\nbreak)", {"(line\\x0D\\x0Abreak)"}},
        {"(\\53)", {"(+)"}},
        {"(\\0053)", {"(\\x053)"}},
        {"(\\777)", {"(\\xFF)"}},
        {"(\\1x)", {"(\\x01x)"}},
        {"(unterminated", {"(unterminated)"}},
        {"(ends in escape\\", {"(ends in escape)"}},
        {"()", {"()"}},
        {std::string("(a\0b)", 5), {"(a\\x00b)"}},
    });
}

TEST(PdfLexer, StringsLongerThanTheTokenBufferArriveWhole)
{
    // The lengths sit on both sides of 128 and of its double, where a long string has to be
    // carried over in pieces.
    for (size_t length : {127u, 128u, 129u, 256u, 257u, 1000u}) {
        std::string body;
        for (size_t i = 0; i < length; ++i)
            body += char('a' + i % 26);
        EXPECT_EQ(test::tokensOf("(" + body + ")"), (Tokens{"(" + body + ")", "eof"})) << length;
        std::string hex;
        for (char c : body) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", c);
            hex += pair;
        }
        EXPECT_EQ(test::tokensOf("<" + hex + ">"), (Tokens{"(" + body + ")", "eof"})) << length;
    }
}

TEST(PdfLexer, HexStrings)
{
    // A last digit without a partner counts as the high half of its byte: 4 becomes 0x40, the "@".
    // Characters that are not hex digits are skipped, and the end of input closes the string.
    expectTokens({
        {"<41 42 4>", {"(AB@)"}},
        {"<4G>", {"(@)"}},
        {"<\n4a4B\t>", {"(JK)"}},
        {"<>", {"()"}},
        {"<414", {"(A@)"}},
    });
}

TEST(PdfLexer, Numbers)
{
    // A second point ends a number and starts another, so 1.2.3 reads as 1.2 and .3. A lone minus
    // is 0, which is why --5 gives two tokens.
    expectTokens({
        {"12 -7 0 007", {"12", "-7", "0", "7"}},
        {"-", {"0"}},
        {".", {"0.0"}},
        {"-.5", {"-0.5"}},
        {"1.2.3", {"1.2", "0.3"}},
        {"3.", {"3.0"}},
        {"+5", {"cmd:+5"}},
        {"--5", {"0", "-5"}},
        {"99999999999", {"2147483647"}},
        {"-99999999999", {"-2147483647"}},
        // A 32-bit word written unsigned is its signed value; past 32 bits
        // the value saturates, and negative ones always do.
        {"2147483647 2147483648 4294967292 4294967295", {"2147483647", "-2147483648", "-4", "-1"}},
        {"4294967296 -4294967292 0004294967292", {"2147483647", "-2147483647", "-4"}},
    });
}

// Reals keep every digit: long integer parts are not cut at the integer
// limit, which only the integers saturate at.
TEST(PdfLexer, RealsWithLongIntegerParts)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"123456789012345.5", 123456789012345.5},
        {"1234567890123456.5", 1234567890123456.5},
        {"-98765432109876543.25", -98765432109876543.25},
        {"00000000000000000012.5", 12.5},
    };
    for (const auto& c : cases) {
        test::ByteFile file(c.text);
        PdfObject stream = file.streamObject();
        PdfLexer lexer;
        ASSERT_TRUE(lexer.init(stream));
        PdfObject token;
        lexer.nextToken(token);
        ASSERT_TRUE(token.is(ObjectKind::real)) << c.text;
        // The tolerance is relative: for 123456789012345.5 it is about 0.12, so even a lost
        // fraction would fail.
        EXPECT_NEAR(token.realValue(), c.value, std::abs(c.value) * 1e-15) << c.text;
        token.release();
        lexer.destroy();
    }
}

TEST(PdfLexer, Names)
{
    // Bytes 1 to 127 are kept, the x at 128 is dropped, and yz is left over to be read as a
    // keyword.
    std::string name130(130, 'n');
    name130[127] = 'x';
    name130[128] = 'y';
    name130[129] = 'z';
    expectTokens({
        {"/A#42", {"/AB"}},
        {"/A#4 /B", {"/A@", "/B"}},
        {"/A#GH", {"/A#GH"}},
        {"/#", {"/#"}},
        {"/", {"/"}},
        {"/A/B", {"/A", "/B"}},
        {"/A[", {"/A", "cmd:["}},
        {"/caf\xC3\xA9", {"/caf\xC3\xA9"}},
        {"/" + name130, {"/" + name130.substr(0, 127), "cmd:yz"}},
        {"/" + name130.substr(0, 127) + " /B", {"/" + name130.substr(0, 127), "/B"}},
        // The 128th byte is read and dropped.
        {"/" + name130.substr(0, 128) + " /B", {"/" + name130.substr(0, 127), "/B"}},
        {"/Ty#00pe /Type /Pages /Page /MediaBox", {"/Ty", "/Type", "/Pages", "/Page", "/MediaBox"}},
        {std::string("/Ty\0pe", 6), {"/Ty"}},
    });
}

TEST(PdfLexer, KeywordsAndPunctuation)
{
    expectTokens({
        {"true false null True", {"true", "false", "null", "cmd:True"}},
        {"obj endobj R stream", {"cmd:obj", "cmd:endobj", "cmd:R", "cmd:stream"}},
        {"<<>>[]", {"cmd:<<", "cmd:>>", "cmd:[", "cmd:]"}},
        {")", {"error"}},
        {"{}", {"error", "error"}},
        {"> >", {"error", "error"}},
        {">a", {"error", "cmd:a"}},
        {"% comment to the end", {}},
        {"1 % comment\n2", {"1", "2"}},
        {"a%c\rb", {"cmd:a", "cmd:b"}},
        {"\f\v 5", {"5"}},
        {std::string("\0", 1), {std::string("cmd:")}},
        {std::string(200, 'k'), {"cmd:" + std::string(127, 'k'), "cmd:" + std::string(72, 'k')}},
        // The 128th byte of a keyword is read and dropped.
        {std::string(127, 'k') + " x", {"cmd:" + std::string(127, 'k'), "cmd:x"}},
        {std::string(128, 'k') + " x", {"cmd:" + std::string(127, 'k'), "cmd:x"}},
        {std::string("ab\0cd R", 7), {"cmd:ab", "cmd:R"}},
    });
}

TEST(PdfLexer, DelimiterTableHoldsTheFourteenDelimiters)
{
    // Collected in ascending byte order, so the expected text must be in ASCII order too.
    std::string delimiters;
    for (int c = 0; c < 128; ++c)
        if (delimiterTable[c])
            delimiters += char(c);
    EXPECT_EQ(delimiters, std::string("\t\n\r %()/<>[]{}"));
}

}  // namespace
}  // namespace vn
