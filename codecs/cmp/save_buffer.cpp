// libvncmp.so: fltSaveBuffer, JPEG of rows held in memory.
//
// The 40-byte header gives the width, the height (negative when the first
// row is the top row) and the bits per pixel: 8 for grey levels, 24 for red,
// green, blue. Rows are stored at the kernel's bitmap row length,
// ((width x bits + 31) / 32) x 4 bytes. The quality is the kernel's
// compression factor (2 is the best); the format number chooses the
// sub-sampling: 10 4:4:4, 23 4:2:2, 21 4:2:0.
#include "coders/coders.h"
#include "vnpdf/codecs.h"
#include "vnpdf/results.h"

#include <cstring>

namespace {

struct StagedRows {
    const uint8_t* rows;
    uint32_t stride;
    int32_t height;
    bool topDown;
};

const uint8_t* rowAt(void* data, int32_t y)
{
    const StagedRows& staged = *static_cast<const StagedRows*>(data);
    int32_t stored = staged.topDown ? y : staged.height - 1 - y;
    return staged.rows + size_t(stored) * staged.stride;
}

uint32_t word32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t VN_STDCALL
fltSaveBuffer(const uint8_t* rows, const uint8_t* header, uint8_t* output, uint32_t* outputSize, int32_t quality,
              int32_t, int32_t formatNumber, int32_t, int32_t)
{
    if (!rows || !header || !output || !outputSize || *outputSize == 0)
        return vn::kErrorInvalidRequest;
    int32_t width = int32_t(word32(header + kBufferHeaderWidthAt));
    int32_t height = int32_t(word32(header + kBufferHeaderHeightAt));
    int32_t bits = header[kBufferHeaderBitsPerPixelAt] | header[kBufferHeaderBitsPerPixelAt + 1] << 8;
    int32_t subsampling = codedJpegSubsampling(formatNumber);
    bool topDown = height < 0;
    if (topDown)
        height = height == INT32_MIN ? 0 : -height;
    if (subsampling < 0 || (bits != 8 && bits != 24) || width <= 0 || height <= 0 || width > 0x7FFFFFFF / 24)
        return vn::kErrorInvalidRequest;
    uint32_t stride = ((uint32_t(width) * uint32_t(bits) + 31) / 32) * 4;
    StagedRows staged = {rows, stride, height, topDown};
    vncodec::Picture picture = {width, height, bits, nullptr, &staged, rowAt};

    vncodec::ByteBuffer coded;
    coded.limit = *outputSize;
    int32_t result = vncodec::encodeJpeg(picture, subsampling, vncodec::jpegQualityFromFactor(quality), coded);
    if (result != vncodec::kSuccess)
        return result;
    std::memcpy(output, coded.bytes, coded.size);
    *outputSize = uint32_t(coded.size);
    return vn::kSuccess;
}
