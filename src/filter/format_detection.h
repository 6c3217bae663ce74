// Telling PDF, PostScript and EPS files apart by their first bytes.
#pragma once

#include "vnpdf/records.h"

#include <cstdint>

namespace vn {

enum FileKind : int32_t { kKindPdf = 0, kKindPostscript = 1, kKindPlainPostscript = 2, kKindEps = 3 };

constexpr uint32_t kDetectLength = 64;
constexpr uint32_t kFirstBytesLength = 255;
constexpr uint32_t kDosEpsMagic = 0xC6D3D0C5u;

// Reads 64 bytes from the file's current position: 1 with kind set, -7 when
// fewer than 64 can be read, -9 when the file is not recognised.
int32_t detectFormat(int32_t file, const FileInfo* info, FileKind* kind);
// The decision on 64 bytes already read.
int32_t classifyFirstBytes(const uint8_t* bytes, uint32_t detectFlags, FileKind* kind);

// True for an EPS file of the kernel's own PostScript writer, judged by the
// first bytes of the file (at most 255).
bool isOwnEpsFile(const char* text, uint32_t length);

// Reads up to 255 bytes from the file's start; the count read, or -1.
int32_t readFirstBytes(int32_t file, char* text);

// True when the file is a raster PDF this filter wrote and is unchanged.
bool isOwnRasterPdf(int32_t file);

}  // namespace vn
