/*
 * Checks streams that read a stretch of a file: where they begin and end, how they seek, and how
 * text lines are cut from them. Typically a test wraps known bytes in a ByteFile, creates a stream
 * over it, rewinds or seeks, and compares what it reads with the matching part of those bytes.
 * Slices made from one stream share its file, so one test reads two of them in turn.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf/stream/file_slice_stream.h"
#include "support/pdf_fixtures.h"

namespace vn {
namespace {

std::string readAll(PdfStream& stream)
{
    std::string bytes;
    // An int keeps the byte 0xFF, read as 255, apart from the -1 that ends the data.
    for (int c; (c = stream.readByte()) != -1;)
        bytes += char(c);
    return bytes;
}

std::string digits(size_t count)
{
    std::string bytes;
    // Each byte is the last digit of its own offset, so a read from the wrong place shows unless
    // it is off by a multiple of ten.
    for (size_t i = 0; i < count; ++i)
        bytes += char('0' + i % 10);
    return bytes;
}

TEST(FileSliceStream, ReadsTheWholeFileThroughItsBuffer)
{
    std::string bytes = digits(1000);
    test::ByteFile file(bytes);
    FileSliceStream* stream = FileSliceStream::create(file.file());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->kind(), StreamKind::fileSlice);
    EXPECT_TRUE(stream->dictionary().is(ObjectKind::null));
    EXPECT_EQ(stream->bottomStream(), stream);
    stream->rewind();
    // Peeking must not consume the byte: readAll still has to find this first '0'.
    EXPECT_EQ(stream->peekByte(), '0');
    EXPECT_EQ(readAll(*stream), bytes);
    EXPECT_EQ(stream->position(), 1000u);
    EXPECT_EQ(stream->readByte(), -1);
    EXPECT_EQ(stream->peekByte(), -1);
    stream->destroy();
}

TEST(FileSliceStream, ALimitedSliceEndsAfterItsLength)
{
    std::string bytes = digits(600);
    test::ByteFile file(bytes);
    FileSliceStream* whole = FileSliceStream::create(file.file());
    PdfObject none;
    // Covers offsets 295 to 304, so the digits run from 5 to 9 and then 0 to 4. The eleventh read
    // gives -1 although the file goes on.
    FileSliceStream* slice = whole->makeSlice(295, 10, none.setNull());
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->sliceStart(), 295u);
    slice->rewind();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(slice->readByte(), '0' + (295 + i) % 10);
    EXPECT_EQ(slice->readByte(), -1);
    slice->destroy();

    // Unlimited slices read on to the end of the file, across buffer refills.
    FileSliceStream* rest = whole->makeSlice(100, -1, none.setNull());
    rest->rewind();
    EXPECT_EQ(readAll(*rest), bytes.substr(100));
    rest->destroy();
    whole->destroy();
}

TEST(FileSliceStream, SeeksFromEitherEnd)
{
    std::string bytes = digits(50);
    test::ByteFile file(bytes);
    FileSliceStream* stream = FileSliceStream::create(file.file());
    // Negative offsets count back from the end, here 50 - 5 = 45; one that reaches before the
    // start, like -5000, stops at 0.
    stream->seek(-5);
    EXPECT_EQ(stream->position(), 45u);
    EXPECT_EQ(readAll(*stream), bytes.substr(45));
    stream->seek(-5000);
    EXPECT_EQ(stream->position(), 0u);
    EXPECT_EQ(stream->readByte(), '0');
    stream->seek(20);
    EXPECT_EQ(stream->position(), 20u);
    EXPECT_EQ(stream->readByte(), '0');
    EXPECT_EQ(stream->position(), 21u);
    stream->seek(80);
    EXPECT_EQ(stream->readByte(), -1);
    stream->destroy();
}

TEST(FileSliceStream, AdvanceStartMovesTheFirstByte)
{
    test::ByteFile file("junk%PDF-1.4 rest");
    FileSliceStream* stream = FileSliceStream::create(file.file());
    // The position moves along with the start, even before the rewind, which then returns to 4 and
    // not to 0.
    stream->advanceStart(4);
    EXPECT_EQ(stream->sliceStart(), 4u);
    EXPECT_EQ(stream->position(), 4u);
    stream->rewind();
    EXPECT_EQ(readAll(*stream), "%PDF-1.4 rest");
    stream->destroy();
}

TEST(FileSliceStream, ADestroyedSlicePutsTheFilePositionBack)
{
    std::string bytes = digits(700);
    test::ByteFile file(bytes);
    FileSliceStream* outer = FileSliceStream::create(file.file());
    outer->rewind();
    for (int i = 0; i < 300; ++i)
        outer->readByte();  // the file stands after the second buffer
    PdfObject none;
    // Reading the inner slice moves the shared file position back near the start. Unless destroy
    // restores it, the outer slice goes on with the wrong bytes once its buffer runs out.
    FileSliceStream* inner = outer->makeSlice(10, 5, none.setNull());
    inner->rewind();
    EXPECT_EQ(readAll(*inner), bytes.substr(10, 5));
    inner->destroy();
    // The outer slice's next refill reads where it left the file.
    std::string rest = readAll(*outer);
    EXPECT_EQ(rest, bytes.substr(300));
    outer->destroy();
}

TEST(PdfStream, ReadTextLineSplitsAtEveryLineEnd)
{
    test::ByteFile file(std::string("ab\r\ncd\ref\ngh\n\nlast"));
    FileSliceStream* stream = FileSliceStream::create(file.file());
    stream->rewind();
    char line[16];
    // CR LF counts as one line end, so only the double LF after "gh" gives an empty line. The last
    // line needs no line end.
    const char* expected[] = {"ab", "cd", "ef", "gh", "", "last"};
    for (const char* text : expected) {
        ASSERT_NE(stream->readTextLine(line, sizeof line), nullptr);
        EXPECT_STREQ(line, text);
    }
    EXPECT_EQ(stream->readTextLine(line, sizeof line), nullptr);

    // A long line arrives in pieces of size - 1 bytes.
    test::ByteFile longFile(std::string(10, 'x') + "\n");
    FileSliceStream* longStream = FileSliceStream::create(longFile.file());
    longStream->rewind();
    // With room for 5, the ten bytes come as 4, 4 and 2. The third call also takes the newline, so
    // the fourth reports the end and not an empty line.
    ASSERT_NE(longStream->readTextLine(line, 5), nullptr);
    EXPECT_STREQ(line, "xxxx");
    longStream->readTextLine(line, 5);
    longStream->readTextLine(line, 5);
    EXPECT_STREQ(line, "xx");
    EXPECT_EQ(longStream->readTextLine(line, 5), nullptr);
    longStream->destroy();
    stream->destroy();
}

TEST(PdfStream, FileSlicesAnswerTheBaseOperations)
{
    test::ByteFile file("x");
    FileSliceStream* stream = FileSliceStream::create(file.file());
    EXPECT_EQ(stream->readRawByte(), -1);
    stream->destroy();
}

}  // namespace
}  // namespace vn
