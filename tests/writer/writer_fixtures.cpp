/*
 * Builds small patterned pictures, sends them through fltSave, reads numbers back out of the saved
 * bytes and can make the row callback fail at a chosen call. The pattern depends only on size and
 * depth, so equal arguments give equal pixels.
 */
#include "writer_fixtures.h"

namespace vn::test {

vnk::Bitmap* makePicture(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowOrder)
{
    vnk::Bitmap* bitmap = vnk::createBitmap(width, height, bitsPerPixel, rowOrder, 0, 0);
    if (!bitmap)
        return nullptr;
    // Stays 0 above 8 bits, which selects direct colour below. The palette factors 3, 97 and 41
    // are odd, so even 256 entries wrap without repeating a colour.
    uint32_t entries = bitsPerPixel <= 8 ? 1u << bitsPerPixel : 0;
    // 1-bit pictures keep the grey palette: black at 0, white at 1.
    for (uint32_t i = 0; bitsPerPixel > 1 && i < entries; ++i)
        bitmap->colours[i] = {uint8_t(255 - i * 3), uint8_t(i * 97 % 256), uint8_t(i * 41 % 256), 0};
    // At 4 bits, x = 2 and y = 3 give 6 + 15 + 6 = 27, stored as 27 % 16 = 11.
    for (int32_t y = 0; y < height; ++y) {
        int32_t stored = vnk::storedRowFromTop(&bitmap->header, y);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t value = entries ? uint32_t(x * 3 + y * 5 + x * y) % entries
                                     : (uint32_t(x * 40 % 256) << 16) | (uint32_t(y * 60 % 256) << 8) |
                                           uint32_t((x + y) * 25 % 256);
            vnk::setPixelValue(bitmap, x, stored, value);
        }
    }
    return bitmap;
}

int32_t savePicture(const std::string& path, vnk::Bitmap* bitmap, int32_t bitsPerPixel, int32_t formatCode,
                    uint32_t options, int32_t pageNumber, void* threadValue)
{
    SaveRequest* request = vnk::createSaveRequest(path.c_str(), &bitmap->header, bitsPerPixel, formatCode,
                                                  threadValue ? threadValue : kernelCaller());
    if (!request)
        return -1;
    request->options->flags = options;
    request->options->pageNumber = pageNumber;
    int32_t result = filterLibrary().fltSave(request);
    vnk::freeSaveRequest(request);
    return result;
}

// Reads four bytes, lowest first: 10 27 00 00 in hex is 10000. An offset too near the end gives
// 0xFFFFFFFF.
uint32_t blockValue(const std::string& bytes, size_t offset)
{
    if (offset + 4 > bytes.size())
        return 0xFFFFFFFFu;
    auto byte = [&](size_t i) { return uint32_t(uint8_t(bytes[offset + i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

int32_t rowsBeforeFailure = 0;

int32_t VN_STDCALL failingGetRows(KernelBitmap* source, KernelBitmap* prepared, uint8_t* rowBuffer, int32_t row,
                                  int32_t count, uint32_t flags, uint32_t a, uint32_t b, uint8_t* record)
{
    // Counts calls, not rows: set to 2, two calls pass and the third returns -42. The counter is
    // then negative, so later calls pass until it is set again.
    if (rowsBeforeFailure-- == 0)
        return -42;
    return vnk::getRows(source, prepared, rowBuffer, row, count, flags, a, b, record);
}

}  // namespace vn::test
