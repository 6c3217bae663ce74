#include "interp/display_device.h"

#include "interp/interpreter_binding.h"
#include "interp/interpreter_results.h"
#include "interp/palette_reduction.h"
#include "platform/heap.h"
#include "platform/spin_lock.h"
#include "platform/system_services.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/palette.h"
#include "vnpdf/results.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vn {

namespace {

SpinLock deviceListLock;
DeviceRecord* deviceList = nullptr;
int32_t deviceCount = 0;

// The record of (handle, device), or null. Called under the list lock.
DeviceRecord* lookupDevice(void* handle, void* device)
{
    for (DeviceRecord* record = deviceList; record; record = record->next)
        if (record->callerHandle == handle && record->device == device)
            return record;
    return nullptr;
}

DeviceRecord* findDevice(void* handle, void* device)
{
    SpinGuard guard(deviceListLock);
    return lookupDevice(handle, device);
}

// Bit count and palette entries of a format word; false for a depth the
// device does not take.
bool formatBits(uint32_t format, uint16_t* bitCount, uint32_t* colours)
{
    uint32_t depth = format & kDisplayDepthMask;
    *colours = 0;
    switch (format & kDisplayColoursMask) {
    case kDisplayColoursNative:
        switch (depth) {
        case kDisplayDepth1: *bitCount = 1; *colours = 2; return true;
        case kDisplayDepth4: *bitCount = 4; *colours = 16; return true;
        case kDisplayDepth8: *bitCount = 8; *colours = 96; return true;
        case kDisplayDepth16: *bitCount = (format & kDisplayLittleEndian) ? 16 : 24; return true;
        default: return false;
        }
    case kDisplayColoursGrey:
        switch (depth) {
        case kDisplayDepth1: *bitCount = 1; *colours = 2; return true;
        case kDisplayDepth4: *bitCount = 4; *colours = 16; return true;
        case kDisplayDepth8: *bitCount = 8; *colours = 256; return true;
        default: return false;
        }
    case kDisplayColoursRgb:
        if (depth != kDisplayDepth8)
            return false;
        *bitCount = ((format & kDisplayAlphaMask) == kDisplayUnusedLast && (format & kDisplayLittleEndian)) ? 32 : 24;
        return true;
    case kDisplayColoursCmyk:
        *bitCount = 24;
        return true;
    default:
        return false;
    }
}

void makePalette(DeviceRecord* record, uint32_t format)
{
    uint32_t count = record->header.coloursUsed;
    auto* palette = static_cast<LogicalPalette*>(sys::heapCalloc(1, logicalPaletteSize(count)));
    if (!palette)
        return;
    palette->version = kLogicalPaletteVersion;
    palette->entryCount = uint16_t(count);
    PaletteEntry* entries = paletteEntries(palette);
    for (uint32_t i = 0; i < count; ++i)
        displayPaletteEntry(format, i, &entries[i].red, &entries[i].green, &entries[i].blue);
    record->palette = sys::createPalette(palette);
    std::free(palette);
}

void sizeDevice(DeviceRecord* record, int32_t width, int32_t height, int32_t raster, uint32_t format, uint8_t* image)
{
    record->raster = raster;
    record->image = image;
    record->format = format;
    BitmapInfoHeader& header = record->header;
    header.size = sizeof(BitmapInfoHeader);
    header.width = width;
    header.height = height;
    header.planes = 1;
    uint16_t bitCount;
    uint32_t colours;
    record->paletteFormat = 0;
    if (!formatBits(format, &bitCount, &colours)) {
        // Rows of the earlier size must not be read from this image.
        record->rowBytes = 0;
        return;
    }
    // The kernel is told the palette format the job asked for; the 24-bit
    // rows the interpreter renders are reduced to it as they are delivered.
    const InterpreterBlock* block = existingThreadInterpreterBlock();
    uint32_t paletteFormat = block ? block->paletteFormat : 0;
    uint16_t paletteBits;
    uint32_t paletteColours;
    if (paletteFormat && bitCount == 24 && (format & kDisplayColoursMask) == kDisplayColoursRgb &&
        int64_t(raster) >= int64_t(width) * 3 && formatBits(paletteFormat, &paletteBits, &paletteColours)) {
        record->paletteFormat = paletteFormat;
        bitCount = paletteBits;
        colours = paletteColours;
    }
    header.bitCount = bitCount;
    header.coloursUsed = header.coloursImportant = colours;
    header.compression = 0;
    header.imageSize = 0;
    header.xPelsPerMeter = header.yPelsPerMeter = 0;
    int64_t bytes = width > 0 ? (int64_t(bitCount) * width + 31) / 8 : 0;
    record->rowBytes = bytes > INT32_MAX ? 0 : int32_t(bytes & ~int64_t(3));
    if (record->palette) {
        sys::deletePalette(record->palette);
        record->palette = nullptr;
    }
    if (colours > 0)
        makePalette(record, record->paletteFormat ? record->paletteFormat : format);
}

// The page callbacks' rule: a delivery that neither succeeded nor stopped at
// the kernel's request makes the render fail.
void deliverAndJudge(InterpreterBlock* block, DeviceRecord* record)
{
    int32_t status = deliverPage(block, record);
    if (status != kSuccess && status != kInterpreterQuit && status != kErrorDeliveryStopped &&
        status != kInterpreterIoError)
        block->status = kErrorPdfOpen;
}

// The calling thread's block while one of its renders may deliver.
InterpreterBlock* deliveringBlock()
{
    InterpreterBlock* block = existingThreadInterpreterBlock();
    return block && block->deliveryArmed && block->request ? block : nullptr;
}

int32_t displayOpen(void* handle, void* device)
{
    auto* record = static_cast<DeviceRecord*>(sys::heapCalloc(1, sizeof(DeviceRecord)));
    if (!record)
        return kInterpreterSuccess;
    record->callerHandle = handle;
    record->device = device;
    SpinGuard guard(deviceListLock);
    record->next = deviceList;
    deviceList = record;
    ++deviceCount;
    return kInterpreterSuccess;
}

int32_t displayClose(void* handle, void* device)
{
    DeviceRecord* record = nullptr;
    {
        SpinGuard guard(deviceListLock);
        for (DeviceRecord** link = &deviceList; *link; link = &(*link)->next) {
            if ((*link)->callerHandle == handle && (*link)->device == device) {
                record = *link;
                *link = record->next;
                --deviceCount;
                break;
            }
        }
    }
    if (!record)
        return kInterpreterSuccess;
    if (record->palette)
        sys::deletePalette(record->palette);
    std::free(record);
    return kInterpreterSuccess;
}

int32_t displaySize(void* handle, void* device, int32_t width, int32_t height, int32_t raster, uint32_t format,
                    uint8_t* image)
{
    if (DeviceRecord* record = findDevice(handle, device))
        sizeDevice(record, width, height, raster, format, image);
    return kInterpreterSuccess;
}

int32_t displayPage(void* handle, void* device, int32_t, int32_t)
{
    DeviceRecord* record = findDevice(handle, device);
    InterpreterBlock* block = deliveringBlock();
    if (!record || !block || block->delivered)
        return kInterpreterSuccess;
    deliverAndJudge(block, record);
    block->delivered = 1;
    ++block->pagesDelivered;
    return kInterpreterSuccess;
}

int32_t displayPreclose(void* handle, void* device)
{
    DeviceRecord* record = findDevice(handle, device);
    InterpreterBlock* block = deliveringBlock();
    if (!record || !block)
        return kInterpreterSuccess;
    if (!block->delivered)
        deliverAndJudge(block, record);
    block->delivered = 0;
    return kInterpreterSuccess;
}

int32_t displayPresize(void*, void*, int32_t, int32_t, int32_t, uint32_t) { return kInterpreterSuccess; }
int32_t displaySync(void*, void*) { return kInterpreterSuccess; }
int32_t displayUpdate(void*, void*, int32_t, int32_t, int32_t, int32_t) { return kInterpreterSuccess; }

DisplayCallbacks callbackTable = {
    sizeof(DisplayCallbacks), 1, 0, displayOpen, displayPreclose, displayClose, displayPresize,
    displaySize, displaySync, displayPage, displayUpdate, nullptr, nullptr,
};

// The kernel keeps whole rows of bytesPerLine bytes: the unused bits of the
// last pixel byte and the padding after it go to the kernel as zero, never
// as whatever the interpreter's memory held there, so that two loads of one
// page give equal bitmaps.
void clearRowEnd(uint8_t* row, size_t size, int32_t bitCount, int32_t width)
{
    int64_t bits = int64_t(bitCount) * std::max(width, 0);
    if (bits / 8 >= int64_t(size))
        return;
    size_t whole = size_t(bits / 8);
    if (uint32_t used = uint32_t(bits % 8)) {
        row[whole] = uint8_t(row[whole] & (0xFF << (8 - used)));
        ++whole;
    }
    std::memset(row + whole, 0, size - whole);
}

// Copies count bits of source from bit start on to the front of target;
// source holds at least one byte past the last bit read.
void copyBits(uint8_t* target, const uint8_t* source, int64_t start, int64_t count)
{
    const uint8_t* from = source + start / 8;
    const int32_t shift = int32_t(start % 8);
    const size_t bytes = size_t((count + 7) / 8);
    if (shift == 0) {
        std::memcpy(target, from, bytes);
        return;
    }
    for (size_t i = 0; i < bytes; ++i)
        target[i] = uint8_t(from[i] << shift | from[i + 1] >> (8 - shift));
}

// Owns the buffers of one delivery.
struct DeliveryBuffers {
    uint8_t* row = nullptr;
    uint8_t* crop = nullptr;
    PaletteReduction reduction{};
    ~DeliveryBuffers()
    {
        std::free(row);
        std::free(crop);
        endPaletteReduction(&reduction);
    }
};

}  // namespace

DisplayCallbacks* displayCallbackTable() { return &callbackTable; }

int32_t displayDeviceCount()
{
    SpinGuard guard(deviceListLock);
    return deviceCount;
}

void displayPaletteEntry(uint32_t format, uint32_t index, uint8_t* red, uint8_t* green, uint8_t* blue)
{
    uint32_t depth = format & kDisplayDepthMask;
    uint8_t r = 0, g = 0, b = 0;
    if ((format & kDisplayColoursMask) == kDisplayColoursGrey) {
        uint32_t level = depth == kDisplayDepth1 ? index * 255 : depth == kDisplayDepth4 ? index * 17 : index;
        r = g = b = uint8_t(level);
    } else if (depth == kDisplayDepth1) {
        r = g = b = index == 0 ? 255 : 0;
    } else if (depth == kDisplayDepth4) {
        if (index == 7) {
            r = g = b = 170;
        } else if (index == 8) {
            r = g = b = 85;
        } else {
            uint8_t level = (index & 8) ? 255 : 128;
            r = (index & 4) ? level : 0;
            g = (index & 2) ? level : 0;
            b = (index & 1) ? level : 0;
        }
    } else if (index < 64) {
        r = uint8_t(((index >> 4) & 3) * 85);
        g = uint8_t(((index >> 2) & 3) * 85);
        b = uint8_t((index & 3) * 85);
    } else {
        uint32_t grey = index & 31;
        r = g = b = uint8_t(grey * 8 + (grey >> 2));
    }
    *red = r;
    *green = g;
    *blue = b;
}

int32_t deliverPage(InterpreterBlock* block, DeviceRecord* record)
{
    if (!record->device || record->raster <= 0 || record->rowBytes <= 0 || !record->image)
        return -1;
    LoadRequest* request = block->request;
    KernelBitmap* bitmap = request->bitmap;
    if (!bitmap || !request->rowCallback || bitmap->bytesPerLine < 0)
        return -1;
    const int32_t width = record->header.width;
    const int32_t height = record->header.height;
    const int32_t bitCount = record->header.bitCount;
    const int32_t rowBytes = record->rowBytes;
    DeliveryBuffers buffers;
    // The kernel reads bytesPerLine bytes of every row it is handed.
    size_t rowBufferSize = size_t(std::max(rowBytes, bitmap->bytesPerLine));
    // One byte more for the shifted copy of a cut that starts inside a byte.
    buffers.row = static_cast<uint8_t*>(sys::heapCalloc(1, rowBufferSize + 1));
    if (!buffers.row)
        return -1;
    const int32_t rows = std::min(height, bitmap->height);
    const bool cropping = bitmap->width != width;
    const int32_t renderedBytes = int32_t((int64_t(bitCount) * width + 7) / 8);
    const size_t cropSize = size_t(std::max(bitmap->bytesPerLine, renderedBytes));
    if (cropping) {
        buffers.crop = static_cast<uint8_t*>(sys::heapAlloc(cropSize ? cropSize : 1));
        if (!buffers.crop)
            return -1;
        std::memset(buffers.crop, 0xFF, cropSize);
    }
    if (record->paletteFormat && !startPaletteReduction(&buffers.reduction, record->paletteFormat, width))
        return -1;
    if (bitmap->bitsPerPixel <= 8)
        setBitmapPalette(bitmap, record->palette);
    // Rows are addressed with the interpreter's own row length; a row shorter
    // than rowBytes is handed on with zeros after it.
    const size_t copied = size_t(std::min(rowBytes, record->raster));
    // The bitmap's width of pixels from the block's x offset on, as far as
    // its rows hold; a cut that does not lie within the rendered row is
    // delivered blank.
    const int64_t cropBits =
        std::min(int64_t(std::min(bitmap->width, width)) * bitCount, int64_t(cropSize) * 8);
    const int64_t cropStart = int64_t(block->xOffset) * bitCount;
    const bool cropInside = cropStart >= 0 && cropStart + cropBits <= int64_t(width) * bitCount;
    // Rows go to the kernel bottom row first, wherever the raster keeps it.
    const bool topFirst = !(record->format & kDisplayBottomFirst);
    for (int32_t r = 0; r < rows; ++r) {
        int64_t source = int64_t(r) + block->yOffset;
        if (source < 0 || source >= height)
            continue;
        int64_t stored = topFirst ? height - 1 - source : source;
        const uint8_t* rendered = record->image + stored * record->raster;
        if (record->paletteFormat)
            reduceRow(&buffers.reduction, rendered, buffers.row);
        else
            std::memcpy(buffers.row, rendered, copied);
        uint8_t* delivered = buffers.row;
        if (cropping) {
            if (cropInside)
                copyBits(buffers.crop, buffers.row, cropStart, cropBits);
            else
                std::memset(buffers.crop, 0xFF, cropSize);
            delivered = buffers.crop;
        }
        clearRowEnd(delivered, cropping ? cropSize : rowBufferSize, bitCount, bitmap->width);
        uint32_t flags = kRowFlagsEvery | (r == 0 ? kRowFlagFirst : 0) | (r == rows - 1 ? kRowFlagLast : 0);
        int32_t answer = request->rowCallback(request->fileInfo, bitmap, delivered, flags, r, 1, request->callbackData);
        block->status = answer;
        if (answer == kErrorKernelStop)
            return kErrorDeliveryStopped;
        if (answer != kSuccess)
            return -1;
    }
    return block->status;
}

}  // namespace vn
