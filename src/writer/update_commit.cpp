/*
 * Reads and rewrites the sixteen bytes at kPagesOffsetAt that hold four little-endian values.
 * beginUpdate keeps them raw, with the file's length, in an UpdateStart and loads three of them
 * into the context; commitUpdate writes the context's values back with the new length.
 * abandonUpdate undoes an update from the same UpdateStart.
 */
#include "writer/update_commit.h"

#include "platform/named_file.h"
#include "platform/redirected_io.h"
#include "platform/system_services.h"
#include "vnpdf/results.h"
#include "writer/raster_layout.h"

#include <cstring>

namespace vn {

namespace {

static_assert(kPagesOffsetAt + kOwnFileBlockValues == kFileLengthAt + 4, "the block's four values follow each other");

uint32_t valueAt(const uint8_t* bytes)
{
    // Each byte is widened before its shift, since 0x80 or more moved up by 24 would not fit a
    // signed int.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void putValue(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

bool readBlock(int32_t file, uint8_t* block)
{
    return redirectedSeek(file, int32_t(kPagesOffsetAt), kSeekStart) == int32_t(kPagesOffsetAt) &&
           redirectedReadExact(file, block, kOwnFileBlockValues);
}

bool writeBlock(int32_t file, const uint8_t* block)
{
    return redirectedSeek(file, int32_t(kPagesOffsetAt), kSeekStart) == int32_t(kPagesOffsetAt) &&
           redirectedWriteExact(file, block, kOwnFileBlockValues);
}

}  // namespace

int32_t beginUpdate(SaveContext& context, UpdateStart& start)
{
    int32_t length = redirectedSeek(context.file, 0, kSeekEnd);
    // The second seek confirms that the length has not changed and puts the position, which
    // readBlock moved, back at the end.
    if (length < 0 || !readBlock(context.file, start.block) ||
        redirectedSeek(context.file, 0, kSeekEnd) != length)
        return kErrorReadFailed;
    start.length = length;
    context.pagesOffset = int32_t(valueAt(start.block));
    context.lastGroupFirst = int32_t(valueAt(start.block + 4));
    context.xrefSize = int32_t(valueAt(start.block + 8));
    return kSuccess;
}

int32_t commitUpdate(SaveContext& context)
{
    // Measured here, so everything the update adds has to be in the file before the commit.
    int32_t size = redirectedSeek(context.file, 0, kSeekEnd);
    if (size < 0)
        return kErrorShortWrite;
    uint8_t block[kOwnFileBlockValues];
    putValue(block, uint32_t(context.pagesOffset));
    putValue(block + 4, uint32_t(context.lastGroupFirst));
    putValue(block + 8, uint32_t(context.xrefSize));
    putValue(block + 12, uint32_t(size));
    return writeBlock(context.file, block) ? kSuccess : kErrorShortWrite;
}

void abandonUpdate(SaveContext& context, const UpdateStart& start, const char* name)
{
    // A failed reopen after the password check: nothing was written.
    if (start.length < 0 || context.file == -1)
        return;
    uint8_t block[kOwnFileBlockValues];
    // A block that cannot be read counts as changed and is written back as well.
    if (!readBlock(context.file, block) || std::memcmp(block, start.block, sizeof block) != 0)
        writeBlock(context.file, start.block);
    // Asked while the handle is still open; a negative answer fails the test below, and nothing is
    // cut.
    int32_t size = redirectedSeek(context.file, 0, kSeekEnd);
    // The file is closed first, so that the cut goes through a handle of its
    // own with nothing of the update left unwritten in the kernel's.
    redirectedClose(context.file);
    context.file = -1;
    if (size > start.length && name && namesAPath(name))
        sys::truncateFile(name, uint32_t(start.length));
}

}  // namespace vn
