// CCITT and LZW data from libtiff's coders: the rows are written as a TIFF
// image into memory (TIFFClientOpen), and the bytes of its strips, in strip
// order, are the coded data.
#include "coders/coders.h"

#include <cstdlib>
#include <cstring>
#include <tiffio.h>

namespace vncodec {

namespace {

// The in-memory TIFF file.
struct MemoryFile {
    ByteBuffer bytes;
    size_t position = 0;
    bool failed = false;    // a write found no memory
};

tmsize_t readMemory(thandle_t handle, void* buffer, tmsize_t count)
{
    MemoryFile& file = *static_cast<MemoryFile*>(handle);
    if (count < 0 || file.position >= file.bytes.size)
        return 0;
    size_t n = file.bytes.size - file.position;
    if (size_t(count) < n)
        n = size_t(count);
    std::memcpy(buffer, file.bytes.bytes + file.position, n);
    file.position += n;
    return tmsize_t(n);
}

tmsize_t writeMemory(thandle_t handle, void* buffer, tmsize_t count)
{
    MemoryFile& file = *static_cast<MemoryFile*>(handle);
    if (count < 0)
        return -1;
    size_t end = file.position + size_t(count);
    if (end > file.bytes.size) {
        if (!file.bytes.reserve(end - file.bytes.size)) {
            file.failed = true;
            return -1;
        }
        // A seek past the end leaves a gap of zero bytes.
        std::memset(file.bytes.bytes + file.bytes.size, 0, end - file.bytes.size);
        file.bytes.size = end;
    }
    std::memcpy(file.bytes.bytes + file.position, buffer, size_t(count));
    file.position = end;
    return count;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile& file = *static_cast<MemoryFile*>(handle);
    uint64_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? file.bytes.size : 0;
    uint64_t target = base + offset;
    if (target > (uint64_t(1) << 31))
        return toff_t(-1);
    file.position = size_t(target);
    return target;
}

int closeMemory(thandle_t) { return 0; }
toff_t sizeMemory(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size; }
int mapMemory(thandle_t, void**, toff_t*) { return 0; }
void unmapMemory(thandle_t, void*, toff_t) {}

// libtiff's messages go nowhere.
int quietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffHandle {
    TiffHandle(MemoryFile& file, const char* mode)
    {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (!options)
            return;
        TIFFOpenOptionsSetErrorHandlerExtR(options, quietHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
        tiff = TIFFClientOpenExt("memory", mode, &file, readMemory, writeMemory, seekMemory, closeMemory,
                                 sizeMemory, mapMemory, unmapMemory, options);
        TIFFOpenOptionsFree(options);
    }
    ~TiffHandle()
    {
        if (tiff)
            TIFFClose(tiff);
    }
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;
    TIFF* tiff = nullptr;
};

size_t rowBytesOf(const Picture& picture) { return (size_t(picture.width) * size_t(picture.bitsPerPixel) + 7) / 8; }

bool validPicture(const Picture& picture)
{
    int32_t bits = picture.bitsPerPixel;
    return picture.width > 0 && picture.height > 0 && picture.readRow &&
           (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 24) && picture.width <= 0x3FFFFFFF / 24;
}

// Writes the picture's rows as one image and gathers its strips into out.
int32_t encodeStrips(const Picture& picture, uint16_t compression, uint32_t group3Options, uint32_t rowsPerStrip,
                     bool invert, ByteBuffer& out)
{
    if (!validPicture(picture))
        return kInvalid;
    size_t rowBytes = rowBytesOf(picture);
    MemoryFile file;
    uint8_t* row = static_cast<uint8_t*>(std::malloc(rowBytes));
    if (!row)
        return kNoMemory;
    int32_t result = kSuccess;
    {
        TiffHandle handle(file, "wm");
        TIFF* tiff = handle.tiff;
        bool rgb = picture.bitsPerPixel == 24;
        if (!tiff || !TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width)) ||
            !TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(picture.height)) ||
            !TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(rgb ? 8 : picture.bitsPerPixel)) ||
            !TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(rgb ? 3 : 1)) ||
            !TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) ||
            !TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                          rgb ? PHOTOMETRIC_RGB : invert ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK) ||
            !TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression) ||
            !TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) ||
            (compression == COMPRESSION_CCITTFAX3 && !TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, group3Options))) {
            result = tiff ? kInvalid : kNoMemory;
        }
        for (int32_t y = 0; result == kSuccess && y < picture.height; ++y) {
            result = picture.readRow(picture.data, y, row);
            if (result != kSuccess)
                break;
            // libtiff's fax coder takes 0 bits for white.
            if (invert)
                for (size_t i = 0; i < rowBytes; ++i)
                    row[i] = uint8_t(~row[i]);
            if (TIFFWriteScanline(tiff, row, uint32_t(y), 0) != 1)
                result = kNoMemory;
        }
        // Writing the directory ends the image: the coder's last codes (RTC)
        // go into the last strip.
        if (result == kSuccess && !TIFFWriteDirectory(tiff))
            result = kNoMemory;
    }
    std::free(row);
    if (result != kSuccess)
        return result;
    if (file.failed)
        return kNoMemory;
    // Read the strips back from the finished file.
    file.position = 0;
    TiffHandle reader(file, "rm");
    if (!reader.tiff)
        return kNoMemory;
    uint32_t strips = TIFFNumberOfStrips(reader.tiff);
    for (uint32_t s = 0; s < strips; ++s) {
        uint64_t count = TIFFGetStrileByteCount(reader.tiff, s);
        if (count > file.bytes.size)
            return kInvalid;
        if (!out.reserve(size_t(count)))
            return out.limit ? kInvalid : kNoMemory;
        if (TIFFReadRawStrip(reader.tiff, s, out.bytes + out.size, tmsize_t(count)) != tmsize_t(count))
            return kInvalid;
        out.size += size_t(count);
    }
    return kSuccess;
}

// Group 3 data ends with RTC, six EOLs (each with a tag bit of 1 in
// two-dimensional data), here behind zero fill bits from the byte boundary
// where libtiff's strips end. Decoders reading through another filter need it
// to give out the last row.
bool appendRtc(bool tagBits, ByteBuffer& out)
{
    uint8_t bytes[10] = {};
    uint32_t bit = 0;
    for (int eol = 0; eol < 6; ++eol) {
        bit += 11;
        bytes[bit / 8] = uint8_t(bytes[bit / 8] | (0x80 >> (bit % 8)));
        ++bit;
        if (tagBits) {
            bytes[bit / 8] = uint8_t(bytes[bit / 8] | (0x80 >> (bit % 8)));
            ++bit;
        }
    }
    return out.append(bytes, (bit + 7) / 8);
}

int32_t appendedRtc(int32_t result, bool tagBits, ByteBuffer& out)
{
    if (result != kSuccess)
        return result;
    return appendRtc(tagBits, out) ? kSuccess : out.limit ? kInvalid : kNoMemory;
}

}  // namespace

int32_t encodeFax(FaxKind kind, const Picture& picture, ByteBuffer& out)
{
    if (picture.bitsPerPixel != 1)
        return kInvalid;
    switch (kind) {
    case FaxKind::groupThreeOneD:
        return appendedRtc(encodeStrips(picture, COMPRESSION_CCITTFAX3, 0, uint32_t(picture.height), true, out),
                           false, out);
    case FaxKind::groupThreeTwoD:
        // Each strip restarts the coder with a one-dimensional row, so a strip
        // per row gives a tag bit of 1 before every row, as /K 1 allows.
        return appendedRtc(encodeStrips(picture, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, 1, true, out), true,
                           out);
    case FaxKind::groupFour:
        return encodeStrips(picture, COMPRESSION_CCITTFAX4, 0, uint32_t(picture.height), true, out);
    }
    return kInvalid;
}

int32_t encodeLzw(const Picture& picture, ByteBuffer& out)
{
    return encodeStrips(picture, COMPRESSION_LZW, 0, uint32_t(picture.height), false, out);
}

}  // namespace vncodec
