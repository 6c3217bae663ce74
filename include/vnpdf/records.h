// The records the kernel shares with the filter. They are laid out by the
// kernel: byte-packed, little-endian, 32-bit pointers. Only the named fields
// are read or written by the filter; the reserved bytes belong to the kernel.
#pragma once

#include "vnpdf/abi.h"

#include <cstdint>

extern "C" {

#pragma pack(push, 1)

// The kernel's bitmap descriptor.
struct KernelBitmap {
    uint8_t reserved0[12];
    int32_t width;          // pixels per row
    int32_t height;         // rows
    int32_t bitsPerPixel;   // at 8 or fewer the bitmap carries a palette
    int32_t bytesPerLine;   // bytes per stored row
    uint8_t reserved28[20];
    int32_t rowOrder;       // 1 when the first stored row is the top row
    uint8_t reserved52[20];
    int32_t xResolution;    // dots per inch
    int32_t yResolution;
    uint8_t reserved80[48];
};

// A kernel record of which the filter uses the page number only.
struct PageSelection {
    uint8_t reserved0[20];
    int32_t pageNumber;     // counted from 1
    uint8_t reserved24[8];
};

// Filled by fltInfo, read by fltLoad and the render jobs.
struct FileInfo {
    uint8_t reserved0[4];
    int32_t formatCode;     // 146 PDF, 222 PostScript, 16 EPS
    uint8_t reserved8[16];
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    uint8_t reserved36[4];
    int32_t imageSize;
    uint8_t reserved44[20];
    int32_t rowOrder;       // always 4: the bottom row comes first
    uint8_t reserved68[4];
    int32_t pageNumber;
    int32_t pageCount;
    int32_t xResolution;
    int32_t yResolution;
    uint32_t detectFlags;   // 0x40000000: take unknown files as PostScript
    uint8_t reserved92[36];
};

// The kernel's I/O functions and their caller data (see IoContext).
typedef int32_t(VN_STDCALL* KernelOpenFunction)(const char* name, int32_t flags, int32_t mode, ThreadWord data);
typedef int32_t(VN_STDCALL* KernelReadFunction)(int32_t handle, void* buffer, uint32_t count, ThreadWord data);
typedef int32_t(VN_STDCALL* KernelWriteFunction)(int32_t handle, const void* buffer, uint32_t count, ThreadWord data);
typedef int32_t(VN_STDCALL* KernelSeekFunction)(int32_t handle, int32_t offset, int32_t origin, ThreadWord data);
typedef int32_t(VN_STDCALL* KernelCloseFunction)(int32_t handle, ThreadWord data);

// Receives one delivered row: (fileInfo, bitmap, row bytes, row flags, row
// index, row count 1, callbackData) -> 1 to go on, -29 to stop.
typedef int32_t(VN_STDCALL* RowCallback)(FileInfo* fileInfo, KernelBitmap* bitmap, uint8_t* row,
                                         uint32_t rowFlags, int32_t rowIndex, int32_t rowCount,
                                         uint32_t callbackData);
// Writes the interpreter's resource directory into buffer; 1 when it did.
typedef int32_t(VN_STDCALL* ResourceDirectoryCallback)(char* buffer, int32_t bufferSize);

struct InfoRequest {
    const char* fileName;
    int32_t file;               // the kernel's open handle of the same file
    FileInfo* fileInfo;
    uint8_t reserved12[48];
    void* threadValue;          // the caller's IoContext
    uint8_t reserved64[84];
    int32_t xResolution;
    int32_t yResolution;
    int32_t bitsPerPixel;       // 0 lets the filter choose
    uint8_t reserved160[8];
    char password[64];
    uint32_t flags;
    uint8_t reserved236[404];
    PageSelection* pageSelection;
};

struct LoadRequest {
    const char* fileName;
    KernelBitmap* bitmap;
    uint8_t reserved8[4];
    RowCallback rowCallback;
    uint32_t callbackData;
    uint8_t reserved20[68];
    FileInfo* fileInfo;
    uint8_t* loadOptions;       // its word at byte 1160 carries option bits
    uint8_t reserved96[112];
    int32_t platformFonts;
    int32_t xResolution;
    int32_t yResolution;
    uint8_t reserved220[4];
    int32_t textAlphaBits;
    int32_t graphicsAlphaBits;
    char password[64];
    uint32_t flags;
    uint8_t reserved300[1452];
    void* threadValue;
    uint8_t reserved1756[68];
    PageSelection* pageSelection;
    uint8_t reserved1828[4];
    ResourceDirectoryCallback getResourceDirectory;
};

// Format codes of FileInfo.formatCode; 146 is also SaveRequest's code of
// uncoded image data.
constexpr int32_t kFormatPdf = 146;
constexpr int32_t kFormatPostScript = 222;
constexpr int32_t kFormatEps = 16;

// A file name the filter opens by name (its own reads, the interpreter's)
// holds fewer bytes than this, its NUL included.
constexpr uint32_t kFilterPathSize = 260;

// Option bits of InfoRequest.flags and LoadRequest.flags.
enum : uint32_t {
    kOptionWholePage = 0x01,
    kOptionNoPause = 0x10,
};
constexpr uint32_t kLoadOptionRefused = 0x20000000;  // in the loadOptions word at byte 1160
constexpr int32_t kLoadOptionsWordOffset = 1160;
constexpr uint32_t kDetectAsPostScript = 0x40000000;

struct SaveRequest;

// Save callbacks of the kernel (bitmap preparation and row reading).
// prepareBitmap hands out a conversion record whose colour table (4 bytes an
// entry: blue, green, red, 0) starts at this byte.
constexpr int32_t kConversionColourTableOffset = 8;
typedef int32_t(VN_STDCALL* PrepareBitmapCallback)(KernelBitmap* source, KernelBitmap** prepared,
                                                   int32_t bitsPerPixel, uint32_t* flags,
                                                   uint8_t** rowBuffer, int32_t one, uint32_t passA,
                                                   uint32_t passB, uint8_t** conversionRecord);
typedef int32_t(VN_STDCALL* ReleaseBitmapCallback)(KernelBitmap* source, KernelBitmap** prepared,
                                                   uint32_t* flags, uint8_t** rowBuffer,
                                                   uint8_t** conversionRecord);
typedef int32_t(VN_STDCALL* GetRowsCallback)(KernelBitmap* source, KernelBitmap* prepared,
                                             uint8_t* rowBuffer, int32_t rowIndex, int32_t rowCount,
                                             uint32_t flags, uint32_t passA, uint32_t passB,
                                             uint8_t* conversionRecord);
// (temporary file name, bitmap, format number, 0, quality, 1 fax / 0 JPEG, 0, 0, 0)
typedef int32_t(VN_STDCALL* SaveToFileCallback)(const char* fileName, KernelBitmap* bitmap,
                                                int32_t formatNumber, int32_t zero1, int32_t quality,
                                                int32_t isFax, int32_t zero2, int32_t zero3,
                                                int32_t zero4);
// (out global memory handle, bitmap, 178, bitsPerPixel, quality, out size, 0)
typedef int32_t(VN_STDCALL* SaveToMemoryCallback)(void** memoryHandle, KernelBitmap* bitmap,
                                                  int32_t formatNumber, int32_t bitsPerPixel,
                                                  int32_t quality, uint32_t* size, int32_t zero);

struct SaveOptions {
    uint8_t reserved0[12];
    uint32_t flags;
    uint8_t reserved16[4];
    int32_t pageNumber;         // -1 appends after the last page
    uint8_t reserved24[8];
};

// SaveOptions.flags bits.
enum : uint32_t {
    kSaveReplace = 0x400,
    kSaveInsert = 0x800,
    kSaveAscii85 = 0x100000,
    kSaveAsciiHex = 0x200000,
    kSaveSizeByResolution = 0x1000000,
    kSaveThroughKernel = 0x20000000,
};
// SaveRequest.flags bits.
enum : uint32_t {
    kSaveFlagAppend = 4,
    kSaveFlagConverted = 0x1000,
};

struct SaveRequest {
    const char* fileName;
    KernelBitmap* bitmap;
    uint32_t bitsPerPixel;
    uint32_t formatCode;
    uint32_t flags;
    uint32_t passA;
    uint32_t passB;
    uint32_t qualityFactor;
    uint8_t reserved32[1662];
    PrepareBitmapCallback prepareBitmap;
    ReleaseBitmapCallback releaseBitmap;
    GetRowsCallback getRows;
    uint8_t reserved1706[4];
    SaveToFileCallback saveToFile;
    uint8_t reserved1714[204];
    ThreadWord threadValue;
    uint8_t reserved1922[4];
    char userPassword[255];
    char ownerPassword[255];
    uint32_t strongKey;
    uint32_t permissions;
    SaveOptions* options;
    uint8_t reserved2448[12];
    SaveToMemoryCallback saveToMemory;
};

struct DeleteRequest {
    const char* fileName;
    int32_t pageNumber;
    uint8_t reserved8[1650];
    ThreadWord threadValue;
};

#pragma pack(pop)

}  // extern "C"

VN_ASSERT_OFFSET(KernelBitmap, width, 12);
VN_ASSERT_OFFSET(KernelBitmap, height, 16);
VN_ASSERT_OFFSET(KernelBitmap, bitsPerPixel, 20);
VN_ASSERT_OFFSET(KernelBitmap, bytesPerLine, 24);
VN_ASSERT_OFFSET(KernelBitmap, rowOrder, 48);
VN_ASSERT_OFFSET(KernelBitmap, xResolution, 72);
VN_ASSERT_OFFSET(KernelBitmap, yResolution, 76);
VN_ASSERT_OFFSET(PageSelection, pageNumber, 20);
VN_ASSERT_OFFSET(FileInfo, formatCode, 4);
VN_ASSERT_OFFSET(FileInfo, width, 24);
VN_ASSERT_OFFSET(FileInfo, height, 28);
VN_ASSERT_OFFSET(FileInfo, bitsPerPixel, 32);
VN_ASSERT_OFFSET(FileInfo, imageSize, 40);
VN_ASSERT_OFFSET(FileInfo, rowOrder, 64);
VN_ASSERT_OFFSET(FileInfo, pageNumber, 72);
VN_ASSERT_OFFSET(FileInfo, pageCount, 76);
VN_ASSERT_OFFSET(FileInfo, xResolution, 80);
VN_ASSERT_OFFSET(FileInfo, yResolution, 84);
VN_ASSERT_OFFSET(FileInfo, detectFlags, 88);
VN_ASSERT_OFFSET(InfoRequest, fileName, 0);
VN_ASSERT_OFFSET(InfoRequest, file, 4);
VN_ASSERT_OFFSET(InfoRequest, fileInfo, 8);
VN_ASSERT_OFFSET(InfoRequest, threadValue, 60);
VN_ASSERT_OFFSET(InfoRequest, xResolution, 148);
VN_ASSERT_OFFSET(InfoRequest, yResolution, 152);
VN_ASSERT_OFFSET(InfoRequest, bitsPerPixel, 156);
VN_ASSERT_OFFSET(InfoRequest, password, 168);
VN_ASSERT_OFFSET(InfoRequest, flags, 232);
VN_ASSERT_OFFSET(InfoRequest, pageSelection, 640);
VN_ASSERT_OFFSET(LoadRequest, fileName, 0);
VN_ASSERT_OFFSET(LoadRequest, bitmap, 4);
VN_ASSERT_OFFSET(LoadRequest, rowCallback, 12);
VN_ASSERT_OFFSET(LoadRequest, callbackData, 16);
VN_ASSERT_OFFSET(LoadRequest, fileInfo, 88);
VN_ASSERT_OFFSET(LoadRequest, loadOptions, 92);
VN_ASSERT_OFFSET(LoadRequest, platformFonts, 208);
VN_ASSERT_OFFSET(LoadRequest, xResolution, 212);
VN_ASSERT_OFFSET(LoadRequest, yResolution, 216);
VN_ASSERT_OFFSET(LoadRequest, textAlphaBits, 224);
VN_ASSERT_OFFSET(LoadRequest, graphicsAlphaBits, 228);
VN_ASSERT_OFFSET(LoadRequest, password, 232);
VN_ASSERT_OFFSET(LoadRequest, flags, 296);
VN_ASSERT_OFFSET(LoadRequest, threadValue, 1752);
VN_ASSERT_OFFSET(LoadRequest, pageSelection, 1824);
VN_ASSERT_OFFSET(LoadRequest, getResourceDirectory, 1832);
VN_ASSERT_OFFSET(SaveRequest, fileName, 0);
VN_ASSERT_OFFSET(SaveRequest, bitmap, 4);
VN_ASSERT_OFFSET(SaveRequest, bitsPerPixel, 8);
VN_ASSERT_OFFSET(SaveRequest, formatCode, 12);
VN_ASSERT_OFFSET(SaveRequest, flags, 16);
VN_ASSERT_OFFSET(SaveRequest, passA, 20);
VN_ASSERT_OFFSET(SaveRequest, passB, 24);
VN_ASSERT_OFFSET(SaveRequest, qualityFactor, 28);
VN_ASSERT_OFFSET(SaveRequest, prepareBitmap, 1694);
VN_ASSERT_OFFSET(SaveRequest, releaseBitmap, 1698);
VN_ASSERT_OFFSET(SaveRequest, getRows, 1702);
VN_ASSERT_OFFSET(SaveRequest, saveToFile, 1710);
VN_ASSERT_OFFSET(SaveRequest, threadValue, 1918);
VN_ASSERT_OFFSET(SaveRequest, userPassword, 1926);
VN_ASSERT_OFFSET(SaveRequest, ownerPassword, 2181);
VN_ASSERT_OFFSET(SaveRequest, strongKey, 2436);
VN_ASSERT_OFFSET(SaveRequest, permissions, 2440);
VN_ASSERT_OFFSET(SaveRequest, options, 2444);
VN_ASSERT_OFFSET(SaveRequest, saveToMemory, 2460);
VN_ASSERT_OFFSET(SaveOptions, flags, 12);
VN_ASSERT_OFFSET(SaveOptions, pageNumber, 20);
VN_ASSERT_OFFSET(DeleteRequest, fileName, 0);
VN_ASSERT_OFFSET(DeleteRequest, pageNumber, 4);
VN_ASSERT_OFFSET(DeleteRequest, threadValue, 1658);
