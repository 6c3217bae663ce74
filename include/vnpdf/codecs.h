// The codec libraries of the toolkit and the kernel's format numbers of coded
// image data: what the writer hands to V_SaveRawFax, fltSaveBuffer and the
// kernel's saveToFile and saveToMemory, and what they hand back.
#pragma once

#include "vnpdf/abi.h"
#include "vnpdf/records.h"

#include <cstdint>

// The fixed file names the codec libraries are loaded by.
constexpr char kFaxLibraryName[] = "libvnfax.so";
constexpr char kJpegLibraryName[] = "libvncmp.so";
constexpr char kSaveRawFaxName[] = "V_SaveRawFax";
constexpr char kSaveBufferName[] = "fltSaveBuffer";

// Format numbers of coded data.
enum : int32_t {
    kCodedFaxG3OneD = 66,
    kCodedFaxG3TwoD = 67,
    kCodedFaxG4 = 68,
    kCodedJpeg444 = 10,
    kCodedJpeg422 = 23,
    kCodedJpeg420 = 21,
    kCodedLzw = 178,
};

// The format codes of SaveRequest.formatCode.
enum : int32_t {
    kSaveFormatRaw = 146,
    kSaveFormatFaxG3OneD = 147,
    kSaveFormatFaxG3TwoD = 148,
    kSaveFormatFaxG4 = 149,
    kSaveFormatJpeg444 = 150,
    kSaveFormatJpeg422 = 151,
    kSaveFormatJpeg420 = 152,
    kSaveFormatLzw = 179,
};

// reorderBitmap's arguments before saveToMemory: top-down rows, in place.
constexpr int32_t kReorderTopDown = 164;
constexpr int32_t kReorderInPlace = 1;

// The quality the JPEG coders get for format code 150, whatever the request says.
constexpr int32_t kBestJpegQuality = 2;

extern "C" {

// Writes the CCITT data of the source bitmap's 1-bit rows at the file
// handle's current position, through the I/O functions of the request's
// caller context: (request, file, source, bitsPerPixel, format number 66, 67
// or 68, flags, passA, passB, 0, 0, 0, 0). Below 1 on failure.
typedef int32_t(VN_STDCALL* SaveRawFaxProcedure)(SaveRequest* request, int32_t file, KernelBitmap* source,
                                                 int32_t bitsPerPixel, int32_t formatNumber, uint32_t flags,
                                                 uint32_t passA, uint32_t passB, int32_t zero1, int32_t zero2,
                                                 int32_t zero3, int32_t zero4);

// JPEG of the rows described by the 40-byte header into output: (rows,
// header, output, in: capacity / out: bytes produced, quality, 0, format
// number 10, 23 or 21, 0, 0). 1; -13 when the output does not fit.
typedef int32_t(VN_STDCALL* SaveBufferProcedure)(const uint8_t* rows, const uint8_t* header, uint8_t* output,
                                                 uint32_t* outputSize, int32_t quality, int32_t zero1,
                                                 int32_t formatNumber, int32_t zero2, int32_t zero3);

}  // extern "C"

// The 40-byte bitmap header of fltSaveBuffer: all zero but these.
constexpr uint32_t kBufferHeaderSize = 40;
constexpr uint32_t kBufferHeaderWidthAt = 4;          // 32 bits
constexpr uint32_t kBufferHeaderHeightAt = 8;         // 32 bits, negative: the first row is the top row
constexpr uint32_t kBufferHeaderBitsPerPixelAt = 14;  // 16 bits
