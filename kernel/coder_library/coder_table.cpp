// The one export of the kernel's coder library: its table of coders.
#include "coder_library/kernel_png.h"
#include "kernel_coders.h"

namespace {

// Publishes the coders as one constant table, which callers borrow and must not free. JPEG goes
// through an adapter that turns the caller's factor into a quality first.
int32_t encodeJpegAtFactor(const vncodec::Picture& picture, int32_t subsampling, int32_t factor,
                           vncodec::ByteBuffer& out)
{
    return vncodec::encodeJpeg(picture, subsampling, vncodec::jpegQualityFromFactor(factor), out);
}

// Filled by position, so the order must follow the fields of KernelCoders.
const vnk::KernelCoders kCoders = {vncodec::encodeFax, vncodec::encodeLzw, encodeJpegAtFactor, vnk::decodePngFile,
                                   vnk::encodePngFile, vnk::measurePngFile};

}  // namespace

#ifdef _WIN32
#define VN_CODERS_ENTRY
#else
#define VN_CODERS_ENTRY __attribute__((visibility("default")))
#endif

extern "C" VN_CODERS_ENTRY const vnk::KernelCoders* vnkKernelCoders() { return &kCoders; }
