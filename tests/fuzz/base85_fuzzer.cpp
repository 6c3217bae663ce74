// Any bytes through the ASCII85 decoder.
#include "decoder_fuzz.h"
#include "pdf/stream/base85_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The factor 4 covers the densest input, where a single "z" stands for four zero bytes.
    vn::fuzz::readDecoder(data, size, 4, [](vn::PdfStream* source) -> vn::PdfStream* {
        return vn::createDecoder<vn::Base85DecodingStream>(source);
    });
    return 0;
}
