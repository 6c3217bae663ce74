// fltRepairFile: a file that a killed process left part way through an
// update holds the earlier file, whose block and stored length were not yet
// rewritten, and an unfinished tail after it. The earlier file is checked
// as this writer leaves it, then the tail is cut off.
#include "platform/io_context.h"
#include "platform/named_file.h"
#include "platform/redirected_io.h"
#include "platform/system_services.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/repair.h"
#include "vnpdf/results.h"
#include "writer/grow_array.h"
#include "writer/own_file.h"
#include "writer/raster_layout.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace vn {

namespace {

// A section of this writer lists at most twelve entries before its trailer.
constexpr uint32_t kMaxSectionBytes = 4096;
constexpr uint32_t kTailBytes = 48;
constexpr uint32_t kFirstObjectAt = 40;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// The decimal number at text + *at (at most ten digits), moving *at past
// it; -1 when there is none or it does not fit 31 bits.
int32_t numberAt(const char* text, uint32_t length, uint32_t* at)
{
    uint32_t start = *at;
    int64_t value = 0;
    while (*at < length && isDigit(text[*at]) && *at - start < 10)
        value = value * 10 + (text[(*at)++] - '0');
    bool whole = *at > start && !(*at < length && isDigit(text[*at]));
    return whole && value <= INT32_MAX ? int32_t(value) : -1;
}

bool readAt(int32_t file, uint32_t offset, void* buffer, uint32_t count)
{
    return redirectedSeek(file, int32_t(offset), kSeekStart) == int32_t(offset) &&
           redirectedReadExact(file, buffer, count);
}

// Whether "N 0 obj" starts at offset, below end.
bool objectAt(int32_t file, uint32_t offset, int32_t number, uint32_t end)
{
    char expected[24];
    int length = std::snprintf(expected, sizeof expected, "%d 0 obj", number);
    char found[24];
    return offset >= kFirstObjectAt && offset + uint32_t(length) < end &&
           readAt(file, offset, found, uint32_t(length) + 1) && std::memcmp(found, expected, size_t(length)) == 0 &&
           isLineEnd(found[length]);
}

// The offset of the newest section of the first end bytes, from the
// "startxref" line before the closing "%%EOF" line that ends them; 0 when
// they do not end so.
uint32_t newestSectionOffset(int32_t file, uint32_t end)
{
    char tail[kTailBytes + 1];
    uint32_t count = end < kTailBytes ? end : kTailBytes;
    if (!readAt(file, end - count, tail, count))
        return 0;
    tail[count] = '\0';
    if (count < 6 || std::memcmp(tail + count - 6, "%%EOF", 5) != 0 || !isLineEnd(tail[count - 1]))
        return 0;
    const char* keyword = nullptr;
    for (const char* at = tail; (at = std::strstr(at, "startxref")); ++at)
        keyword = at;
    if (!keyword)
        return 0;
    uint32_t at = uint32_t(keyword - tail) + 9;
    if (at >= count || !isLineEnd(tail[at]))
        return 0;
    ++at;
    int32_t offset = numberAt(tail, count, &at);
    if (offset < 0 || at + 7 != count || !isLineEnd(tail[at]))
        return 0;
    return uint32_t(offset);
}

// The newest section of the first end bytes, read as this writer writes
// it: "xref", subsections of 20-byte entries whose in-use objects start
// where they say, and a trailer with /Size that runs to end. 1 with the
// trailer's /Size, or -727.
int32_t readNewestSection(int32_t file, uint32_t end, int32_t* trailerSize)
{
    uint32_t offset = newestSectionOffset(file, end);
    if (offset < kFirstObjectAt || offset >= end || end - offset > kMaxSectionBytes)
        return kErrorNotOwnFile;
    char text[kMaxSectionBytes + 1];
    uint32_t length = end - offset;
    if (!readAt(file, offset, text, length))
        return kErrorReadFailed;
    text[length] = '\0';
    if (length < 5 || std::memcmp(text, "xref", 4) != 0 || !isLineEnd(text[4]))
        return kErrorNotOwnFile;
    uint32_t at = 5;
    while (at < length && std::strncmp(text + at, "trailer", 7) != 0) {
        int32_t first = numberAt(text, length, &at);
        if (first < 0 || at >= length || text[at++] != ' ')
            return kErrorNotOwnFile;
        int32_t count = numberAt(text, length, &at);
        if (count < 1 || count > 12)
            return kErrorNotOwnFile;
        if (at < length && text[at] == ' ')
            ++at;
        if (at >= length || !isLineEnd(text[at++]))
            return kErrorNotOwnFile;
        for (int32_t i = 0; i < count; ++i, at += kXrefEntryLength) {
            if (at + kXrefEntryLength > length)
                return kErrorNotOwnFile;
            const char* entry = text + at;
            uint32_t digits = 0;
            for (uint32_t k = 0; k < 10; ++k)
                digits += isDigit(entry[k]) ? 1 : 0;
            for (uint32_t k = 11; k < 16; ++k)
                digits += isDigit(entry[k]) ? 1 : 0;
            bool endOk = (entry[18] == ' ' && entry[19] == '\n') || (entry[18] == '\r' && entry[19] == '\n');
            if (digits != 15 || entry[10] != ' ' || entry[16] != ' ' || (entry[17] != 'n' && entry[17] != 'f') ||
                !endOk)
                return kErrorNotOwnFile;
            if (entry[17] == 'n') {
                uint32_t k = 0;
                int32_t objectOffset = numberAt(entry, 10, &k);
                // Only offsets inside the earlier file count.
                if (objectOffset < 0 || uint32_t(objectOffset) >= offset ||
                    !objectAt(file, uint32_t(objectOffset), first + i, offset))
                    return kErrorNotOwnFile;
            }
        }
    }
    const char* trailer = at < length ? text + at : nullptr;
    const char* size = trailer ? std::strstr(trailer, "/Size ") : nullptr;
    if (!trailer || !size)
        return kErrorNotOwnFile;
    uint32_t sizeAt = uint32_t(size - text) + 6;
    *trailerSize = numberAt(text, length, &sizeAt);
    return *trailerSize > 0 ? kSuccess : kErrorNotOwnFile;
}

// The block agrees with the newest section and names a page tree whose
// kids are objects of the file. 1, or -727, -7, -1.
int32_t checkBlock(int32_t file, uint32_t end, int32_t trailerSize)
{
    uint32_t pagesOffset, lastGroupFirst, xrefSize;
    if (readBlockValue(file, kPagesOffsetAt, &pagesOffset) != kSuccess ||
        readBlockValue(file, kLastGroupFirstAt, &lastGroupFirst) != kSuccess ||
        readBlockValue(file, kXrefSizeAt, &xrefSize) != kSuccess)
        return kErrorReadFailed;
    if (xrefSize != uint32_t(trailerSize) || lastGroupFirst < 4 || lastGroupFirst + kPageGroupSize != xrefSize ||
        pagesOffset >= end || !objectAt(file, pagesOffset, 3, end))
        return kErrorNotOwnFile;
    GrowArray pages(sizeof(int32_t), 20);
    int32_t count = 0;
    int32_t result = readPageList(file, &pages, &count);
    if (result == kErrorReadFailed)
        return kErrorNotOwnFile;
    if (result != kSuccess)
        return result;
    for (uint32_t i = 0; i < pages.count; ++i)
        if (*static_cast<const int32_t*>(pages.at(i)) >= trailerSize)
            return kErrorNotOwnFile;
    return kSuccess;
}

int32_t checkEarlierFile(int32_t file, RepairRequest& request)
{
    int32_t size = redirectedSeek(file, 0, kSeekEnd);
    if (size < 0)
        return kErrorReadFailed;
    if (size <= int32_t(kFirstObjectAt))
        return kErrorNotOwnFile;
    char header[kOwnHeaderLength];
    if (!readAt(file, 0, header, kOwnHeaderLength))
        return kErrorReadFailed;
    if (!isOwnHeader(header))
        return kErrorNotOwnFile;
    uint32_t stored;
    if (readBlockValue(file, kFileLengthAt, &stored) != kSuccess)
        return kErrorReadFailed;
    // A file shorter than it says lost bytes that no cut brings back.
    if (stored <= kFirstObjectAt || stored > uint32_t(size))
        return kErrorNotOwnFile;
    int32_t trailerSize = 0;
    int32_t result = readNewestSection(file, stored, &trailerSize);
    if (result == kSuccess)
        result = checkBlock(file, stored, trailerSize);
    if (result == kSuccess) {
        request.storedLength = int32_t(stored);
        request.removedBytes = size - int32_t(stored);
    }
    return result;
}

}  // namespace

int32_t repairFile(RepairRequest* request)
{
    if (!request || !request->fileName || !namesAPath(request->fileName))
        return kErrorInvalidRequest;
    bindThreadContext(nullptr);
    int32_t file = redirectedOpen(request->fileName, kOpenReadWrite, kModeWrite);
    if (file == -1)
        return kErrorCreateFailed;
    RepairRequest found = *request;
    int32_t result = checkEarlierFile(file, found);
    redirectedClose(file);
    if (result != kSuccess)
        return result;
    if (found.removedBytes > 0 && !sys::truncateFile(request->fileName, uint32_t(found.storedLength)))
        return kErrorCreateFailed;
    request->storedLength = found.storedLength;
    request->removedBytes = found.removedBytes;
    return kSuccess;
}

}  // namespace vn

extern "C" int32_t VN_STDCALL fltRepairFile(RepairRequest* request)
{
    try {
        return vn::repairFile(request);
    } catch (...) {
        return vn::kErrorNoMemory;
    }
}
