// reorderBitmap (no destination, bitmap, 164, 1): turns a bottom-up bitmap
// into a top-down one in place, so that savers can take its rows in stored
// order. Mode 164 asks for top-down rows; flag 1 asks for the change in place.
// A bitmap that is already top-down is left as it is.
#include "kernel_counters.h"
#include "vnkernel_host.h"
#include "vnpdf/results.h"

namespace {

constexpr int32_t kReorderTopDown = 164;
constexpr int32_t kReorderInPlace = 1;

}  // namespace

extern "C" int32_t VN_STDCALL reorderBitmap(void* destination, KernelBitmap* kernelBitmap, int32_t mode,
                                            int32_t flag)
{
    ++vnk::counters::reorderCalls;
    vnk::Bitmap* bitmap = vnk::asBitmap(kernelBitmap);
    if (destination || !bitmap || mode != kReorderTopDown || flag != kReorderInPlace)
        return vn::kErrorInvalidRequest;
    if (bitmap->header.rowOrder == vnk::kRowOrderTopDown)
        return 1;
    return vnk::flipBitmapRows(bitmap);
}
