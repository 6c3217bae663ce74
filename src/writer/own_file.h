// Recognising and re-reading a raster PDF file this writer made: its header,
// its OwnFileBlock, its page list and its newest cross-reference section.
#pragma once

#include "writer/grow_array.h"

#include <cstdint>

namespace vn {

// 1 when the 23 bytes are one of the two own headers.
bool isOwnHeader(const char* bytes);

// Reads a little-endian 32-bit value at offset: 1, or -7.
int32_t readBlockValue(int32_t file, uint32_t offset, uint32_t* value);
// Writes one at offset: 1, or -5.
int32_t writeBlockValue(int32_t file, uint32_t offset, uint32_t value);

// The own-file check: 1 when the header is an own header and the stored
// fileLength equals the file's size; -727 when not; -7 when a read fails.
int32_t checkOwnFile(int32_t file);

// Appends the page object numbers of the newest page tree to pageList (4-byte
// elements) in page order and answers 1; -7 on a failed read, -1 on memory.
int32_t readPageList(int32_t file, GrowArray* pageList, int32_t* pageCount);

// The startxref value of the newest section, from the file's last 20 bytes:
// 1, or -7.
int32_t readPreviousSection(int32_t file, int32_t* startxref);

}  // namespace vn
