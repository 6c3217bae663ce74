// The kernel's PNG reader over any bytes, and the conversions of what it read.
#include "vnkernel_host.h"

#include <cstdint>

#include "input_file.h"

namespace {

// Pictures beyond this many pixels are skipped, so that a header asking for
// gigabytes does not make the run about memory.
constexpr uint64_t kMaxPixels = uint64_t(1) << 22;

uint32_t bigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 24 && uint64_t(bigEndian(data + 16)) * bigEndian(data + 20) > kMaxPixels)
        return 0;
    vn::fuzz::InputFile input(data, size);
    if (input.ok()) {
        vnk::Bitmap* bitmap = nullptr;
        if (vnk::readPngFile(input.name(), vnk::kRowOrderBottomUp, &bitmap) == 1) {
            for (int32_t depth : {1, 8, 24}) {
                vnk::Bitmap* converted = nullptr;
                if (vnk::convertBitmap(&bitmap->header, depth, &converted) == 1)
                    vnk::freeBitmap(converted);
            }
            vnk::freeBitmap(bitmap);
        }
    }
    return 0;
}
