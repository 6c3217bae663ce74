// Test data coded by the peer libraries, which the decoders' tests and
// benchmarks compare this reader's decoders with: JPEG files written by
// libjpeg, and the IDAT data of PNG files written by libpng.
#pragma once

#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <string>

namespace vn::test {

// A small, fast pseudo-random sequence (xorshift): the same for a seed on
// every machine.
uint32_t nextRandom(uint32_t& state);

struct JpegSettings {
    int width;
    int height;
    J_COLOR_SPACE input;                // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK samples
    J_COLOR_SPACE stored = JCS_UNKNOWN;  // the file's colour space; unknown keeps libjpeg's default
    int quality = 75;
    int lumaSampling = 0;  // 1 or 2 for the first component of an RGB input; 0 keeps the default
};

// The baseline JPEG file libjpeg writes of pixels (rows of width samples
// of every component, top row first).
std::string libjpegCoded(const std::string& pixels, const JpegSettings& settings);

// What libjpeg decodes of a JPEG file.
struct LibjpegDecoded {
    bool complete = false;  // decoded to its end without an error
    long warnings = 0;      // data that libjpeg found corrupt or missing
    int width = 0;
    int height = 0;
    int components = 0;
    int hSampling = 0;      // of the first component
    int vSampling = 0;
    std::string pixels;     // rows of width samples of every component, top row first
};
LibjpegDecoded libjpegDecoded(const std::string& file);

// The IDAT data of the PNG file libpng writes of rows (width samples of
// every channel at bitDepth bits, each row padded to whole bytes) with every
// filter allowed: a zlib stream of PNG-predicted rows.
std::string libpngIdat(const std::string& rows, int width, int height, int colorType, int bitDepth);

}  // namespace vn::test
