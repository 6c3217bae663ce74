// Any bytes through the inflate decoder. The first byte chooses the row
// predictor and its parameters; the rest is the zlib data. Every byte is
// read once, then again after a rewind, through the other read paths.
#include <cstdint>
#include <cstdio>

#include "pdf/stream/file_slice_stream.h"
#include "pdf/stream/flate_decoder.h"

namespace {

// Inflate expands at most about 1032 times; anything beyond is a fault.
constexpr size_t kMaxExpansion = 1100;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const int32_t kPredictors[8] = {1, 2, 10, 11, 12, 13, 14, 15};
    static const int32_t kBits[4] = {1, 4, 8, 16};
    vn::PredictorParameters parameters = {kPredictors[data[0] & 7], 1 + (data[0] >> 5) * 3, 1 + ((data[0] >> 3) & 1) * 2,
                                          kBits[(data[0] >> 3) & 3]};
    FILE* file = std::tmpfile();
    if (!file)
        return 0;
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, file) != size - 1) {
        std::fclose(file);
        return 0;
    }
    std::fflush(file);
    std::rewind(file);

    vn::InflateDecodingStream* stream = vn::createDecoder<vn::InflateDecodingStream>(vn::FileSliceStream::create(file), parameters);
    if (stream) {
        const size_t limit = (size + 16) * kMaxExpansion;
        size_t count = 0;
        stream->rewind();
        while (stream->readByte() >= 0)
            if (++count > limit)
                __builtin_trap();
        stream->rewind();
        uint8_t buffer[4096];
        size_t again = 0;
        for (int32_t got; (got = stream->readBytes(buffer, sizeof buffer)) > 0;)
            again += size_t(got);
        if (again != count)
            __builtin_trap();
        stream->rewind();
        while (stream->peekByte() >= 0 && stream->readRawByte() >= 0) {
        }
        stream->destroy();
    }
    std::fclose(file);
    return 0;
}
