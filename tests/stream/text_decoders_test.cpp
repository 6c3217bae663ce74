// The hex, base-85 and run-length decoders: the definitions' edge cases, and
// round trips through Ghostscript's own encoders of the same filters.
#include <gtest/gtest.h>

#include <string>

#include "pdf/stream/base85_decoder.h"
#include "pdf/stream/hex_decoder.h"
#include "pdf/stream/run_length_decoder.h"
#include "stream_fixtures.h"
#include "support/filter_library.h"
#include "support/peer_codings.h"
#include "support/temp_dir.h"

namespace vn {
namespace {

using test::decodeStream;

// Both texts are std::string since they may hold zero bytes; a literal with a zero inside needs
// its length given, or it would be cut there.
struct Case {
    const char* what;
    std::string encoded;
    std::string decoded;
};

void expectCases(const char* filter, const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(decodeStream(std::string("/Filter ") + filter, c.encoded), c.decoded) << filter << ": " << c.what;
}

TEST(HexDecoder, FollowsTheDefinition)
{
    // In the white space case, \0003 is a zero byte followed by the digit 3, as an octal escape
    // takes at most three digits. That zero counts as white space and makes the literal 14 bytes
    // long.
    expectCases("/ASCIIHexDecode", {
        {"pairs up to the end mark", "414243>", "ABC"},
        {"lower case and white space anywhere", std::string(" 4\n1\t6 2\r\f6\0003>", 14), "Abc"},
        {"a lone last digit counts as followed by 0", "4>", "\x40"},
        {"the end mark ends the data", "41>42", "A"},
        {"nothing before the end mark", ">", ""},
        {"other characters count as 0", "4g>", "\x40"},
        {"the source's end after a pair", "4142", "AB"},
        {"the source's end after one digit", "414", "A\x40"},
        {"no data at all", "", ""},
    });
}

TEST(Base85Decoder, FollowsTheDefinition)
{
    // Five characters are the base-85 digits of four bytes, each less 33. A short group of n
    // characters gives n - 1 bytes, as if filled up with u: 9j becomes 24, 73, 84, 84, 84, which
    // is 1298260249, and its top byte is 77, an M. The largest group is 2^32 - 1.
    expectCases("/ASCII85Decode", {
        {"one group", "9jqo^~>", "Man "},
        {"two characters give one byte", "9j~>", "M"},
        {"z between groups is four zeros", "9jqo^z9jqo^~>", std::string("Man \0\0\0\0Man ", 12)},
        {"white space inside and between groups", "9j qo\n^ \r\n9jq\to^~>", "Man Man "},
        {"the source's end ends a short group", "9jqo^9jq", "Man Ma"},
        {"a single character gives nothing", "9~>", ""},
        {"the end mark alone", "~>", ""},
        {"largest group", "s8W-!~>", "\xff\xff\xff\xff"},
        {"data after the end mark is not read", "9jqo^~>9jqo^", "Man "},
    });
}

TEST(RunLengthDecoder, FollowsTheDefinition)
{
    // A length byte n up to 127 copies the next n + 1 bytes, one from 129 up repeats the next byte
    // 257 - n times, and 128 ends the data: FE is 254 and gives three. The literals are split
    // after an escape where the next letter would be taken as another hex digit.
    expectCases("/RunLengthDecode", {
        {"a literal run and the end mark", std::string("\x02" "abc\x80", 5), "abc"},
        {"a repeated byte", std::string("\xfe" "x\x80", 3), "xxx"},
        {"the longest runs", std::string("\x7f", 1) + std::string(128, 'L') + "\x81" "R\x80",
         std::string(128, 'L') + std::string(128, 'R')},
        {"the source's end inside a literal run keeps its bytes", std::string("\x05" "ab", 3), "ab"},
        {"the source's end before a repeated byte", std::string("\xfe", 1), ""},
        {"data after the end mark is not read", std::string("\x00" "a\x80\x00" "b", 5), "a"},
        {"the end of the source ends the data", std::string("\x00" "a\xff" "b", 4), "abb"},
    });
    // The CCITT filter name builds the same decoder.
    EXPECT_EQ(decodeStream("/Filter /CCITTFaxDecode", std::string("\x01" "ab\xfd" "c\x80", 6)), "abcccc");
}

TEST(TextDecoders, PeekAndRewindAgreeWithReads)
{
    // These chains use the filters' short names. The base-85 data ends in a short group, so
    // peeking is also tried on a partial group.
    const std::pair<const char*, std::string> chains[] = {
        {"/AHx", "4142 4344 45>"},
        {"/A85", "9jqo^9jqo^9j~>"},
        {"/RL", std::string("\x01" "ab\xfd" "c\x80", 6)},
    };
    for (const auto& chain : chains) {
        test::withStream(std::string("/Filter ") + chain.first, chain.second, [&](PdfStream* stream) {
            ASSERT_NE(stream, nullptr);
            stream->rewind();
            std::string first;
            for (int32_t c; (c = stream->peekByte()) >= 0;) {
                ASSERT_EQ(stream->readByte(), c);
                first += char(c);
            }
            // After a peek has answered -1, a read must do the same.
            EXPECT_EQ(stream->readByte(), -1);
            stream->rewind();
            EXPECT_EQ(test::readAll(stream), first) << chain.first;
            // Two empty results would agree as well, so the chain must have given data.
            EXPECT_FALSE(first.empty());
        });
    }
}

using test::nextRandom;

// Ghostscript's encoders of the same filters are the independent side.
TEST(TextDecoders, DecodeWhatGhostscriptsEncodersWrote)
{
    if (!test::havePeer("gs"))
        GTEST_SKIP() << "Ghostscript is not installed";
    test::TempDir dir;
    std::string data;
    uint32_t state = 77;
    // About two rounds in three add a run of up to 300 equal bytes, longer than the 128 one
    // run-length code can hold. The others add up to 199 mixed bytes, about a quarter of them
    // zeros.
    while (data.size() < 20000) {
        if (nextRandom(state) % 3)
            data.append(1 + nextRandom(state) % 300, char(nextRandom(state)));
        else
            for (int i = nextRandom(state) % 200; i > 0; --i)
                data += char(nextRandom(state) % 4 ? nextRandom(state) : 0);
    }
    data.append(8, '\0');  // a group of zeros gives "z"
    std::string input = dir.write("input.bin", data);
    // The number before RunLengthEncode is its record size: 0 sets no limit, and with 7 no run
    // crosses a 7-byte boundary, which gives many short runs.
    const std::pair<const char*, const char*> filters[] = {
        {"/ASCIIHexEncode filter", "/AHx"},
        {"/ASCII85Encode filter", "/A85"},
        {"0 /RunLengthEncode filter", "/RL"},
        {"7 /RunLengthEncode filter", "/RL"},
    };
    for (const auto& filter : filters) {
        std::string encoded;
        // The loop writes each block before testing whether readstring filled it, so the last,
        // shorter block isn't lost. Closing the filter writes its remaining bytes and the end
        // mark. Ghostscript must be permitted to read the input file by name.
        ASSERT_EQ(test::runCommand("gs -q -dNODISPLAY -dBATCH -dNOPAUSE --permit-file-read=" + input +
                                       " -c '/in (" + input + ") (r) file def /out (%stdout) (w) file " +
                                       filter.first +
                                       " def /buf 4096 string def"
                                       " { in buf readstring exch out exch writestring not {exit} if } loop"
                                       " out closefile' 2>/dev/null",
                                   &encoded),
                  0);
        ASSERT_FALSE(encoded.empty());
        EXPECT_TRUE(decodeStream(std::string("/Filter ") + filter.second, encoded) == data) << filter.first;
    }
}

}  // namespace
}  // namespace vn
