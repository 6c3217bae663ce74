// PNG files written by libpng's own writer, for tests of the PNG reader and
// of saving PNG pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vn::test {

// Chunks beside the pixels: a palette image's PLTE colours (0xRRGGBB) and
// tRNS alphas, or the tRNS grey level of a grey image that stands for
// transparent.
struct PngChunks {
    std::vector<uint32_t> colours;
    std::vector<uint8_t> alphas;
    int32_t greyKey = -1;
};

// Writes a PNG file: samples holds each row's samples (channels x width per
// row, at the bit depth: 1, 2, 4, 8 or 16 bits each); chunks, when given,
// go into PLTE and tRNS. False when the file cannot be written.
bool writeWithLibpng(const std::string& path, uint32_t width, uint32_t height, int colourType, int bitDepth,
                     bool interlaced, const std::vector<std::vector<uint16_t>>& samples,
                     const PngChunks* chunks = nullptr);

// The bytes of a valid PNG file whose header announces width x height pixels
// of the colour type and bit depth, with one IDAT chunk that holds only the
// first row: a picture of any announced size in a few bytes.
std::string announcedPng(uint32_t width, uint32_t height, int colourType = 2, int bitDepth = 8);

}  // namespace vn::test
