// The common body of the decoders' fuzz entry points: the bytes as a file
// slice under one decoder, read to the end by peekByte and readByte, then
// again after a rewind, which must give the same count. Decoded data beyond
// maxExpansion times the input is a fault (a decoder that never ends).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pdf/stream/file_slice_stream.h"

namespace vn::fuzz {

template <typename MakeDecoder>
void readDecoder(const uint8_t* data, size_t size, size_t maxExpansion, MakeDecoder makeDecoder)
{
    FILE* file = std::tmpfile();
    if (!file)
        return;
    if (size && std::fwrite(data, 1, size, file) != size) {
        std::fclose(file);
        return;
    }
    std::fflush(file);
    std::rewind(file);
    PdfStream* stream = makeDecoder(static_cast<PdfStream*>(FileSliceStream::create(file)));
    if (stream) {
        const size_t limit = (size + 16) * maxExpansion;
        size_t count = 0;
        stream->rewind();
        for (int32_t c; (c = stream->peekByte()) >= 0; ++count)
            if (stream->readByte() != c || count > limit)
                __builtin_trap();
        stream->rewind();
        size_t again = 0;
        while (stream->readByte() >= 0)
            ++again;
        if (again != count)
            __builtin_trap();
        stream->destroy();
    }
    std::fclose(file);
}

}  // namespace vn::fuzz
