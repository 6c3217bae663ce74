/*
 * Turns predicted rows back into plain bytes. refill takes one row's raw bytes from the staging
 * buffer, which stage tops up from the owning decoder, copies them behind the zero lead of row,
 * and undoes the PNG filter or TIFF difference in place. The two row buffers swap roles with each
 * row, so the restored row becomes the one above. reset clears both rows and drops the staged
 * bytes, so nothing carries over into a new pass.
 */
#include "pdf/stream/row_predictor.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "pdf/stream/flate_decoder.h"
#include "platform/heap.h"

namespace vn {

namespace {

constexpr int32_t kStagedBytes = 4096;

bool validBits(int32_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// Picks the neighbour closest to left + above - upperLeft, ties going to left, then to above. For
// 10, 20 and 15 the estimate is 15 and the distances are 5, 5 and 0, so upperLeft is the answer.
int32_t paeth(int32_t left, int32_t above, int32_t upperLeft)
{
    int32_t estimate = left + above - upperLeft;
    int32_t toLeft = std::abs(estimate - left);
    int32_t toAbove = std::abs(estimate - above);
    int32_t toUpperLeft = std::abs(estimate - upperLeft);
    if (toLeft <= toAbove && toLeft <= toUpperLeft)
        return left;
    return toAbove <= toUpperLeft ? above : upperLeft;
}

}  // namespace

RowPredictor* RowPredictor::create(InflateDecodingStream* owner, const PredictorParameters& parameters)
{
    if (parameters.columns < 1 || parameters.colors < 1 || !validBits(parameters.bitsPerComponent))
        return nullptr;
    int64_t bitsPerPixel = int64_t(parameters.colors) * parameters.bitsPerComponent;
    // Both sizes round up to whole bytes: 5 columns of 3 colours at 4 bits are 60 bits, so 8 data
    // bytes, and a 12-bit pixel counts as 2, which makes bytesPerRow 10.
    int64_t dataBytes = (int64_t(parameters.columns) * bitsPerPixel + 7) / 8;
    int64_t pixelBytes = (bitsPerPixel + 7) / 8;
    if (dataBytes + pixelBytes > kMaxPredictorRowBytes)
        return nullptr;

    RowPredictor* predictor = new (std::nothrow) RowPredictor();
    if (!predictor) {
        sys::noteOutOfMemory();
        return nullptr;
    }
    predictor->owner = owner;
    predictor->predictor = parameters.predictor;
    predictor->columns = parameters.columns;
    predictor->colors = parameters.colors;
    predictor->bitsPerComponent = parameters.bitsPerComponent;
    predictor->valuesPerRow = parameters.columns * parameters.colors;
    predictor->bytesPerPixel = int32_t(pixelBytes);
    predictor->bytesPerRow = int32_t(dataBytes + pixelBytes);
    predictor->row = static_cast<uint8_t*>(sys::heapCalloc(size_t(predictor->bytesPerRow), 1));
    predictor->previousRow = static_cast<uint8_t*>(sys::heapCalloc(size_t(predictor->bytesPerRow), 1));
    // A tag and a row, or more rows at once while they are short.
    int32_t rawRow = int32_t(dataBytes) + 1;
    predictor->stagedCapacity = rawRow > kStagedBytes ? rawRow : kStagedBytes;
    predictor->staged = static_cast<uint8_t*>(sys::heapAlloc(size_t(predictor->stagedCapacity)));
    // destroy copes with a half-built predictor, since std::free ignores a null buffer.
    if (!predictor->row || !predictor->previousRow || !predictor->staged) {
        destroy(predictor);
        return nullptr;
    }
    predictor->reset();
    return predictor;
}

void RowPredictor::destroy(RowPredictor* predictor)
{
    if (!predictor)
        return;
    std::free(predictor->row);
    std::free(predictor->previousRow);
    std::free(predictor->staged);
    delete predictor;
}

void RowPredictor::reset()
{
    std::memset(row, 0, size_t(bytesPerRow));
    std::memset(previousRow, 0, size_t(bytesPerRow));
    ended = 0;
    stagedStart = 0;
    stagedEnd = 0;
}

bool RowPredictor::stage(int32_t count)
{
    if (stagedEnd - stagedStart >= count)
        return true;
    // The unread tail moves to the front so that the free space is one piece. stagedCapacity is at
    // least a tag and a row, so the count refill asks for fits.
    std::memmove(staged, staged + stagedStart, size_t(stagedEnd - stagedStart));
    stagedEnd -= stagedStart;
    stagedStart = 0;
    stagedEnd += owner->readRawBytes(staged + stagedEnd, stagedCapacity - stagedEnd);
    return stagedEnd >= count;
}

bool RowPredictor::refill()
{
    if (ended)
        return false;
    // A row cut short by the end of the data (its tag included) ends it.
    const int32_t tagBytes = predictor >= 10 ? 1 : 0;
    const int32_t dataBytes = bytesPerRow - bytesPerPixel;
    if (!stage(tagBytes + dataBytes)) {
        ended = 1;
        return false;
    }
    int32_t algorithm = predictor;
    // The row's own tag replaces the declared predictor: under predictor 15, a tag of 2 gives 12
    // and the row is undone from the one above. A tag above 4 matches no case in undoPng and
    // leaves the row as read.
    if (tagBytes)
        algorithm = staged[stagedStart] + 10;
    // The swap must come before the copy, which overwrites the older row and leaves the last
    // restored one as previousRow. Copying from bytesPerPixel on keeps the zero lead intact in
    // both buffers.
    uint8_t* swap = previousRow;
    previousRow = row;
    row = swap;
    std::memcpy(row + bytesPerPixel, staged + stagedStart + tagBytes, size_t(dataBytes));
    stagedStart += tagBytes + dataBytes;
    if (predictor >= 10)
        undoPng(algorithm);
    else if (predictor == 2)
        undoTiff();
    return true;
}

// Runs from low to high index because r[i - bpp] must already be restored when it is added. Sums
// wrap at a byte: 250 plus 10 gives 4.
void RowPredictor::undoPng(int32_t algorithm)
{
    const int32_t bpp = bytesPerPixel;
    uint8_t* r = row;
    const uint8_t* up = previousRow;
    switch (algorithm) {
    case 11:
        for (int32_t i = bpp; i < bytesPerRow; ++i)
            r[i] = uint8_t(r[i] + r[i - bpp]);
        break;
    case 12:
        for (int32_t i = bpp; i < bytesPerRow; ++i)
            r[i] = uint8_t(r[i] + up[i]);
        break;
    case 13:
        // The sum is formed as an int, so its carry survives the halving: 200 and 101 give 150.
        for (int32_t i = bpp; i < bytesPerRow; ++i)
            r[i] = uint8_t(r[i] + ((r[i - bpp] + up[i]) >> 1));
        break;
    case 14:
        for (int32_t i = bpp; i < bytesPerRow; ++i)
            r[i] = uint8_t(r[i] + paeth(r[i - bpp], up[i], up[i - bpp]));
        break;
    default:
        break;
    }
}

void RowPredictor::undoTiff()
{
    // Past the zero lead, the first pixel is stored as it is, so the loops below start one pixel
    // in.
    uint8_t* data = row + bytesPerPixel;
    const int32_t dataBytes = bytesPerRow - bytesPerPixel;
    if (bitsPerComponent == 8) {
        for (int32_t i = colors; i < dataBytes; ++i)
            data[i] = uint8_t(data[i] + data[i - colors]);
        return;
    }
    if (bitsPerComponent == 16) {
        for (int32_t i = 2 * colors; i + 1 < dataBytes; i += 2) {
            // Samples lie high byte first and are added whole so that a carry crosses the bytes:
            // 0x00FF plus 0x0001 gives 0x0100.
            uint32_t left = uint32_t(data[i - 2 * colors] << 8 | data[i - 2 * colors + 1]);
            uint32_t value = (uint32_t(data[i] << 8 | data[i + 1]) + left) & 0xFFFF;
            data[i] = uint8_t(value >> 8);
            data[i + 1] = uint8_t(value);
        }
        return;
    }
    // 1, 2 or 4 bits: each value plus the same component's value one pixel
    // to the left (already restored), modulo its range, packed from the
    // high bits down.
    const int32_t bits = bitsPerComponent;
    const uint32_t mask = (1u << bits) - 1;
    for (int32_t v = colors; v < valuesPerRow; ++v) {
        // With one colour at 4 bits, v = 1 gives bit 4 and shift 0, the low half of the first
        // byte, while its left value sits in the high half. A byte 0x35 thus becomes 0x38, the
        // high half untouched.
        int32_t bit = v * bits;
        int32_t leftBit = (v - colors) * bits;
        int32_t shift = 8 - bits - (bit & 7);
        uint32_t left = (uint32_t(data[leftBit >> 3]) >> (8 - bits - (leftBit & 7))) & mask;
        uint8_t& byte = data[bit >> 3];
        uint32_t value = ((uint32_t(byte) >> shift) + left) & mask;
        byte = uint8_t((byte & ~(mask << shift)) | (value << shift));
    }
}

}  // namespace vn
