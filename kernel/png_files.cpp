// The host API's PNG files, read and written by the kernel's coder library.
#include "kernel_coders.h"
#include "vnkernel_host.h"
#include "vnpdf/results.h"

namespace vnk {

// Forwards PNG reading, writing and measuring to the table kernelCoders() answers, and reports
// kErrorCodecMissing when there is none.
int32_t readPngFile(const char* fileName, int32_t rowOrder, Bitmap** bitmap)
{
    const KernelCoders* coders = kernelCoders();
    if (!coders) {
        // Clears the out pointer so that a caller freeing it after a failure meets null, not a
        // stale value. A null argument is tolerated here, and the missing library is still the
        // result.
        if (bitmap)
            *bitmap = nullptr;
        return vn::kErrorCodecMissing;
    }
    return coders->readPngFile(fileName, rowOrder, bitmap);
}

int32_t writePngFile(const char* fileName, const Bitmap* bitmap)
{
    const KernelCoders* coders = kernelCoders();
    return coders ? coders->writePngFile(fileName, bitmap) : vn::kErrorCodecMissing;
}

int32_t readPngPictureSize(const char* fileName, PngPictureSize* size)
{
    const KernelCoders* coders = kernelCoders();
    if (!coders) {
        if (size)
            *size = PngPictureSize{};
        return vn::kErrorCodecMissing;
    }
    return coders->readPngPictureSize(fileName, size);
}

}  // namespace vnk
