// saveToFile and saveToMemory: the kernel's own savers of coded image data,
// on the same coders as the codec libraries. Both read the bitmap through
// prepareBitmap and getRows, so the indexes they code are those the filter
// reads for the same depth.
#include "coders/coders.h"
#include "kernel_bitmap_internal.h"
#include "kernel_coders.h"
#include "vnkernel_host.h"
#include "vnpdf/codecs.h"
#include "vnpdf/results.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#ifdef _WIN32
#include <windows.h>
// Files are always binary; handles are not inherited, as O_CLOEXEC asks.
#define O_CLOEXEC (O_BINARY | O_NOINHERIT)
#endif

namespace vnk {

namespace {

using vn::kErrorCreateFailed;
using vn::kErrorInvalidRequest;
using vn::kErrorShortWrite;

// One preparation of the bitmap at a depth, released with the scope.
struct PreparedRows {
    PreparedRows(KernelBitmap* source, int32_t bitsPerPixel) : source(source)
    {
        result = prepareBitmap(source, &prepared, bitsPerPixel, &flags, &rowBuffer, 1, 0, 0, &record);
    }
    ~PreparedRows()
    {
        if (record)
            releaseBitmap(source, &prepared, &flags, &rowBuffer, &record);
    }
    PreparedRows(const PreparedRows&) = delete;
    PreparedRows& operator=(const PreparedRows&) = delete;

    KernelBitmap* source;
    KernelBitmap* prepared = nullptr;
    uint8_t* rowBuffer = nullptr;
    uint8_t* record = nullptr;
    uint32_t flags = 0;
    int32_t result;
    bool greyLevels = false;    // 8-bit indexes become the luminance of their colours
    uint8_t levels[256];
};

int32_t readRow(void* data, int32_t y, uint8_t* row)
{
    PreparedRows& rows = *static_cast<PreparedRows*>(data);
    int32_t got = getRows(rows.source, rows.prepared, rows.rowBuffer, storedRowFromTop(rows.source, y), 1, 0, 0, 0,
                          rows.record);
    if (got < 1)
        return got;
    size_t bytes = (size_t(rows.prepared->width) * size_t(rows.prepared->bitsPerPixel) + 7) / 8;
    if (rows.greyLevels)
        for (size_t i = 0; i < bytes; ++i)
            row[i] = rows.levels[rows.rowBuffer[i]];
    else
        std::memcpy(row, rows.rowBuffer, bytes);
    return 1;
}

vncodec::Picture pictureOf(PreparedRows& rows)
{
    return {rows.prepared->width, rows.prepared->height, rows.prepared->bitsPerPixel, readRow, &rows};
}

bool greyPalette(const Bitmap* bitmap)
{
    for (int32_t i = 0; i < bitmap->colourCount; ++i) {
        const BitmapColour& c = bitmap->colours[i];
        if (c.red != c.green || c.green != c.blue)
            return false;
    }
    return true;
}

// The JPEG depth: that of the save that prepared the bitmap, else grey for
// grey palettes and colour for everything else.
int32_t jpegDepth(const Bitmap* bitmap)
{
    int32_t depth = preparedDepth(&bitmap->header);
    if (depth == 8 || depth == 24)
        return depth;
    return bitmap->header.bitsPerPixel <= 8 && greyPalette(bitmap) ? 8 : 24;
}

int32_t writeFile(const char* name, const vncodec::ByteBuffer& coded)
{
    int file = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return kErrorCreateFailed;
    size_t done = 0;
    while (done < coded.size) {
        ssize_t n = write(file, coded.bytes + done, coded.size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    bool closed = close(file) == 0;
    return done == coded.size && closed ? 1 : kErrorShortWrite;
}

}  // namespace

int32_t VN_STDCALL saveToFile(const char* fileName, KernelBitmap* kernelBitmap, int32_t formatNumber, int32_t,
                              int32_t quality, int32_t isFax, int32_t, int32_t, int32_t)
{
    const Bitmap* bitmap = asBitmap(kernelBitmap);
    if (!fileName || !*fileName || !bitmap)
        return kErrorInvalidRequest;
    const KernelCoders* coders = kernelCoders();
    if (!coders)
        return vn::kErrorCodecMissing;
    vncodec::ByteBuffer coded;
    int32_t result;
    if (isFax) {
        int32_t kind = codedFaxKind(formatNumber);
        if (kind < 0)
            return kErrorInvalidRequest;
        PreparedRows rows(kernelBitmap, 1);
        if (rows.result < 1)
            return rows.result;
        result = coders->encodeFax(vncodec::FaxKind(kind), pictureOf(rows), coded);
    } else {
        int32_t subsampling = codedJpegSubsampling(formatNumber);
        if (subsampling < 0)
            return kErrorInvalidRequest;
        PreparedRows rows(kernelBitmap, jpegDepth(bitmap));
        if (rows.result < 1)
            return rows.result;
        rows.greyLevels = rows.prepared->bitsPerPixel == 8 &&
                          colourTableGreyLevels(rows.record + kConversionColourTableOffset, rows.levels);
        result = coders->encodeJpeg(pictureOf(rows), subsampling, quality, coded);
    }
    return result == 1 ? writeFile(fileName, coded) : result;
}

int32_t VN_STDCALL saveToMemory(void** memoryHandle, KernelBitmap* kernelBitmap, int32_t formatNumber,
                                int32_t bitsPerPixel, int32_t, uint32_t* size, int32_t)
{
    if (!memoryHandle || !size || !asBitmap(kernelBitmap) || formatNumber != kCodedLzw)
        return kErrorInvalidRequest;
    *memoryHandle = nullptr;
    *size = 0;
    const KernelCoders* coders = kernelCoders();
    if (!coders)
        return vn::kErrorCodecMissing;
    PreparedRows rows(kernelBitmap, bitsPerPixel);
    if (rows.result < 1)
        return rows.result;
    vncodec::ByteBuffer coded;
    int32_t result = coders->encodeLzw(pictureOf(rows), coded);
    if (result != 1)
        return result;
    if (coded.size > 0xFFFFFFFFu)
        return -1;
#ifdef _WIN32
    // Movable global memory: the filter locks and frees it through its handle.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, coded.size ? coded.size : 1);
    void* bytes = block ? GlobalLock(block) : nullptr;
    if (!bytes) {
        if (block)
            GlobalFree(block);
        return -1;
    }
    std::memcpy(bytes, coded.bytes, coded.size);
    GlobalUnlock(block);
#else
    // Movable global memory here is a block of the C heap.
    void* block = std::malloc(coded.size ? coded.size : 1);
    if (!block)
        return -1;
    std::memcpy(block, coded.bytes, coded.size);
#endif
    *memoryHandle = block;
    *size = uint32_t(coded.size);
    return 1;
}

}  // namespace vnk
