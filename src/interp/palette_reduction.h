// Rows of a page rendered in 24-bit colour reduced to the display device's
// native 4- or 8-bit palette (displayPaletteEntry's colours), by
// Floyd-Steinberg error diffusion over the nearest palette colours: flat
// areas of a palette colour stay flat, and every area keeps its mean colour
// within the palette's reach.
#pragma once

#include <cstdint>

namespace vn {

struct PaletteReduction {
    uint32_t format;     // the native 4- or 8-bit format word
    int32_t width;
    uint8_t colours[96][3];  // the palette, red, green, blue
    int32_t* errors;     // two rows of (width + 2) pixels x 3 channels, in 16ths of a level
    int32_t* below;      // the row the current one spreads its errors into
};

// Prepares the reduction of rows of width pixels: false when memory runs
// out or the format is no native 4- or 8-bit format.
bool startPaletteReduction(PaletteReduction* reduction, uint32_t nativeFormat, int32_t width);
// Reduces one row of width pixels, 3 bytes each in blue, green, red order,
// into palette indexes: one a byte at 8 bits, two a byte at 4 bits (the left
// pixel in the high half). Rows are handed in the order they are laid out.
void reduceRow(PaletteReduction* reduction, const uint8_t* bgr, uint8_t* indexes);
void endPaletteReduction(PaletteReduction* reduction);

// The palette index nearest to the colour, by squared distance.
uint32_t nearestPaletteIndex(uint32_t nativeFormat, int32_t red, int32_t green, int32_t blue);

}  // namespace vn
