#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/pdf_parser.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/stream/pdf_stream.h"
#include "support/pdf_fixtures.h"

namespace vn {
namespace {

using Objects = std::vector<std::string>;

struct ObjectCase {
    std::string input;
    Objects objects;
};

void expectObjects(const std::vector<ObjectCase>& cases)
{
    for (const ObjectCase& c : cases)
        EXPECT_EQ(test::objectsOf(c.input), c.objects) << "input: " << c.input;
}

TEST(PdfParser, ReferencesAndIntegers)
{
    expectObjects({
        {"12 0 R", {"12 0 R"}},
        {"12 0 obj", {"12", "0", "cmd:obj"}},
        {"12 R", {"12", "cmd:R"}},
        {"1 2 3 R 4", {"1", "2 3 R", "4"}},
        {"1 2.0 R", {"1", "2.0", "cmd:R"}},
        {"[1 0 R 2 0 R]", {"[1 0 R 2 0 R]"}},
    });
}

// Arrays of references are read in runs straight from the bytes at hand;
// whatever stops a run (another token, the end of the bytes in memory or of
// the file's 256-byte buffer, at every place) leaves the same objects.
TEST(PdfParser, ArraysOfReferencesReadAsTheirTokensSay)
{
    const ObjectCase cases[] = {
        {"[1 0 R 2 0 R 3 0 R]", {"[1 0 R 2 0 R 3 0 R]"}},
        {"[ 1 0 R\n2 0 R\r\n3\t0\tR ]", {"[1 0 R 2 0 R 3 0 R]"}},
        {"[1 0 R 2 0 R3 0 R]", {"[1 0 R 2 0 cmd:R3 0 cmd:R]"}},
        {"[1 0 R 2 0 Rx 3 0 R]", {"[1 0 R 2 0 cmd:Rx 3 0 R]"}},
        {"[1 0 R 2.0 0 R]", {"[1 0 R 2.0 0 cmd:R]"}},
        {"[1 0 R 2 0 R%c\n3 0 R]", {"[1 0 R 2 0 R 3 0 R]"}},
        {"[1 0 R -2 0 R 3 -1 R]", {"[1 0 R -2 0 R 3 -1 R]"}},
        {"[1 0 R 1234567890 0 R 5 0 R]", {"[1 0 R 1234567890 0 R 5 0 R]"}},
        {"[1 0 R 2 0 R ID 3 0 R]", {"[1 0 R 2 0 R cmd:ID 3 0 R]"}},
        {"[1 0 R 2 0 R 3 0", {"[1 0 R 2 0 R 3 0]"}},
        {"[1 0 R 2 0 R] 4 0 R", {"[1 0 R 2 0 R]", "4 0 R"}},
        {"<< /Kids [4 0 R 5 0 R] /Count 2 >>", {"<</Kids [4 0 R 5 0 R] /Count 2>>"}},
    };
    for (const ObjectCase& c : cases) {
        EXPECT_EQ(test::objectsOf(c.input, test::ByteSource::memory), c.objects) << "input: " << c.input;
        for (size_t pad = 200; pad < 260; ++pad) {
            std::string padded = std::string(pad, ' ') + c.input;
            EXPECT_EQ(test::objectsOf(padded), c.objects) << "input: " << c.input << ", after " << pad << " spaces";
            EXPECT_EQ(test::objectsOf(padded, test::ByteSource::memory), c.objects) << "input: " << c.input;
        }
    }
    // A long run, as a page tree's kids are written.
    std::string kids = "[";
    std::string expected = "[";
    for (int n = 1; n <= 3000; ++n) {
        kids += std::to_string(n) + " 0 R ";
        expected += std::string(n > 1 ? " " : "") + std::to_string(n) + " 0 R";
    }
    EXPECT_EQ(test::objectsOf(kids + "]"), Objects{expected + "]"});
    EXPECT_EQ(test::objectsOf(kids + "]", test::ByteSource::memory), Objects{expected + "]"});
}

TEST(PdfParser, ArraysAndDictionaries)
{
    expectObjects({
        {"[1 [2 (x)] /N true null]", {"[1 [2 (x)] /N true null]"}},
        {"<< /A 1 /B << /C [1] >> >>", {"<</A 1 /B <</C [1]>>>>"}},
        {"<< 1 /A 2 >>", {"<</A 2>>"}},
        {"<< /A >> 5 >>", {"<</A cmd:>>>>"}},
        {"<< /A 1", {"<</A 1>>"}},
        {"[1 2", {"[1 2]"}},
        {"<< /A ) /B 2 >>", {"<<>>", "/B", "2", "cmd:>>"}},
        {"[1 ) 2]", {"[1 error 2]"}},
        {"<< (k) /A 1 >>", {"<</A 1>>"}},
        {"] >> endobj trailer", {"cmd:]", "cmd:>>", "cmd:endobj", "cmd:trailer"}},
        {"<<>> []", {"<<>>", "[]"}},
    });
}

TEST(PdfParser, NestingBeyondTheLimitIsCutOff)
{
    std::string deep(5000, '[');
    std::vector<std::string> objects = test::objectsOf(deep + std::string(5000, ']'));
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects[0].substr(0, 3), "[[[");
    std::string dicts;
    for (int i = 0; i < 3000; ++i)
        dicts += "<< /A ";
    objects = test::objectsOf(dicts);
    EXPECT_FALSE(objects.empty());
}

TEST(PdfParser, StreamObjectsTakeExactlyLengthBytes)
{
    expectObjects({
        {"<< /Length 3 >> stream\nabc\nendstream 7", {"stream<</Length 3>>", "7"}},
        {"<< /Length 3 >>stream\r\nabcendstream", {"stream<</Length 3>>"}},
        // A short Length: the bytes after it are tokens again.
        {"<< /Length 2 >> stream\nab 99 endstream", {"stream<</Length 2>>", "99", "cmd:endstream"}},
        {"<< /Length 0 >> stream\n\nendstream", {"stream<</Length 0>>"}},
        // Without a usable Length the dictionary becomes an error and the
        // rest is handed out token by token.
        {"<< /A 1 >> stream\nxy\nendstream",
         {"error", "cmd:>>", "cmd:stream", "cmd:xy", "cmd:endstream"}},
        {"<< /Length /X >> stream\n", {"error", "cmd:>>", "cmd:stream"}},
        {"<< /Length -5 >> stream\nabcdef", {"error", "cmd:>>", "cmd:stream", "cmd:abcdef"}},
        {"<< /Length 3 >> stream", {"error", "cmd:>>", "cmd:stream"}},
        {"<< /Length 9999 >> stream\nabc", {"stream<</Length 9999>>"}},
        // LZW fails the chain; the data is still passed over.
        {"<< /Length 2 /Filter /LZWDecode >> stream\nab\nendstream 1", {"error", "1"}},
        {"<< /Length 2 /Filter [/AHx /LZW] >> stream\nab\nendstream 1", {"error", "1"}},
    });
}

TEST(PdfParser, StreamDataStartsAfterTheKeywordsLineEnd)
{
    test::ByteFile file("<< /Length 4 >> stream  \r\nDATA\nendstream");
    PdfObject stream = file.streamObject();
    PdfParser parser;
    ASSERT_TRUE(parser.init(stream));
    PdfObject object;
    parser.nextObject(object);
    ASSERT_TRUE(object.is(ObjectKind::stream));
    PdfDictStream* bottom = object.streamValue()->bottomStream();
    FileSliceStream* slice = static_cast<FileSliceStream*>(bottom);
    EXPECT_EQ(slice->start, 26u);
    EXPECT_EQ(slice->length, 4);
    slice->rewind();
    std::string data;
    for (int c; (c = slice->readByte()) != -1;)
        data += char(c);
    EXPECT_EQ(data, "DATA");
    object.release();
    parser.destroy();
}

TEST(PdfParser, InlineImageDataIsPassedOverAfterID)
{
    // After "ID" the parser reads no tokens for two steps and then starts
    // afresh from wherever the lexer stands.
    expectObjects({
        {"BI /W 1 ID x EI Q", {"cmd:BI", "/W", "1", "cmd:ID", "cmd:x", "cmd:EI", "cmd:Q"}},
        // The one byte after "ID" is taken as its white space, whatever it is.
        {"0 ID(x) 5", {"0", "cmd:ID", "cmd:x", "error", "5"}},
        {"[ID 7 8]", {"[cmd:ID 7 8]"}},
        // A dictionary passing over inline data in key position goes on after it.
        {"<< /A ID 1 2 >> 3", {"<</A cmd:ID>>", "3"}},
    });
}

}  // namespace
}  // namespace vn
