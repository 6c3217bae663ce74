#include "writer/update_sections.h"

#include "platform/redirected_io.h"
#include "vnpdf/results.h"
#include "writer/own_file.h"
#include "writer/pdf_output.h"
#include "writer/raster_layout.h"

#include <cstdio>
#include <cstdlib>

namespace vn {

namespace {

// The recorded offset of objectNumber's newest entry, or -1.
int32_t recordedOffset(const SaveContext& context, int32_t objectNumber)
{
    for (uint32_t i = context.offsets.count; i-- > 0;) {
        auto* entry = static_cast<const ObjectOffsetEntry*>(context.offsets.at(i));
        if (entry->objectNumber == objectNumber)
            return entry->offset;
    }
    return -1;
}

int32_t writeXrefEntry(SaveContext& context, int32_t objectNumber)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010d", recordedOffset(context, objectNumber));
    return writeFormat(context, kXrefEntryUpdate, digits);
}

}  // namespace

int32_t writeInfoUpdate(SaveContext& context)
{
    int32_t end = redirectedSeek(context.file, 0, kSeekEnd);
    if (end < 0)
        return kErrorShortWrite;
    context.obj1Offset = end;
    VN_TRY(beginObject(context, 1));
    return writeText(context, kInfoObjectUpdate);
}

int32_t writePagesUpdate(SaveContext& context, int32_t count, int32_t skip, int32_t page, int32_t insertAt)
{
    int32_t pagesOffset = outputPosition(context);
    if (pagesOffset < 0)
        return kErrorShortWrite;
    VN_TRY(writeBlockValue(context.file, kPagesOffsetAt, uint32_t(pagesOffset)));
    if (redirectedSeek(context.file, 0, kSeekEnd) != pagesOffset)
        return kErrorShortWrite;
    context.pagesOffset = pagesOffset;
    VN_TRY(beginObject(context, 3));

    // The whole object in one write: up to 9999 kids of at most 15 bytes.
    uint32_t capacity = uint32_t(count) * 16 + 128;
    char* text = static_cast<char*>(std::malloc(capacity));
    if (!text)
        return kErrorNoMemory;
    int length = std::snprintf(text, capacity, kPagesObjectUpdateStart, count);
    auto addKid = [&](int32_t number) {
        length += std::snprintf(text + length, capacity - uint32_t(length), kKidReference, number);
    };
    uint32_t pages = context.pageList.count;
    for (uint32_t i = 0; i <= pages; ++i) {
        if (int32_t(i) == insertAt)
            addKid(page);
        if (i < pages && int32_t(i) != skip)
            addKid(*static_cast<const int32_t*>(context.pageList.at(i)));
    }
    length += std::snprintf(text + length, capacity - uint32_t(length), "%s", kPagesObjectUpdateEnd);
    int32_t result = writeBytes(context, text, uint32_t(length));
    std::free(text);
    return result;
}

int32_t writeXrefUpdateStart(SaveContext& context, int32_t* xrefOffset)
{
    *xrefOffset = outputPosition(context);
    if (*xrefOffset < 0)
        return kErrorShortWrite;
    VN_TRY(writeFormat(context, kXrefUpdateStart, 2));
    return writeXrefEntry(context, 1);
}

int32_t writeXrefUpdateEntries(SaveContext& context, int32_t first, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        VN_TRY(writeXrefEntry(context, first + i));
    return kSuccess;
}

int32_t writeTrailerUpdate(SaveContext& context, int32_t size, int32_t xrefOffset)
{
    VN_TRY(writeFormat(context, kTrailerUpdateStart, size));
    return writeFormat(context, kTrailerUpdateEnd, context.prevStartxref, xrefOffset);
}

}  // namespace vn
