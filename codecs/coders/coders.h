// The coders behind the codec libraries and the kernel's savers: CCITT and
// LZW data through libtiff's coders, JPEG through libjpeg. Each takes the
// picture's rows top row first and answers 1, or a negative code; nothing
// prints.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vncodec {

constexpr int32_t kSuccess = 1;
constexpr int32_t kNoMemory = -1;
constexpr int32_t kInvalid = -13;   // a bad picture, or the output would exceed its limit

// Copies row y (counted from the top) into row: 1, or a failure code that
// the coder answers unchanged.
typedef int32_t (*RowReader)(void* data, int32_t y, uint8_t* row);

// Row y (counted from the top) where it already lies in memory.
typedef const uint8_t* (*RowPointer)(void* data, int32_t y);

struct Picture {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;   // 1, 2, 4, 8 (one sample) or 24 (red, green, blue)
    RowReader readRow;      // rows of (width x bitsPerPixel + 7) / 8 bytes
    void* data;
    RowPointer rowPointer = nullptr;    // when set, the JPEG coder reads the rows in place
};

// Bytes in malloc memory that grow as the coder writes. A limit of 0 means
// none; past the limit the coder stops with kInvalid.
struct ByteBuffer {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    size_t limit = 0;

    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    // Makes room for size + count bytes: false when memory or the limit runs out.
    bool reserve(size_t count);
    bool append(const void* data, size_t count);
};

// Numbered as the fax kinds of the kernel's format numbers (vnpdf/codecs.h).
enum class FaxKind : int32_t { groupThreeOneD = 0, groupThreeTwoD = 1, groupFour = 2 };

// CCITT data of a 1-bit picture whose 0 bits are black, as /CCITTFaxDecode
// reads it with BlackIs1 false, no byte alignment and: no /K (Group 3
// one-dimensional, an EOL before each row and RTC at the end); /K 1 (every
// row one-dimensional behind its EOL and tag bit, rows separated by zero fill
// bits, RTC at the end); /K -1 (Group 4 with the end-of-block mark).
int32_t encodeFax(FaxKind kind, const Picture& picture, ByteBuffer& out);

// LZW data of the rows, as /LZWDecode reads it with its default early change.
int32_t encodeLzw(const Picture& picture, ByteBuffer& out);

// JPEG of an 8-bit grey or a 24-bit RGB picture. subsampling 0, 1, 2 gives
// 4:4:4, 4:2:2, 4:2:0 (grey pictures have one component either way).
int32_t encodeJpeg(const Picture& picture, int32_t subsampling, int32_t quality, ByteBuffer& out);

// libjpeg's 1 to 100 quality for the kernel's compression factor: 2 (and
// anything below) is the best, 97; each step up to 255 lowers it, down to 5.
int32_t jpegQualityFromFactor(int32_t factor);

}  // namespace vncodec
