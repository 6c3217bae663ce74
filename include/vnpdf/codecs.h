// The codec libraries of the toolkit and the kernel's format numbers of coded
// image data: what the writer hands to V_SaveRawFax, fltSaveBuffer and the
// kernel's saveToFile and saveToMemory, and what they hand back.
#pragma once

#include "vnpdf/abi.h"
#include "vnpdf/records.h"

#include <cstdint>

// The fixed file names the codec libraries are loaded by.
#ifdef _WIN32
constexpr char kFaxLibraryName[] = "VNFAX.DLL";
constexpr char kJpegLibraryName[] = "VNCMP.DLL";
#else
constexpr char kFaxLibraryName[] = "libvnfax.so";
constexpr char kJpegLibraryName[] = "libvncmp.so";
#endif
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

// The format numbers of the three CCITT kinds and of the three JPEG
// sub-samplings, in the order of their kind and sub-sampling numbers: kind 0
// Group 3 one-dimensional, 1 Group 3 two-dimensional, 2 Group 4;
// sub-sampling 0 4:4:4, 1 4:2:2, 2 4:2:0.
constexpr int32_t kCodedFaxNumbers[] = {kCodedFaxG3OneD, kCodedFaxG3TwoD, kCodedFaxG4};
constexpr int32_t kCodedJpegNumbers[] = {kCodedJpeg444, kCodedJpeg422, kCodedJpeg420};
constexpr int32_t kCodedVariantCount = 3;

// The format number of a fax kind or JPEG sub-sampling of 0 to 2.
constexpr int32_t codedFaxNumber(int32_t kind) { return kCodedFaxNumbers[kind]; }
constexpr int32_t codedJpegNumber(int32_t subsampling) { return kCodedJpegNumbers[subsampling]; }

// The fax kind or JPEG sub-sampling of a format number; -1 for any other number.
constexpr int32_t codedFaxKind(int32_t formatNumber)
{
    for (int32_t kind = 0; kind < kCodedVariantCount; ++kind)
        if (kCodedFaxNumbers[kind] == formatNumber)
            return kind;
    return -1;
}
constexpr int32_t codedJpegSubsampling(int32_t formatNumber)
{
    for (int32_t subsampling = 0; subsampling < kCodedVariantCount; ++subsampling)
        if (kCodedJpegNumbers[subsampling] == formatNumber)
            return subsampling;
    return -1;
}

// The grey level the coders give a colour, for 8-bit JPEG rows whose
// indexes stand for colours rather than grey levels.
constexpr uint8_t greyLevelOf(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint8_t((299u * red + 587u * green + 114u * blue + 500u) / 1000u);
}

// The grey levels of the 256 colours of a conversion record's colour table
// (entries of blue, green, red, reserved); false when every index is its own
// level already, a grey ramp that needs no mapping.
inline bool colourTableGreyLevels(const uint8_t* colourTable, uint8_t levels[256])
{
    bool mapped = false;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* entry = colourTable + 4 * i;
        levels[i] = greyLevelOf(entry[2], entry[1], entry[0]);
        mapped = mapped || levels[i] != i;
    }
    return mapped;
}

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
