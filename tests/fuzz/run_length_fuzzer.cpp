// Any bytes through the run-length decoder.
#include "decoder_fuzz.h"
#include "pdf/stream/run_length_decoder.h"

// Has readDecoder run the input through a RunLengthDecodingStream, built by the lambda over the
// source stream it receives.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vn::fuzz::readDecoder(data, size, 64, [](vn::PdfStream* source) -> vn::PdfStream* {
        return vn::createDecoder<vn::RunLengthDecodingStream>(source);
    });
    return 0;
}
