// The data of a stream object read whole: its stored bytes, decrypted, then
// decoded through the filters its dictionary names.
#pragma once

#include <cstdint>

#include "pdf/pdf_object.h"

namespace vn {

struct SecurityHandler;

// The decoded data of a stream object that was fetched as (num, gen): its
// raw bytes, read through a new slice of its file (the stream object itself
// is not read and may be shared), decrypted by handler when one is given,
// then through the filters its dictionary names. Answers bytes the caller
// frees with std::free (their count in length), or null when the data cannot
// be read, does not decode or would pass limit bytes; with stopAtLimit the
// data is cut at limit instead of refused.
uint8_t* readStreamData(const PdfObject& streamObject, const SecurityHandler* handler, int32_t num, int32_t gen,
                        int32_t limit, bool stopAtLimit, int32_t& length);

}  // namespace vn
