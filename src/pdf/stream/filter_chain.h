// Decoding chains for stream objects, built from the stream dictionary's
// "Filter" and "DecodeParms" entries.
#pragma once

#include "pdf/pdf_object.h"
#include "pdf/stream/pdf_stream.h"

namespace vn {

// Chains longer than this are refused: every stream object is built and torn
// down recursively, so the depth is bounded.
constexpr int32_t kMaxFilterChain = 64;

// The chain that decodes slice according to dictionary: the slice itself when
// no filter is named. Takes ownership of slice; when the chain cannot be
// built (LZW, memory) everything built, the slice included, is destroyed and
// the answer is null.
PdfStream* applyFilters(PdfStream* slice, const PdfObject& dictionary);

// A decoder for one filter name over source; unknown names give an
// EmptyDecodingStream. Takes ownership of source; null (source destroyed)
// for LZW or when memory is short. parameters is borrowed.
PdfStream* makeDecoder(const char* name, PdfStream* source, const PdfObject& parameters);

}  // namespace vn
