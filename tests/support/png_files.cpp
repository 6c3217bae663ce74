/*
 * Makes PNG files in two ways. One packs samples into rows and has libpng write them to disk, with
 * an optional palette or transparency. The other puts the chunks together by hand, using zlib for
 * the checksums and the data, because its header may announce far more rows than the data holds.
 */
#include "support/png_files.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>

namespace vn::test {

bool writeWithLibpng(const std::string& path, uint32_t width, uint32_t height, int colourType, int bitDepth,
                     bool interlaced, const std::vector<std::vector<uint16_t>>& samples, const PngChunks* chunks)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Has its full height from the start, as the row pointers taken below must stay valid until
    // the image is written.
    std::vector<std::vector<uint8_t>> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        const std::vector<uint16_t>& in = samples[y];
        std::vector<uint8_t>& out = rows[y];
        // PNG stores 16-bit samples high byte first: 0x1234 becomes 0x12, 0x34.
        if (bitDepth == 16) {
            for (uint16_t sample : in) {
                out.push_back(uint8_t(sample >> 8));
                out.push_back(uint8_t(sample));
            }
        } else if (bitDepth == 8) {
            out.assign(in.begin(), in.end());
        } else {
            out.assign((in.size() * size_t(bitDepth) + 7) / 8, 0);
            // Samples fill a byte from its high bits down. At 2 bits, sample 5 starts at bit 10,
            // so it goes into byte 1, shifted left by 8 - 2 - 2 = 4. A sample must fit the bit
            // depth, or it would spill into its neighbour's bits.
            for (size_t i = 0; i < in.size(); ++i)
                out[i * size_t(bitDepth) / 8] |= uint8_t(in[i] << (8 - bitDepth - i * size_t(bitDepth) % 8));
        }
    }
    std::vector<png_bytep> pointers;
    for (std::vector<uint8_t>& row : rows)
        pointers.push_back(row.data());
    // libpng's errors in the calls below jump back here, and the file may then be left half
    // written.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, bitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The alphas belong to palette entries, so they are written only along with colours. There may
    // be fewer alphas than colours; PNG takes the remaining entries as opaque.
    if (chunks && !chunks->colours.empty()) {
        std::vector<png_color> entries;
        for (uint32_t rgb : chunks->colours)
            entries.push_back(png_color{png_byte(rgb >> 16), png_byte(rgb >> 8), png_byte(rgb)});
        png_set_PLTE(png, info, entries.data(), int(entries.size()));
        if (!chunks->alphas.empty())
            png_set_tRNS(png, info, chunks->alphas.data(), int(chunks->alphas.size()), nullptr);
    }
    // Level 0 is a valid key, so a negative value stands for no key.
    if (chunks && chunks->greyKey >= 0) {
        png_color_16 key{};
        key.gray = png_uint_16(chunks->greyKey);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // Writes the chunks that precede the pixels, so PLTE and tRNS must be set by now.
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what is still buffered, so a write that fails this late also answers false.
    return std::fclose(file) == 0;
}

std::string announcedPng(uint32_t width, uint32_t height, int colourType, int bitDepth)
{
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // The length counts the data alone, while the CRC covers type and data. An empty IEND thus
    // takes 12 bytes.
    auto chunk = [&](const std::string& type, const std::string& data) {
        std::string body = type + data;
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
        return be32(uint32_t(data.size())) + body + be32(uint32_t(crc));
    };
    const int channels = colourType == PNG_COLOR_TYPE_RGB          ? 3
                         : colourType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                         : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                   : 1;
    // One filter byte of 0 and the packed pixels, whatever the height: 100 RGB pixels of 8 bits
    // give 301 bytes.
    std::string row(1 + (size_t(width) * size_t(channels) * size_t(bitDepth) + 7) / 8, '\0');
    std::vector<Bytef> packed(compressBound(uLong(row.size())));
    uLongf packedSize = uLongf(packed.size());
    compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(row.data()), uLong(row.size()));
    std::string header = be32(width) + be32(height) + std::string{char(bitDepth), char(colourType), 0, 0, 0};
    // Three bytes for each of the 2^bitDepth colours: 6 bytes at 1 bit, 768 at 8. A palette image
    // is not valid without PLTE.
    std::string palette = colourType == PNG_COLOR_TYPE_PALETTE ? chunk("PLTE", std::string(3u << bitDepth, '\0')) : "";
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + palette +
           chunk("IDAT", std::string(reinterpret_cast<char*>(packed.data()), packedSize)) + chunk("IEND", "");
}

}  // namespace vn::test
