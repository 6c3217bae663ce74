// Internal to the kernel: the marker that createBitmap writes into the first
// kernel bytes of its KernelBitmap records, the grey ramp of new bitmaps, and
// what the savers learn about a bitmap's live preparations.
#pragma once

#include "vnpdf/records.h"

#include <cstdint>

namespace vnk {

struct Bitmap;

constexpr uint8_t kBitmapMarker[4] = {'V', 'N', 'K', 'B'};

// Makes the colour table the grey ramp of the bitmap's depth (empty above 8
// bits per pixel).
void setGreyRamp(Bitmap* bitmap);

// The depth of the newest live preparation of source (prepareBitmap not yet
// released), or 0 when there is none.
int32_t preparedDepth(const KernelBitmap* source);

}  // namespace vnk
