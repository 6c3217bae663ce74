// CCITT and LZW data from libtiff's coders: the rows are written as a TIFF
// image into memory (TIFFClientOpen), and the bytes of its strips, in strip
// order, are the coded data.
#include "coders/coders.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
        if (!tiff)
            return;
        // Closing flushes an image being written, and libtiff's flush of one
        // whose set-up or writing ran out of memory reads fields that were
        // never made: a file given up on is closed as one being read.
        if (abandoned)
            TIFFSetMode(tiff, O_RDONLY);
        TIFFClose(tiff);
    }
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;
    TIFF* tiff = nullptr;
    bool abandoned = false;
};

size_t rowBytesOf(const Picture& picture) { return (size_t(picture.width) * size_t(picture.bitsPerPixel) + 7) / 8; }

bool validPicture(const Picture& picture)
{
    int32_t bits = picture.bitsPerPixel;
    return picture.width > 0 && picture.height > 0 && picture.readRow &&
           (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 24) && picture.width <= 0x3FFFFFFF / 24;
}

// The one image's directory in the finished file, read here rather than by
// opening the file again through libtiff: its reader goes on after its
// codec's set-up ran out of memory and then reads fields never made.
struct TiffBytes {
    const uint8_t* bytes;
    size_t size;
    bool bigEndian;

    bool read(size_t at, size_t width, uint32_t& value) const
    {
        if (at > size || size - at < width)
            return false;
        value = 0;
        for (size_t i = 0; i < width; ++i)
            value = bigEndian ? value << 8 | bytes[at + i] : value | uint32_t(bytes[at + i]) << (8 * i);
        return true;
    }
};

// A directory entry's values: count of them, width bytes each, from at.
struct TiffValues {
    size_t at;
    size_t width;
    uint32_t count;
};

constexpr uint16_t kTagStripOffsets = 273;
constexpr uint16_t kTagStripByteCounts = 279;
constexpr uint32_t kTypeShort = 3;
constexpr uint32_t kTypeLong = 4;

bool findValues(const TiffBytes& tiff, uint32_t directory, uint16_t tag, TiffValues& values)
{
    uint32_t entries;
    if (!tiff.read(directory, 2, entries))
        return false;
    for (uint32_t i = 0; i < entries; ++i) {
        size_t entry = size_t(directory) + 2 + size_t(i) * 12;
        uint32_t entryTag, type, count, offset;
        if (!tiff.read(entry, 2, entryTag) || !tiff.read(entry + 2, 2, type) || !tiff.read(entry + 4, 4, count) ||
            !tiff.read(entry + 8, 4, offset))
            return false;
        if (entryTag != tag)
            continue;
        if (type != kTypeShort && type != kTypeLong)
            return false;
        values.width = type == kTypeShort ? 2 : 4;
        values.count = count;
        // Values that fit the entry's last four bytes stand there.
        values.at = uint64_t(count) * values.width <= 4 ? entry + 8 : offset;
        return true;
    }
    return false;
}

// Appends the bytes of the image's strips, in strip order, to out.
int32_t gatherStrips(const MemoryFile& file, ByteBuffer& out)
{
    TiffBytes tiff = {file.bytes.bytes, file.bytes.size, false};
    uint32_t order, directory;
    if (!tiff.read(0, 2, order) || (order != 0x4949 && order != 0x4D4D))
        return kInvalid;
    tiff.bigEndian = order == 0x4D4D;
    TiffValues offsets, counts;
    if (!tiff.read(4, 4, directory) || !findValues(tiff, directory, kTagStripOffsets, offsets) ||
        !findValues(tiff, directory, kTagStripByteCounts, counts) || offsets.count != counts.count)
        return kInvalid;
    for (uint32_t s = 0; s < offsets.count; ++s) {
        uint32_t at, count;
        if (!tiff.read(offsets.at + size_t(s) * offsets.width, offsets.width, at) ||
            !tiff.read(counts.at + size_t(s) * counts.width, counts.width, count) || at > tiff.size ||
            tiff.size - at < count)
            return kInvalid;
        if (!out.append(tiff.bytes + at, count))
            return out.limit ? kInvalid : kNoMemory;
    }
    return kSuccess;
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
            // The picture is valid: a field that does not take its value
            // found no memory for the codec's fields.
            result = kNoMemory;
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
        handle.abandoned = result != kSuccess;
    }
    std::free(row);
    if (result != kSuccess)
        return result;
    if (file.failed)
        return kNoMemory;
    return gatherStrips(file, out);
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
