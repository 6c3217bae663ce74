// The kernel's PNG reader over any bytes, and the conversions of what it read.
#include "vnkernel_host.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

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
    const char* base = std::getenv("TMPDIR");
    std::string name = std::string(base && *base ? base : "/tmp") + "/vnk-fuzz-XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd < 0)
        return 0;
    bool written = size == 0 || write(fd, data, size) == ssize_t(size);
    close(fd);
    if (written) {
        vnk::Bitmap* bitmap = nullptr;
        if (vnk::readPngFile(name.c_str(), vnk::kRowOrderBottomUp, &bitmap) == 1) {
            for (int32_t depth : {1, 8, 24}) {
                vnk::Bitmap* converted = nullptr;
                if (vnk::convertBitmap(&bitmap->header, depth, &converted) == 1)
                    vnk::freeBitmap(converted);
            }
            vnk::freeBitmap(bitmap);
        }
    }
    unlink(name.c_str());
    return 0;
}
