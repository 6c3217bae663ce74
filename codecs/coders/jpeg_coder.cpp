// JPEG through libjpeg into a ByteBuffer. libjpeg reports errors by calling
// error_exit, which must not return: it jumps back to encodeJpeg, the only
// place that sets the jump point.
#include "coders/coders.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace vncodec {

namespace {

constexpr size_t kChunk = 64 * 1024;

struct Destination {
    jpeg_destination_mgr manager;
    ByteBuffer* out;
    bool full;          // the output reached its limit or memory ran out
    // Bytes of the window given last. libjpeg's entropy coder writes through
    // its own copy of the output pointer and asks for room without storing it
    // back, so at empty_output_buffer only this says how much was written:
    // the whole window.
    size_t window;
    // libjpeg asks for room as soon as a window is full, even after the last
    // byte: at the limit it gets this spare window, which must stay unused.
    bool inSpare;
    JOCTET spare[16];
};

struct ErrorManager {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void errorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
void outputMessage(j_common_ptr) {}

// The buffer grows by whole chunks; the unused tail is cut at the end.
bool growDestination(j_compress_ptr cinfo, size_t used)
{
    Destination& destination = *reinterpret_cast<Destination*>(cinfo->dest);
    ByteBuffer& out = *destination.out;
    out.size += used;
    size_t room = kChunk;
    if (out.limit && out.limit - out.size < room)
        room = out.limit - out.size;
    if (room == 0 && !destination.inSpare) {
        destination.inSpare = true;
        destination.manager.next_output_byte = destination.spare;
        destination.manager.free_in_buffer = sizeof destination.spare;
        destination.window = sizeof destination.spare;
        return true;
    }
    if (room == 0 || !out.reserve(room)) {
        destination.full = true;
        return false;
    }
    destination.manager.next_output_byte = out.bytes + out.size;
    destination.manager.free_in_buffer = room;
    destination.window = room;
    return true;
}

void initDestination(j_compress_ptr cinfo)
{
    if (!growDestination(cinfo, 0))
        errorExit(reinterpret_cast<j_common_ptr>(cinfo));
}

boolean emptyOutput(j_compress_ptr cinfo)
{
    Destination& destination = *reinterpret_cast<Destination*>(cinfo->dest);
    if (destination.inSpare) {
        destination.full = true;
        errorExit(reinterpret_cast<j_common_ptr>(cinfo));
    }
    // When called, the whole window given last is full, whatever
    // next_output_byte still says.
    if (!growDestination(cinfo, destination.window))
        errorExit(reinterpret_cast<j_common_ptr>(cinfo));
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    Destination& destination = *reinterpret_cast<Destination*>(cinfo->dest);
    // At the end libjpeg has stored its pointers back: what is left free is exact.
    size_t used = destination.window - destination.manager.free_in_buffer;
    if (!destination.inSpare)
        destination.out->size += used;
    else if (used != 0)
        destination.full = true;
}

}  // namespace

int32_t encodeJpeg(const Picture& picture, int32_t subsampling, int32_t quality, ByteBuffer& out)
{
    if ((picture.bitsPerPixel != 8 && picture.bitsPerPixel != 24) || picture.width <= 0 || picture.height <= 0 ||
        picture.width > JPEG_MAX_DIMENSION || picture.height > JPEG_MAX_DIMENSION ||
        (!picture.readRow && !picture.rowPointer))
        return kInvalid;
    int components = picture.bitsPerPixel / 8;
    // Allocated before the jump point, so that nothing leaks when libjpeg jumps.
    JSAMPLE* row = static_cast<JSAMPLE*>(std::malloc(size_t(picture.width) * size_t(components)));
    if (!row)
        return kNoMemory;

    jpeg_compress_struct cinfo;
    ErrorManager error;
    Destination destination;
    destination.out = &out;
    destination.full = false;
    destination.window = 0;
    destination.inSpare = false;
    volatile int32_t result = kSuccess;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = errorExit;
    error.manager.output_message = outputMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(row);
        if (result != kSuccess)
            return result;
        return destination.full ? (out.limit ? kInvalid : kNoMemory) : kNoMemory;
    }
    jpeg_create_compress(&cinfo);
    destination.manager.init_destination = initDestination;
    destination.manager.empty_output_buffer = emptyOutput;
    destination.manager.term_destination = termDestination;
    cinfo.dest = &destination.manager;
    cinfo.image_width = JDIMENSION(picture.width);
    cinfo.image_height = JDIMENSION(picture.height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (components == 3) {
        cinfo.comp_info[0].h_samp_factor = subsampling == 1 || subsampling == 2 ? 2 : 1;
        cinfo.comp_info[0].v_samp_factor = subsampling == 2 ? 2 : 1;
        for (int i = 1; i < 3; ++i)
            cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    for (int32_t y = 0; y < picture.height; ++y) {
        JSAMPROW rows[1] = {row};
        if (picture.rowPointer) {
            rows[0] = const_cast<JSAMPROW>(picture.rowPointer(picture.data, y));
        } else {
            int32_t got = picture.readRow(picture.data, y, row);
            if (got != kSuccess) {
                result = got;
                longjmp(error.jump, 1);
            }
        }
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::free(row);
    return destination.full ? kInvalid : kSuccess;
}

}  // namespace vncodec
