// Helpers of the decoder tests: decoding chains over given bytes, built the
// way the parser builds them for a stream object, and read to their end.
#pragma once

#include <functional>
#include <string>

#include "pdf/stream/pdf_stream.h"

namespace vn::test {

// Every byte readByte yields, up to -1 (at most limit bytes).
std::string readAll(PdfStream* stream, size_t limit = size_t(1) << 28);

// The data of a stream object whose dictionary holds the given entries
// (without Length), over data: the parser builds the chain, which is rewound
// and read to its end. "<chain failed>" when the parser made no stream.
std::string decodeStream(const std::string& entries, const std::string& data);

// The same chain handed to a function instead of being read.
void withStream(const std::string& entries, const std::string& data, const std::function<void(PdfStream*)>& use);

}  // namespace vn::test
