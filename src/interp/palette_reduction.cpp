#include "interp/palette_reduction.h"

#include "interp/display_device.h"
#include "platform/heap.h"

#include <cstdlib>
#include <cstring>

namespace vn {

namespace {

constexpr int32_t kCubeStep = 85;      // the 8-bit palette's colour cube: 0, 85, 170, 255 in each channel
constexpr uint32_t kGreyBase = 64;     // ... then 32 greys
constexpr uint32_t kGreyCount = 32;
constexpr uint32_t kFourBitCount = 16;
constexpr int32_t kErrorReach = 64;

int32_t squared(int32_t value) { return value * value; }

int32_t greyLevel(uint32_t step) { return int32_t(step * 8 + (step >> 2)); }

// The 8-bit palette: the nearest of the cube (each channel to its nearest
// level) and the nearest of the greys (the step nearest the colour's mean,
// as the distance to a grey grows with its distance from the mean).
uint32_t nearestOfEightBits(int32_t red, int32_t green, int32_t blue)
{
    const int32_t r = (red + kCubeStep / 2) / kCubeStep;
    const int32_t g = (green + kCubeStep / 2) / kCubeStep;
    const int32_t b = (blue + kCubeStep / 2) / kCubeStep;
    const int32_t cube =
        squared(red - r * kCubeStep) + squared(green - g * kCubeStep) + squared(blue - b * kCubeStep);
    // The grey steps lie 8.25 levels apart: the nearest is next to sum / 24.75.
    const int32_t sum = red + green + blue;
    const int32_t around = (sum * 4 + 49) / 99;
    uint32_t step = 0;
    int32_t best = INT32_MAX;
    for (int32_t s = around - 1; s <= around + 1; ++s) {
        if (s < 0 || s >= int32_t(kGreyCount))
            continue;
        int32_t level = greyLevel(uint32_t(s));
        int32_t distance = squared(red - level) + squared(green - level) + squared(blue - level);
        if (distance < best) {
            best = distance;
            step = uint32_t(s);
        }
    }
    if (cube <= best)
        return uint32_t(r << 4 | g << 2 | b);
    return kGreyBase + step;
}

uint32_t nearestOfFourBits(const uint8_t (*colours)[3], int32_t red, int32_t green, int32_t blue)
{
    uint32_t nearest = 0;
    int32_t best = INT32_MAX;
    for (uint32_t i = 0; i < kFourBitCount; ++i) {
        int32_t distance = squared(red - colours[i][0]) + squared(green - colours[i][1]) + squared(blue - colours[i][2]);
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

uint32_t paletteSize(uint32_t format) { return (format & kDisplayDepthMask) == kDisplayDepth8 ? 96 : kFourBitCount; }

void fillColours(uint32_t format, uint8_t (*colours)[3])
{
    for (uint32_t i = 0; i < paletteSize(format); ++i)
        displayPaletteEntry(format, i, &colours[i][0], &colours[i][1], &colours[i][2]);
}

bool isEightBits(uint32_t format) { return (format & kDisplayDepthMask) == kDisplayDepth8; }

int32_t clampLevel(int32_t value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

}  // namespace

uint32_t nearestPaletteIndex(uint32_t nativeFormat, int32_t red, int32_t green, int32_t blue)
{
    if (isEightBits(nativeFormat))
        return nearestOfEightBits(red, green, blue);
    uint8_t colours[kFourBitCount][3];
    fillColours(nativeFormat, colours);
    return nearestOfFourBits(colours, red, green, blue);
}

bool startPaletteReduction(PaletteReduction* reduction, uint32_t nativeFormat, int32_t width)
{
    *reduction = PaletteReduction{};
    const uint32_t depth = nativeFormat & kDisplayDepthMask;
    if ((nativeFormat & kDisplayColoursMask) != kDisplayColoursNative ||
        (depth != kDisplayDepth8 && depth != kDisplayDepth4) || width < 1 || width > (INT32_MAX / 24) - 2)
        return false;
    const size_t row = size_t(width + 2) * 3;
    reduction->errors = static_cast<int32_t*>(sys::heapCalloc(2 * row, sizeof(int32_t)));
    if (!reduction->errors)
        return false;
    reduction->format = nativeFormat;
    reduction->width = width;
    fillColours(nativeFormat, reduction->colours);
    reduction->below = reduction->errors;
    return true;
}

void reduceRow(PaletteReduction* reduction, const uint8_t* bgr, uint8_t* indexes)
{
    const int32_t width = reduction->width;
    const size_t row = size_t(width + 2) * 3;
    // `below` holds what the last row spread into this one; the other buffer
    // takes what this row spreads into the next.
    int32_t* current = reduction->below;
    int32_t* below = current == reduction->errors ? reduction->errors + row : reduction->errors;
    std::memset(below, 0, row * sizeof(int32_t));
    reduction->below = below;
    const bool eightBits = isEightBits(reduction->format);
    for (int32_t x = 0; x < width; ++x) {
        int32_t* error = current + size_t(x + 1) * 3;
        // Errors are kept in 16ths of a level; the channels in red, green, blue order.
        int32_t wanted[3], level[3];
        for (int c = 0; c < 3; ++c) {
            wanted[c] = bgr[size_t(x) * 3 + size_t(2 - c)] + ((error[c] + (error[c] < 0 ? -8 : 8)) / 16);
            // Past the palette's reach the error would grow without end and
            // flood the next area: it is carried only this far beyond.
            wanted[c] = wanted[c] < -kErrorReach ? -kErrorReach : wanted[c] > 255 + kErrorReach ? 255 + kErrorReach
                                                                                               : wanted[c];
            level[c] = clampLevel(wanted[c]);
        }
        uint32_t index = eightBits ? nearestOfEightBits(level[0], level[1], level[2])
                                   : nearestOfFourBits(reduction->colours, level[0], level[1], level[2]);
        const uint8_t* chosen = reduction->colours[index];
        int32_t* spread = below + size_t(x + 1) * 3;
        for (int c = 0; c < 3; ++c) {
            int32_t e = wanted[c] - chosen[c];
            error[c + 3] += e * 7;
            spread[c - 3] += e * 3;
            spread[c] += e * 5;
            spread[c + 3] += e;
        }
        if (eightBits) {
            indexes[x] = uint8_t(index);
        } else if (x % 2 == 0) {
            indexes[x / 2] = uint8_t(index << 4);
        } else {
            indexes[x / 2] = uint8_t(indexes[x / 2] | index);
        }
    }
}

void endPaletteReduction(PaletteReduction* reduction)
{
    std::free(reduction->errors);
    *reduction = PaletteReduction{};
}

}  // namespace vn
