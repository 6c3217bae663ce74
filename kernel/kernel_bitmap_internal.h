// Internal to the kernel: the marker that createBitmap writes into the first
// kernel bytes of its KernelBitmap records, and the grey ramp of new bitmaps.
#pragma once

#include <cstdint>

namespace vnk {

struct Bitmap;

constexpr uint8_t kBitmapMarker[4] = {'V', 'N', 'K', 'B'};

// Makes the colour table the grey ramp of the bitmap's depth (empty above 8
// bits per pixel).
void setGreyRamp(Bitmap* bitmap);

}  // namespace vnk
