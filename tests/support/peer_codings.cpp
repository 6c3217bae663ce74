/*
 * Codes test pixels with libjpeg and libpng in memory, and decodes JPEG files back with libjpeg.
 * The JPEG writer keeps libjpeg's standard error handling, while the reader replaces it, so that a
 * damaged file gives a partly filled result instead of ending the process. The PNG writer lets
 * libpng build a whole file in a string, then walks its chunks and keeps the IDAT data.
 */
#include "support/peer_codings.h"

#include <csetjmp>
#include <cstdlib>
#include <png.h>

namespace vn::test {

// Three xor-shift steps on the caller's state, whose new value is also the answer: a state of 1
// becomes 270369. A state of 0 stays 0, so a seed must not be 0.
uint32_t nextRandom(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

std::string libjpegCoded(const std::string& pixels, const JpegSettings& settings)
{
    const int components = settings.input == JCS_GRAYSCALE ? 1 : settings.input == JCS_CMYK ? 4 : 3;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself. Buffer and size hold their final
    // values once jpeg_finish_compress has run, so they are read after it, and the buffer is
    // released with free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(settings.width);
    info.image_height = JDIMENSION(settings.height);
    info.input_components = components;
    info.in_color_space = settings.input;
    // The defaults follow from in_color_space, which must be set by now. jpeg_set_colorspace
    // resets the sampling factors, so lumaSampling has to be applied after it.
    jpeg_set_defaults(&info);
    if (settings.stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&info, settings.stored);
    jpeg_set_quality(&info, settings.quality, TRUE);
    if (settings.lumaSampling > 0 && components == 3) {
        info.comp_info[0].h_samp_factor = settings.lumaSampling;
        info.comp_info[0].v_samp_factor = settings.lumaSampling;
    }
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t(settings.width) * size_t(components);
    for (int y = 0; y < settings.height; ++y) {
        JSAMPROW rows[1] = {reinterpret_cast<unsigned char*>(const_cast<char*>(pixels.data())) + size_t(y) * stride};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string file(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return file;
}

namespace {

// The manager must stay the first member: libjpeg hands back a pointer to it, which error_exit
// casts to the whole struct to reach the jump.
struct QuietErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// Decodes into *decoded, which lives outside the jump's frame.
void decodeInto(const std::string& file, LibjpegDecoded* decoded)
{
    jpeg_decompress_struct info;
    QuietErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<QuietErrors*>(c->err)->jump, 1); };
    errors.manager.output_message = [](j_common_ptr) {};
    // A libjpeg error lands here. Fields and rows stored before it stay in *decoded, and complete
    // stays false.
    if (setjmp(errors.jump)) {
        decoded->warnings = errors.manager.num_warnings;
        jpeg_destroy_decompress(&info);
        return;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.data()), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // Taken from the header before any pixel is decoded, so these are known even if the data fails
    // later.
    decoded->components = info.num_components;
    decoded->hSampling = info.comp_info[0].h_samp_factor;
    decoded->vSampling = info.comp_info[0].v_samp_factor;
    jpeg_start_decompress(&info);
    decoded->width = int(info.output_width);
    decoded->height = int(info.output_height);
    const size_t stride = size_t(decoded->width) * size_t(info.output_components);
    // Filled with zeros first, so rows that an error leaves undecoded read as 0.
    decoded->pixels.assign(stride * size_t(decoded->height), '\0');
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<unsigned char*>(&decoded->pixels[0]) + size_t(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // Read after jpeg_finish_decompress, which can still add warnings. Damage that libjpeg gets
    // over counts here and leaves complete true.
    decoded->warnings = errors.manager.num_warnings;
    jpeg_destroy_decompress(&info);
    decoded->complete = true;
}

}  // namespace

LibjpegDecoded libjpegDecoded(const std::string& file)
{
    LibjpegDecoded decoded;
    decodeInto(file, &decoded);
    return decoded;
}

std::string libpngIdat(const std::string& rows, int width, int height, int colorType, int bitDepth)
{
    const int channels = colorType == PNG_COLOR_TYPE_GRAY         ? 1
                         : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                         : colorType == PNG_COLOR_TYPE_RGB        ? 3
                                                                  : 4;
    // Rounded up to whole bytes: 10 grey pixels of 4 bits are 40 bits, 5 bytes; 11 pixels take 6.
    const size_t rowBytes = (size_t(width) * size_t(channels) * size_t(bitDepth) + 7) / 8;
    std::string file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep bytes, size_t count) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(bytes), count);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(rows.data() + size_t(y) * rowBytes));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);

    std::string idat;
    // The first chunk follows the 8-byte signature. A chunk has 4 bytes of length, 4 of type, the
    // data and 4 of CRC, hence the step of 12 + length: IHDR with 13 data bytes at 8 puts the next
    // chunk at 33. Several IDAT chunks join into one zlib stream.
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = uint32_t(uint8_t(file[at])) << 24 | uint32_t(uint8_t(file[at + 1])) << 16 |
                          uint32_t(uint8_t(file[at + 2])) << 8 | uint8_t(file[at + 3]);
        if (file.compare(at + 4, 4, "IDAT") == 0)
            idat += file.substr(at + 8, length);
        at += 12 + length;
    }
    return idat;
}

}  // namespace vn::test
