// prepareBitmap, getRows and releaseBitmap: reading a kernel bitmap's rows at
// the depth a saver asks for (1, 2, 4, 8 or 24 bits per pixel).
#include "kernel_bitmap_internal.h"
#include "kernel_counters.h"
#include "vnkernel_host.h"
#include "vnpdf/results.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace vnk {

namespace {

using vn::kErrorInvalidRequest;
using vn::kErrorNoMemory;

// Converts a bitmap's rows to a requested depth through three calls made in order. prepareBitmap
// checks the request, picks a conversion method once and allocates a record, a geometry header and
// a one-row buffer; getRows then converts rows as the record says; releaseBitmap frees all three.
// The pixels are not copied at preparation, so the source bitmap must outlive its record. A list
// of live records behind a mutex lets preparedDepth tell at which depth a bitmap is being read.
constexpr uint32_t kConversionMarker = 0x43504E56;  // "VNPC"

// A 4-bit source asked for at 8 bits keeps its indexes, an 8-bit source asked for at 4 bits goes
// through grey, and a request for 24 bits takes rgb whatever the source.
enum class Method : int32_t {
    indexes,    // palette source at the asked depth or below: indexes kept
    grey,       // luminance to a grey ramp
    rgb,        // 24-bit output, red, green, blue
};

// The record handed out as the opaque conversion record; the colour table
// must stay at byte 8.
struct ConversionRecord {
    uint32_t marker;
    // The entries for the output depth, 2 to 256, and 0 for 24-bit output, which has no table.
    uint32_t colourCount;
    BitmapColour colours[256];
    // Borrowed: releaseBitmap does not free it.
    const Bitmap* source;
    KernelBitmap* prepared;
    uint8_t* rowBuffer;
    Method method;
    int32_t bitsPerPixel;
    int32_t width;
    int32_t height;
    int32_t bytesPerLine;
    bool invert;        // 1-bit output whose source has the lighter colour at index 0
};
// Savers reach the table by adding this offset to the opaque record pointer, so a field added
// before it must fail the build rather than shift the colours they read.
static_assert(offsetof(ConversionRecord, colours) == kConversionColourTableOffset,
              "the colour table starts at byte 8");

// The live preparations, so that a saver given only the source bitmap can
// code the picture at the depth it was prepared for.
std::mutex liveRecordsLock;
// Does not own the records. One source may appear several times, once for each open preparation.
std::vector<const ConversionRecord*> liveRecords;

void addLiveRecord(const ConversionRecord* record)
{
    std::lock_guard<std::mutex> hold(liveRecordsLock);
    liveRecords.push_back(record);
}

void removeLiveRecord(const ConversionRecord* record)
{
    std::lock_guard<std::mutex> hold(liveRecordsLock);
    for (size_t i = liveRecords.size(); i-- > 0;)
        if (liveRecords[i] == record) {
            liveRecords.erase(liveRecords.begin() + long(i));
            break;
        }
}

bool outputDepth(int32_t bitsPerPixel)
{
    return bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8 ||
           bitsPerPixel == 24;
}

uint32_t luminance(BitmapColour colour)
{
    // The weights add up to 1000 and the 500 rounds to nearest, so white stays 255 and pure red
    // gives 76745 / 1000 = 76.
    return (299u * colour.red + 587u * colour.green + 114u * colour.blue + 500u) / 1000u;
}

ConversionRecord* asRecord(uint8_t* bytes)
{
    ConversionRecord* record = reinterpret_cast<ConversionRecord*>(bytes);
    if (!record || record->marker != kConversionMarker)
        return nullptr;
    return record;
}

// Fills in the method, the colour table and the invert flag, which convertRow follows for every
// row, so table and pixels agree.
void chooseMethod(ConversionRecord* record, const Bitmap* source, int32_t bitsPerPixel)
{
    int32_t sourceBits = source->header.bitsPerPixel;
    std::memset(record->colours, 0, sizeof record->colours);
    record->invert = false;
    if (bitsPerPixel == 24) {
        record->method = Method::rgb;
        record->colourCount = 0;
        return;
    }
    int32_t count = 1 << bitsPerPixel;
    if (sourceBits <= bitsPerPixel) {
        record->method = Method::indexes;
        int32_t sourceCount = 1 << sourceBits;
        // Entries past the source's own stay zero: a 4-bit source read at 8 bits fills 16 entries,
        // yet the count is reported as 256.
        std::memcpy(record->colours, source->colours, size_t(sourceCount) * sizeof(BitmapColour));
        // One-bit output has the darker colour at index 0. With white at 0 and black at 1 the two
        // entries are swapped here, and convertRow flips the bits to match; equal luminances
        // change nothing.
        if (bitsPerPixel == 1 && luminance(source->colours[0]) > luminance(source->colours[1])) {
            record->invert = true;
            record->colours[0] = source->colours[1];
            record->colours[1] = source->colours[0];
        }
        record->colourCount = uint32_t(count);
        return;
    }
    record->method = Method::grey;
    for (int32_t i = 0; i < count; ++i) {
        // Spreads the levels evenly from black to white: 2 bits give 0, 85, 170 and 255.
        uint8_t level = uint8_t(i * 255 / (count - 1));
        record->colours[i] = BitmapColour{level, level, level, 0};
    }
    record->colourCount = uint32_t(count);
}

// Packs value as pixel x of a row of bits per pixel (1, 2, 4 or 8); the row
// starts zero-filled.
void putIndex(uint8_t* row, int32_t x, int32_t bits, uint32_t value)
{
    if (bits == 8) {
        row[x] = uint8_t(value);
        return;
    }
    uint32_t bit = uint32_t(x) * uint32_t(bits);
    // The leftmost pixel takes the highest bits. Pixel 5 at 2 bits starts at bit 10, so it lands
    // in byte 1 shifted left by 8 - 2 - 2 = 4.
    uint32_t shift = 8 - uint32_t(bits) - bit % 8;
    row[bit / 8] = uint8_t(row[bit / 8] | (value << shift));
}

void convertRow(const ConversionRecord* record, int32_t storedRow, uint8_t* out)
{
    const Bitmap* source = record->source;
    const uint8_t* in = bitmapRow(source, storedRow);
    // putIndex only ORs bits in, so values left from the previous row would mix with the new ones;
    // this also keeps the padding zero.
    std::memset(out, 0, size_t(record->bytesPerLine));
    int32_t width = record->width;
    int32_t bits = record->bitsPerPixel;
    switch (record->method) {
    case Method::indexes:
        if (source->header.bitsPerPixel == bits) {
            size_t used = (size_t(width) * size_t(bits) + 7) / 8;
            std::memcpy(out, in, used);
            if (record->invert) {
                for (size_t i = 0; i < used; ++i)
                    out[i] = uint8_t(~out[i]);
                // Flipping also set the unused bits after the last pixel. For a width of 10 the
                // mask keeps the top 2 bits of the second byte and clears the other 6.
                if (width % 8)
                    out[used - 1] = uint8_t(out[used - 1] & (0xFF << (8 - width % 8)));
            }
        } else {
            for (int32_t x = 0; x < width; ++x)
                putIndex(out, x, bits, pixelValue(source, x, storedRow));
        }
        break;
    case Method::grey: {
        uint32_t top = (1u << bits) - 1;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t level = luminance(pixelColour(source, x, storedRow));
            // Rounds to the nearest ramp level: at 4 bits a luminance of 128 gives (128 x 15 +
            // 127) / 255 = 8, whose ramp entry is 136.
            putIndex(out, x, bits, (level * top + 127) / 255);
        }
        break;
    }
    case Method::rgb:
        if (source->header.bitsPerPixel == 24) {
            // Stored blue, green, red: swap each pixel's outer bytes.
            for (int32_t x = 0; x < width; ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
            break;
        }
        for (int32_t x = 0; x < width; ++x) {
            BitmapColour colour = pixelColour(source, x, storedRow);
            out[3 * x] = colour.red;
            out[3 * x + 1] = colour.green;
            out[3 * x + 2] = colour.blue;
        }
        break;
    }
}

}  // namespace

// Once the three output pointers are known to be there they are cleared, so after a later failure
// a null record tells the caller there is nothing to release.
int32_t VN_STDCALL prepareBitmap(KernelBitmap* kernelSource, KernelBitmap** prepared, int32_t bitsPerPixel,
                                 uint32_t* /*flags*/, uint8_t** rowBuffer, int32_t /*one*/, uint32_t /*passA*/,
                                 uint32_t /*passB*/, uint8_t** conversionRecord)
{
    ++counters::prepareCalls;
    if (!prepared || !rowBuffer || !conversionRecord)
        return kErrorInvalidRequest;
    *prepared = nullptr;
    *rowBuffer = nullptr;
    *conversionRecord = nullptr;
    const Bitmap* source = asBitmap(kernelSource);
    if (!source || !outputDepth(bitsPerPixel))
        return kErrorInvalidRequest;
    int32_t bytesPerLine = bytesPerLineFor(source->header.width, bitsPerPixel);
    if (bytesPerLine < 1)
        return kErrorInvalidRequest;

    ConversionRecord* record = static_cast<ConversionRecord*>(std::calloc(1, sizeof(ConversionRecord)));
    KernelBitmap* geometry = static_cast<KernelBitmap*>(std::calloc(1, sizeof(KernelBitmap)));
    uint8_t* buffer = static_cast<uint8_t*>(std::calloc(1, size_t(bytesPerLine)));
    // Any of the three may have failed; free accepts null, so one path releases whatever was
    // obtained.
    if (!record || !geometry || !buffer) {
        std::free(record);
        std::free(geometry);
        std::free(buffer);
        return kErrorNoMemory;
    }
    geometry->width = source->header.width;
    geometry->height = source->header.height;
    geometry->bitsPerPixel = bitsPerPixel;
    geometry->bytesPerLine = bytesPerLine;
    // Rows keep the source's stored order, so a caller that wants them from the top must translate
    // its row numbers first.
    geometry->rowOrder = source->header.rowOrder;
    geometry->xResolution = source->header.xResolution;
    geometry->yResolution = source->header.yResolution;

    record->marker = kConversionMarker;
    record->source = source;
    record->prepared = geometry;
    record->rowBuffer = buffer;
    record->bitsPerPixel = bitsPerPixel;
    record->width = geometry->width;
    record->height = geometry->height;
    record->bytesPerLine = bytesPerLine;
    chooseMethod(record, source, bitsPerPixel);

    *prepared = geometry;
    *rowBuffer = buffer;
    *conversionRecord = reinterpret_cast<uint8_t*>(record);
    addLiveRecord(record);
    ++counters::preparedBitmaps;
    ++counters::livePreparations;
    return 1;
}

// Row numbers count stored rows. The caller's buffer must hold rowCount lines of bytesPerLine
// bytes; the buffer from prepareBitmap holds one. Success is 1, not the number of rows.
int32_t VN_STDCALL getRows(KernelBitmap* source, KernelBitmap* prepared, uint8_t* rowBuffer, int32_t rowIndex,
                           int32_t rowCount, uint32_t /*flags*/, uint32_t /*passA*/, uint32_t /*passB*/,
                           uint8_t* conversionRecord)
{
    const ConversionRecord* record = asRecord(conversionRecord);
    if (!record || !rowBuffer || asBitmap(source) != record->source)
        return kErrorInvalidRequest;
    if (prepared && prepared != record->prepared)
        return kErrorInvalidRequest;
    // Subtracting avoids overflow in rowIndex + rowCount. With 100 rows and a count of 10, the
    // last index accepted is 90.
    if (rowCount < 1 || rowIndex < 0 || rowIndex > record->height - rowCount)
        return kErrorInvalidRequest;
    // The source may have been reordered in place since it was prepared; its
    // size cannot change.
    if (record->source->header.height != record->height || record->source->header.width != record->width)
        return kErrorInvalidRequest;
    for (int32_t i = 0; i < rowCount; ++i)
        convertRow(record, rowIndex + i, rowBuffer + size_t(i) * size_t(record->bytesPerLine));
    return 1;
}

// Frees what the record holds, not what the caller's pointers name, and then nulls those pointers.
// Calling again with the nulled record pointer gives kErrorInvalidRequest.
int32_t VN_STDCALL releaseBitmap(KernelBitmap* /*source*/, KernelBitmap** prepared, uint32_t* /*flags*/,
                                 uint8_t** rowBuffer, uint8_t** conversionRecord)
{
    ConversionRecord* record = conversionRecord ? asRecord(*conversionRecord) : nullptr;
    if (!record)
        return kErrorInvalidRequest;
    // Must come before the frees, since preparedDepth reads each listed record under the lock.
    removeLiveRecord(record);
    std::free(record->prepared);
    std::free(record->rowBuffer);
    record->marker = 0;
    std::free(record);
    *conversionRecord = nullptr;
    if (prepared)
        *prepared = nullptr;
    if (rowBuffer)
        *rowBuffer = nullptr;
    ++counters::releasedBitmaps;
    --counters::livePreparations;
    return 1;
}

// The newest open preparation of the bitmap wins, and 0 means there is none. A saver must ask
// before it prepares the bitmap itself, or it gets its own depth back.
int32_t preparedDepth(const KernelBitmap* source)
{
    const Bitmap* bitmap = asBitmap(source);
    std::lock_guard<std::mutex> hold(liveRecordsLock);
    for (size_t i = liveRecords.size(); i-- > 0;)
        if (liveRecords[i]->source == bitmap)
            return liveRecords[i]->bitsPerPixel;
    return 0;
}

}  // namespace vnk
