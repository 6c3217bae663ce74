// The coders of the kernel's coded saves and of its PNG files live in a
// library of their own beside the kernel (libvnkernel_coders.so): they
// bring libtiff, libjpeg and libpng with their own dependencies, which cost
// every process that loads the kernel milliseconds although one that only
// describes files never uses them. The kernel loads it at the first use.
#pragma once

#include "coders/coders.h"
#include "vnkernel_host.h"

#include <cstdint>

namespace vnk {

constexpr char kKernelCodersLibrary[] = "libvnkernel_coders.so";
// extern "C" const KernelCoders* vnkKernelCoders(): the library's table.
constexpr char kKernelCodersEntry[] = "vnkKernelCoders";

struct KernelCoders {
    int32_t (*encodeFax)(vncodec::FaxKind kind, const vncodec::Picture& picture, vncodec::ByteBuffer& out);
    int32_t (*encodeLzw)(const vncodec::Picture& picture, vncodec::ByteBuffer& out);
    // factor: the kernel's JPEG compression factor (see vncodec::jpegQualityFromFactor).
    int32_t (*encodeJpeg)(const vncodec::Picture& picture, int32_t subsampling, int32_t factor,
                          vncodec::ByteBuffer& out);
    int32_t (*readPngFile)(const char* fileName, int32_t rowOrder, Bitmap** bitmap);
    int32_t (*writePngFile)(const char* fileName, const Bitmap* bitmap);
    int32_t (*readPngPictureSize)(const char* fileName, PngPictureSize* size);
};

// The coders, the library loaded from the kernel's own folder (else by its
// name alone) on the first call that can load it, and kept; null when it
// cannot be loaded.
const KernelCoders* kernelCoders();

}  // namespace vnk
