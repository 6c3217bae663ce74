// The 2550 x 3300 page (US letter at 300 dots per inch) that the save
// benchmarks code, the same in every build that times it.
#pragma once

#include <cstdint>

namespace vn::bench {

// A scanned-looking page: lines of letters on white, each letter an outlined
// box, a bar or a filled block chosen by position; 1 bit, 0 black.
inline bool inkAt(int32_t x, int32_t y)
{
    int32_t line = y / 60, inLine = y % 60 - 16;
    if (line % 12 == 11 || inLine < 0 || inLine >= 28 || x < 200 || x >= 2350)
        return false;
    int32_t letter = (x - 200) / 30, inLetter = (x - 200) % 30;
    int32_t kind = (letter * 7 + line * 3) % 9;
    if (inLetter >= 22 || kind == 0)
        return false;   // the gap between letters, and a space every few letters
    if (kind < 4)       // outlined box
        return inLetter < 4 || inLetter >= 18 || inLine < 4 || inLine >= 24;
    if (kind < 7)       // a bar
        return inLetter >= 8 && inLetter < 14;
    return true;        // a block
}

}  // namespace vn::bench
