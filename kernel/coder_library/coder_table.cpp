// The one export of the kernel's coder library: its table of coders.
#include "coder_library/kernel_png.h"
#include "kernel_coders.h"

namespace {

int32_t encodeJpegAtFactor(const vncodec::Picture& picture, int32_t subsampling, int32_t factor,
                           vncodec::ByteBuffer& out)
{
    return vncodec::encodeJpeg(picture, subsampling, vncodec::jpegQualityFromFactor(factor), out);
}

const vnk::KernelCoders kCoders = {vncodec::encodeFax, vncodec::encodeLzw, encodeJpegAtFactor, vnk::decodePngFile,
                                   vnk::encodePngFile};

}  // namespace

extern "C" __attribute__((visibility("default"))) const vnk::KernelCoders* vnkKernelCoders() { return &kCoders; }
