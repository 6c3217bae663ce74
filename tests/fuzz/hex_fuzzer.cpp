// Any bytes through the ASCIIHex decoder.
#include "decoder_fuzz.h"
#include "pdf/stream/hex_decoder.h"

// Has readDecoder run the input through a HexDecodingStream, which the lambda builds over the
// source it receives.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vn::fuzz::readDecoder(data, size, 2, [](vn::PdfStream* source) -> vn::PdfStream* {
        return vn::createDecoder<vn::HexDecodingStream>(source);
    });
    return 0;
}
