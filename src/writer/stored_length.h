// What a page's image data takes in the file. Offsets, lengths and the
// stored file length of an own file are 32-bit signed numbers, so a picture
// whose stored form would carry the file past them is refused with -13
// instead of being written with a wrapped length.
#pragma once

#include "writer/save_context.h"

#include <cstdint>

namespace vn {

// Bytes of one raw row of the prepared bitmap at the call's depth, however
// long the row is.
uint64_t rawRowBytes(const SaveContext& context);

// The most bytes count bytes of data take through the wrap: raw rows of
// rowBytes each (ASCIIHex ends every row with a line feed), or coded data
// when rowBytes is 0 (ASCIIHex without line feeds).
uint64_t wrappedLengthBound(int32_t wrap, uint64_t count, uint64_t rowBytes);

// 1 when a page of the call's raw picture fits a file that already holds
// existingBytes; -13 when it does not, or when the picture's size is
// negative. Coded pictures answer 1: their length is known once coded.
int32_t checkRawPictureFits(const SaveContext& context, uint64_t existingBytes);

// 1 when count coded bytes, through the call's wrap, fit after position;
// else -13.
int32_t checkCodedDataFits(const SaveContext& context, int64_t position, uint64_t count);

}  // namespace vn
