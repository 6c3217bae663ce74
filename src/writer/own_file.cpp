/*
 * Recognises files made by this writer and reads back the few values an update needs, without
 * parsing the document. checkOwnFile compares the header and the stored length, readPageList
 * follows the stored Pages offset to the kids, and readPreviousSection takes the last startxref
 * from the tail. All of them work at fixed places, so they depend on the exact layout the writer
 * produces. Each call moves the shared file position, and callers must seek again before they
 * continue.
 */
#include "writer/own_file.h"

#include "platform/heap.h"
#include "platform/redirected_io.h"
#include "vnpdf/results.h"
#include "writer/raster_layout.h"

#include <cstdlib>
#include <cstring>

namespace vn {

namespace {

bool readAt(int32_t file, uint32_t offset, void* buffer, uint32_t count)
{
    // A seek that lands elsewhere counts as a failure, so data from the wrong place is never used.
    return redirectedSeek(file, int32_t(offset), kSeekStart) == int32_t(offset) &&
           redirectedReadExact(file, buffer, count);
}

bool isSeparator(char c) { return c == ' ' || c == '\n' || c == '\r'; }

// The decimal number at the start of token, or 0 when it does not start
// with one (or starts with 0).
int32_t leadingNumber(const char* token, size_t length)
{
    int64_t value = 0;
    size_t i = 0;
    for (; i < length && token[i] >= '0' && token[i] <= '9'; ++i) {
        value = value * 10 + (token[i] - '0');
        // Testing after each digit keeps the 64-bit value from overflowing; 2147483648 gives 0,
        // the same answer as no number.
        if (value > 0x7FFFFFFF)
            return 0;
    }
    return int32_t(value);
}

}  // namespace

bool isOwnHeader(const char* bytes)
{
    return std::memcmp(bytes, kOwnHeaderPlain, kOwnHeaderLength) == 0 ||
           std::memcmp(bytes, kOwnHeaderStrong, kOwnHeaderLength) == 0;
}

int32_t readBlockValue(int32_t file, uint32_t offset, uint32_t* value)
{
    uint8_t bytes[4];
    if (!readAt(file, offset, bytes, 4))
        return kErrorReadFailed;
    *value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return kSuccess;
}

int32_t writeBlockValue(int32_t file, uint32_t offset, uint32_t value)
{
    // Lowest byte first, matching readBlockValue: 0x1234 is stored as 34 12 00 00.
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    if (redirectedSeek(file, int32_t(offset), kSeekStart) != int32_t(offset) ||
        !redirectedWriteExact(file, bytes, 4))
        return kErrorShortWrite;
    return kSuccess;
}

int32_t checkOwnFile(int32_t file)
{
    char header[kOwnHeaderLength];
    if (!readAt(file, 0, header, kOwnHeaderLength))
        return kErrorReadFailed;
    if (!isOwnHeader(header))
        return kErrorNotOwnFile;
    uint32_t fileLength;
    if (readBlockValue(file, kFileLengthAt, &fileLength) != kSuccess)
        return kErrorReadFailed;
    int32_t size = redirectedSeek(file, 0, kSeekEnd);
    if (size < 0)
        return kErrorReadFailed;
    // A file that has grown or shrunk since its length was stored is refused: a stored 5000 does
    // not match a size of 5001.
    return fileLength == uint32_t(size) ? kSuccess : kErrorNotOwnFile;
}

int32_t readPageList(int32_t file, GrowArray* pageList, int32_t* pageCount)
{
    uint32_t pagesOffset;
    if (readBlockValue(file, kPagesOffsetAt, &pagesOffset) != kSuccess)
        return kErrorReadFailed;
    char digits[6];
    // The bound keeps pagesOffset + kKidsAt plus up to four count digits within int32_t, which the
    // seeks below need.
    if (pagesOffset > 0x7FFFFFFFu - kKidsAt - 4 || !readAt(file, pagesOffset + kPageCountAt, digits, 6))
        return kErrorReadFailed;
    int32_t count = leadingNumber(digits, sizeof digits);
    // The kids are read for counts of 1 to 9999 only (four count digits).
    if (count < 1 || count > 9999)
        return kErrorReadFailed;
    // The count is written without padding, so each further digit moves the kids by one byte; a
    // count of 12 moves them by 2.
    uint32_t digitCount = count < 10 ? 1 : count < 100 ? 2 : count < 1000 ? 3 : 4;
    // Ten bytes a kid hold object numbers of up to six digits; the read goes
    // on to seven, since it stops at the closing bracket anyway.
    uint32_t kidsLength = uint32_t(count) * 12 + 1;
    char* kids = static_cast<char*>(sys::heapAlloc(kidsLength));
    if (!kids)
        return kErrorNoMemory;
    // The last kid may sit closer to the end of the file than ten bytes a kid.
    int32_t got = -1;
    if (redirectedSeek(file, int32_t(pagesOffset + kKidsAt + digitCount), kSeekStart) ==
        int32_t(pagesOffset + kKidsAt + digitCount))
        got = redirectedRead(file, kids, kidsLength);
    if (got <= 0) {
        std::free(kids);
        return kErrorReadFailed;
    }
    int32_t result = kSuccess;
    // The list may already hold entries, so only the growth is compared with the count.
    uint32_t before = pageList->count;
    size_t i = 0, length = size_t(got);
    while (i < length) {
        while (i < length && isSeparator(kids[i]))
            ++i;
        size_t start = i;
        while (i < length && !isSeparator(kids[i]))
            ++i;
        // An empty token means that only separators were left before the end of the buffer.
        if (i == start)
            break;
        if (i - start == 1 && kids[start] == ']')
            break;
        // Tokens that give 0 are skipped, which drops the generation and the R of each reference:
        // "7 0 R 15 0 R ]" appends 7 and 15.
        int32_t number = leadingNumber(kids + start, i - start);
        if (number > 0)
            result = pageList->append(&number);
        if (result != kSuccess)
            break;
    }
    std::free(kids);
    // A list shorter than its count would drop pages from the next update's
    // page tree.
    if (result == kSuccess && pageList->count - before != uint32_t(count))
        result = kErrorReadFailed;
    *pageCount = count;
    return result;
}

int32_t readPreviousSection(int32_t file, int32_t* startxref)
{
    int32_t size = redirectedSeek(file, 0, kSeekEnd);
    // Also catches a failed seek, whose negative result would spoil the offset below.
    if (size < 20)
        return kErrorReadFailed;
    char tail[20];
    if (!readAt(file, uint32_t(size - 20), tail, 20))
        return kErrorReadFailed;
    size_t i = 0;
    // The first line that starts with a positive number wins. In a tail of "artxref", "12345" and
    // "%%EOF" the first line gives 0, so the answer is 12345.
    while (i < sizeof tail) {
        while (i < sizeof tail && (tail[i] == '\n' || tail[i] == '\r'))
            ++i;
        size_t start = i;
        while (i < sizeof tail && tail[i] != '\n' && tail[i] != '\r')
            ++i;
        int32_t number = leadingNumber(tail + start, i - start);
        if (number > 0) {
            *startxref = number;
            return kSuccess;
        }
    }
    return kErrorReadFailed;
}

}  // namespace vn
