// Any bytes through the baseline JPEG decoder.
#include "decoder_fuzz.h"
#include "pdf/stream/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A few header bytes can announce 65535 x 65535 pixels of zero-length
    // blocks; the data is cut there, as a reader of a page image would.
    vn::fuzz::readDecoder(data, size, 1 << 12, [](vn::PdfStream* source) -> vn::PdfStream* {
        return vn::createDecoder<vn::JpegDecodingStream>(source);
    });
    return 0;
}
