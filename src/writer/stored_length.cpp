#include "writer/stored_length.h"

#include "vnpdf/results.h"

namespace vn {

namespace {

// The largest offset and length an own file holds.
constexpr uint64_t kMaxFileBytes = 0x7FFFFFFF;
// More than everything a page group and its update write besides the image
// data: the other six objects, a new page tree of up to 9,999 kids, object 1,
// the cross-reference section and the trailer.
constexpr uint64_t kPageWithoutImageBound = uint64_t(1) << 20;

// ASCII85 line feeds: one after every 73 characters, one before the end mark.
constexpr uint64_t kAscii85LineLength = 73;
constexpr uint64_t kAscii85EndBytes = 4;   // a line feed, "~>" and a line feed

}  // namespace

uint64_t rawRowBytes(const SaveContext& context)
{
    int32_t width = context.preparedBitmap->width;
    if (width <= 0)
        return 0;
    return (uint64_t(width) * context.request->bitsPerPixel + 7) / 8;
}

uint64_t wrappedLengthBound(int32_t wrap, uint64_t count, uint64_t rowBytes)
{
    if (wrap == kWrapAsciiHex)
        return 2 * count + (rowBytes ? count / rowBytes : 0);
    if (wrap == kWrapAscii85) {
        uint64_t characters = (count + 3) / 4 * 5;
        return characters + characters / kAscii85LineLength + 1 + kAscii85EndBytes;
    }
    return count;
}

int32_t checkRawPictureFits(const SaveContext& context, uint64_t existingBytes)
{
    if (context.coding != kCodingRaw)
        return kSuccess;
    int32_t height = context.request->bitmap->height;
    if (context.preparedBitmap->width < 0 || height < 0)
        return kErrorInvalidRequest;
    uint64_t rowBytes = rawRowBytes(context);
    if (rowBytes > kMaxFileBytes)
        return kErrorInvalidRequest;
    // Both factors are below 2^31, so no total below wraps 64 bits.
    uint64_t stored = wrappedLengthBound(context.wrap, rowBytes * uint64_t(height), rowBytes);
    if (existingBytes > kMaxFileBytes - kPageWithoutImageBound)
        return kErrorInvalidRequest;
    return stored <= kMaxFileBytes - kPageWithoutImageBound - existingBytes ? kSuccess : kErrorInvalidRequest;
}

int32_t checkCodedDataFits(const SaveContext& context, int64_t position, uint64_t count)
{
    // What follows the image data is less than a page without its image.
    if (position < 0 || uint64_t(position) > kMaxFileBytes - kPageWithoutImageBound)
        return kErrorInvalidRequest;
    uint64_t stored = wrappedLengthBound(context.wrap, count, 0);
    return stored <= kMaxFileBytes - kPageWithoutImageBound - uint64_t(position) ? kSuccess : kErrorInvalidRequest;
}

}  // namespace vn
