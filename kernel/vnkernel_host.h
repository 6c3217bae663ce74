// Host API of the imaging kernel (libvnkernel.so), for programs that drive a
// filter library: bitmaps, the load and save callbacks the kernel puts into
// request records, loading a filter by file name, building request records,
// PNG files and result texts. Nothing here prints or throws.
//
// The fourteen kernel services themselves are declared in
// vnpdf/kernel_services.h.
#pragma once

#include "vnpdf/abi.h"
#include "vnpdf/io_context.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/records.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vnk {

// ---------------------------------------------------------------------------
// Bitmaps

// One colour table entry, in the byte order of a Windows DIB colour table.
struct BitmapColour {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
};

// Values of KernelBitmap.rowOrder: 1 when stored row 0 is the top row; any
// other value means stored row 0 is the bottom row, as in a Windows DIB.
constexpr int32_t kRowOrderTopDown = 1;
constexpr int32_t kRowOrderBottomUp = 4;

// Test options of rowCallback for one bitmap. Calls are counted from 1.
struct RowDeliveryOptions {
    int32_t stopAtCall;     // this call stores its rows, then answers -29; 0: never
    int32_t failAtCall;     // this call stores nothing and answers failResult; 0: never
    int32_t failResult;     // -7 unless changed
};

// What rowCallback and setBitmapPalette saw for one bitmap.
struct RowDeliveryLog {
    int32_t calls;              // rowCallback calls, refused ones included
    int32_t rowsStored;
    uint32_t firstFlags;        // row flags of the first and of the latest call
    uint32_t lastFlags;
    int32_t firstRowIndex;
    int32_t lastRowIndex;
    int32_t lastRowCount;
    int32_t rowsOutOfSequence;  // calls whose first row is not the one after the previous call's rows (0 first)
    uint32_t lastCallbackData;
    const FileInfo* lastFileInfo;
    int32_t paletteCalls;       // setBitmapPalette calls that changed the colours
    int32_t callsBeforePalette; // row calls made before the first such palette call; -1: none yet
};

// A kernel bitmap. It begins with the KernelBitmap record, so its address can
// be handed to a filter as a KernelBitmap*. Pixels are packed most significant
// bit first at 1, 2 and 4 bits per pixel; 8 or fewer bits are colour table
// indexes; 16-bit pixels are little-endian 5-5-5 (blue in the low bits);
// 24-bit pixels are stored blue, green, red and 32-bit pixels blue, green,
// red, unused, as in Windows DIBs.
struct Bitmap {
    KernelBitmap header;
    uint8_t* pixels;            // height rows of header.bytesPerLine bytes, in stored order
    BitmapColour colours[256];  // the palette at 8 or fewer bits per pixel
    int32_t colourCount;        // entries of colours in use (0 above 8 bits per pixel)
    RowDeliveryOptions delivery;
    RowDeliveryLog deliveryLog;
};

static_assert(std::is_standard_layout<Bitmap>::value && offsetof(Bitmap, header) == 0,
              "a Bitmap begins with its KernelBitmap record");

// ((width x bitsPerPixel + 31) / 32) x 4, or -1 when it does not fit 32 bits.
int32_t bytesPerLineFor(int32_t width, int32_t bitsPerPixel);

// A zero-filled bitmap of 1, 2, 4, 8, 16, 24 or 32 bits per pixel; below 16
// bits its colour table is a grey ramp (index i is level i x 255 / (2^bpp - 1)).
// Null for a bad argument, a size beyond 2^31 - 1 bytes, or no memory.
// The caller frees it with freeBitmap.
Bitmap* createBitmap(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowOrder,
                     int32_t xResolution, int32_t yResolution);
// A bottom-up bitmap sized as fltInfo described the page (width, height,
// bitsPerPixel, resolutions of the FileInfo).
Bitmap* createPageBitmap(const FileInfo* fileInfo);
void freeBitmap(Bitmap* bitmap);

// The kernel bitmap behind a KernelBitmap*, or null when the record was not
// made by createBitmap.
Bitmap* asBitmap(KernelBitmap* bitmap);
const Bitmap* asBitmap(const KernelBitmap* bitmap);

// Row storedRow (0 is the first stored row), or null outside the bitmap.
uint8_t* bitmapRow(Bitmap* bitmap, int32_t storedRow);
const uint8_t* bitmapRow(const Bitmap* bitmap, int32_t storedRow);
// The stored index of the row y rows below the top of the picture.
int32_t storedRowFromTop(const KernelBitmap* bitmap, int32_t y);

// A pixel's raw value: the colour table index at 8 or fewer bits, the 16-bit
// word, or 0xRRGGBB at 24 and 32 bits. 0 outside the bitmap.
uint32_t pixelValue(const Bitmap* bitmap, int32_t x, int32_t storedRow);
// Stores a raw value as pixelValue answers it; nothing outside the bitmap.
void setPixelValue(Bitmap* bitmap, int32_t x, int32_t storedRow, uint32_t value);
// A pixel's colour (through the colour table at 8 or fewer bits).
BitmapColour pixelColour(const Bitmap* bitmap, int32_t x, int32_t storedRow);

// Reverses the stored rows and switches rowOrder between top-down and
// bottom-up, so the picture stays the same. 1, or -13 for a null bitmap.
int32_t flipBitmapRows(Bitmap* bitmap);

// ---------------------------------------------------------------------------
// Load callbacks (LoadRequest.rowCallback, LoadRequest.getResourceDirectory)

// Stores rowCount rows of bytesPerLine bytes each into the bitmap, which must
// come from createBitmap. Row index r is the r-th row from the bottom of the
// picture (FileInfo.rowOrder 4), wherever the bitmap keeps it. Answers 1; -29
// or the fail result at the calls the bitmap's delivery options name; -13
// for a foreign bitmap, a null row or rows outside the bitmap.
int32_t VN_STDCALL rowCallback(FileInfo* fileInfo, KernelBitmap* bitmap, uint8_t* row, uint32_t rowFlags,
                               int32_t rowIndex, int32_t rowCount, uint32_t callbackData);

// Writes the configured resource directory into buffer and answers 1; 0 when
// none is configured or it does not fit bufferSize with its terminating NUL.
int32_t VN_STDCALL getResourceDirectory(char* buffer, int32_t bufferSize);
// Sets the directory getResourceDirectory answers, for all threads; null,
// empty or longer than 1023 bytes: none (the default).
void setResourceDirectory(const char* directory);

// ---------------------------------------------------------------------------
// Save callbacks (SaveRequest.prepareBitmap, getRows, releaseBitmap)
//
// prepareBitmap prepares a bitmap from createBitmap for reading its rows at
// 1, 2, 4, 8 or 24 bits per pixel. It answers 1 with:
// - prepared: a KernelBitmap with the source's width, height, rowOrder and
//   resolutions, the requested bitsPerPixel and its bytesPerLine;
// - rowBuffer: bytesPerLine bytes;
// - conversionRecord: an opaque record whose colour table starts at byte 8
//   (four bytes per entry: blue, green, red, reserved; 256 entries), giving
//   the colours the converted indexes stand for at 8 or fewer bits.
// flags come back unchanged; passA and passB are not used. -13 for a foreign
// bitmap, a null out pointer or a depth other than 1, 2, 4, 8 and 24; -1
// when memory runs out (nothing is then left allocated).
//
// Conversion of the pixels:
// - to 24 bits: every pixel's colour, in red, green, blue byte order;
// - to the source's own palette depth: the indexes and the colour table are
//   kept, except that 1-bit output always has the darker colour at index 0
//   (the bits are inverted when the source has them the other way round), as
//   readers of 1-bit images take 0 for black;
// - palette source with fewer bits than asked: the indexes and colours are
//   kept, the unused entries are black;
// - otherwise (colour, or a palette with more bits than asked): grey levels.
//   The luminance (299 red + 587 green + 114 blue + 500) / 1000 is rounded to
//   the nearest of the 2^bpp levels i x 255 / (2^bpp - 1); the colour table is
//   that grey ramp.
//
// getRows converts rowCount stored rows, starting at rowIndex (stored order,
// as the source's rowOrder says), into rowBuffer, bytesPerLine bytes each with
// zero padding; 1, or -13 for a bad index, count or record.
//
// releaseBitmap frees what prepareBitmap made and clears the three out
// values; 1, or -13 when the conversion record is not one of prepareBitmap's
// (then nothing is freed or cleared).
int32_t VN_STDCALL prepareBitmap(KernelBitmap* source, KernelBitmap** prepared, int32_t bitsPerPixel,
                                 uint32_t* flags, uint8_t** rowBuffer, int32_t one, uint32_t passA,
                                 uint32_t passB, uint8_t** conversionRecord);
int32_t VN_STDCALL getRows(KernelBitmap* source, KernelBitmap* prepared, uint8_t* rowBuffer, int32_t rowIndex,
                           int32_t rowCount, uint32_t flags, uint32_t passA, uint32_t passB,
                           uint8_t* conversionRecord);
int32_t VN_STDCALL releaseBitmap(KernelBitmap* source, KernelBitmap** prepared, uint32_t* flags,
                                 uint8_t** rowBuffer, uint8_t** conversionRecord);

// saveToFile (SaveRequest.saveToFile) writes a file holding exactly the coded
// data of the bitmap: CCITT data of its 1-bit rows when isFax is 1 (format
// numbers 66, 67, 68, as libvnfax.so codes them), else JPEG (format numbers
// 10, 23, 21 for 4:4:4, 4:2:2, 4:2:0; quality as the kernel's compression
// factor) at the depth of the bitmap's live preparation (8: grey levels,
// 24: colour), or without one grey for grey palettes and colour otherwise.
// 1; -13 for a bad argument; -14 when the file cannot be created; -5 when
// writing fails; -1 when memory runs out; -723 when the kernel's coder
// library (libvnkernel_coders.so, beside the kernel) cannot be loaded.
int32_t VN_STDCALL saveToFile(const char* fileName, KernelBitmap* bitmap, int32_t formatNumber, int32_t zero1,
                              int32_t quality, int32_t isFax, int32_t zero2, int32_t zero3, int32_t zero4);
// saveToMemory (SaveRequest.saveToMemory) codes the bitmap's rows at
// bitsPerPixel (as getRows gives them, in stored order from the top row) as
// LZW data for /LZWDecode with its default early change, format number 178.
// The handle is movable global memory of the platform layer (a C heap block)
// that the caller frees. 1; -13; -1; -723 as for saveToFile.
int32_t VN_STDCALL saveToMemory(void** memoryHandle, KernelBitmap* bitmap, int32_t formatNumber,
                                int32_t bitsPerPixel, int32_t quality, uint32_t* size, int32_t zero);


using ::kConversionColourTableOffset;

// A new bitmap holding source converted to bitsPerPixel (1, 2, 4, 8, 24)
// through prepareBitmap and getRows, with the same row order; its colour
// table is the conversion record's. 1, or the callbacks' failure, or -1.
int32_t convertBitmap(KernelBitmap* source, int32_t bitsPerPixel, Bitmap** converted);

// ---------------------------------------------------------------------------
// Call counters, for tests (process-wide).

struct KernelCounters {
    int32_t threadSetupCalls;       // kernelThreadSetup
    int32_t getThreadStateCalls;    // getKernelThreadState
    int32_t setThreadStateCalls;    // setKernelThreadState
    uint32_t lastThreadStateSet;    // value of the latest setKernelThreadState
    int32_t paletteCalls;           // setBitmapPalette
    int32_t reorderCalls;           // reorderBitmap
    int32_t prepareCalls;           // prepareBitmap, failed ones included
    int32_t preparedBitmaps;        // prepareBitmap calls that answered 1
    int32_t releasedBitmaps;        // releaseBitmap calls that freed a preparation
    int32_t livePreparations;       // prepared and not yet released; not reset
};

KernelCounters kernelCounters();
// Sets every counter except livePreparations back to 0.
void resetKernelCounters();

// ---------------------------------------------------------------------------
// Filter libraries

typedef int32_t(VN_STDCALL* FilterEntry)(void* request);
typedef int32_t(VN_STDCALL* FilterMainEntry)(void* module, uint32_t reason, void* reserved);

// A loaded filter library. On Linux the filter's process attach runs from
// the library's own constructor when it is loaded, so hosts do not call
// dllMain themselves.
struct FilterLibrary {
    void* handle;
    FilterMainEntry dllMain;
    FilterEntry fltInfo;
    FilterEntry fltLoad;
    FilterEntry fltSave;
    FilterEntry fltDeletePage;
    char errorText[256];    // why the latest load failed; empty after success
};

// Loads the library by file name and resolves DllMain, fltInfo, fltLoad,
// fltSave and fltDeletePage by name. 1; -10 when the library cannot be
// loaded; -13 when an argument is null or an export is missing (the library
// is then unloaded again). On failure library holds no handle.
int32_t loadFilterLibrary(const char* fileName, FilterLibrary* library);
// Unloads a library loaded by loadFilterLibrary and clears the record.
void unloadFilterLibrary(FilterLibrary* library);
// Any other export of the loaded library by name, or null.
void* findFilterExport(const FilterLibrary* library, const char* name);

// ---------------------------------------------------------------------------
// Caller context: the record a request's threadValue points to

// The IoContext layout the filter copies from on every bind (vnpdf/io_context.h):
// the five I/O functions at bytes 4 to 20, their caller data at 24 to 40,
// settings A to D at 44 to 56, the kernel thread state at 388. 392 bytes.
using CallerContext = ::IoContext;

// Fills a caller context with the kernel's defaults: the kernel's five file
// functions with caller data 0, settings 7, 150, 150, 1 and 0x7FFFFFFF, 0, 0,
// -100, 1, the temporary directory ($TMPDIR or /tmp/, ending in "/"), and the
// calling thread's getKernelThreadState.
void initCallerContext(CallerContext* context);

// ---------------------------------------------------------------------------
// Request records
//
// Each create function answers a zero-filled request with its own sub-records
// and a copy of the file name, or null when memory runs out; the host may
// change any field afterwards, pointers included, and must free the request
// with the matching free function, which frees what create made (not what
// the host put in). threadValue may be null (no binding); SaveRequest and
// DeleteRequest keep it as their 32-bit word.

// fileName (may be null), its kernel handle in file (kernelOpen read-only;
// -1 when it cannot be opened; closed by freeInfoRequest), a FileInfo and a
// PageSelection with pageNumber.
InfoRequest* createInfoRequest(const char* fileName, int32_t pageNumber, int32_t xResolution,
                               int32_t yResolution, int32_t bitsPerPixel, void* threadValue);
void freeInfoRequest(InfoRequest* request);

// fileName (may be null), a copy of fileInfo (zeroed when null) with a
// PageSelection holding pageNumber, bitmap, rowCallback and
// getResourceDirectory of this kernel, a zeroed loadOptions block of
// kLoadOptionsSize bytes.
constexpr int32_t kLoadOptionsSize = 1164;
LoadRequest* createLoadRequest(const char* fileName, const FileInfo* fileInfo, KernelBitmap* bitmap,
                               int32_t pageNumber, int32_t xResolution, int32_t yResolution,
                               void* threadValue);
void freeLoadRequest(LoadRequest* request);

// fileName, bitmap, bitsPerPixel, formatCode, the three bitmap callbacks and
// the two savers of this kernel, and SaveOptions with flags 0 and pageNumber
// -1 (append to an existing file).
SaveRequest* createSaveRequest(const char* fileName, KernelBitmap* bitmap, int32_t bitsPerPixel,
                               int32_t formatCode, void* threadValue);
void freeSaveRequest(SaveRequest* request);

DeleteRequest* createDeleteRequest(const char* fileName, int32_t pageNumber, void* threadValue);
void freeDeleteRequest(DeleteRequest* request);

// ---------------------------------------------------------------------------
// PNG files

// Reads a PNG file into a new bitmap with the given row order: grey images of
// 1, 2, 4 and 8 bits become bitmaps of that depth with a grey palette (16-bit
// and grey-alpha images 8-bit grey), palette images palette bitmaps of their
// depth, RGB and RGBA images 24-bit bitmaps. Sixteen-bit samples are scaled
// to eight bits with rounding. Transparent pixels (alpha, tRNS) are put on
// white paper: alpha images and grey or RGB images with a tRNS colour become
// 8-bit grey or 24-bit bitmaps of the composited colours, palette images keep
// their indexes with composited palette colours. Resolutions come from pHYs
// (0 without). Pictures past the caps below are refused before any pixel
// memory is taken. 1; -14 when the file cannot be opened; -7 when it is not
// a readable PNG (a side past kPngMaxSide included); -1 when memory runs out
// or the bitmap or decoded samples would take more than their cap; -13 for a
// null argument; -723 when the kernel's coder library cannot be loaded.
int32_t readPngFile(const char* fileName, int32_t rowOrder, Bitmap** bitmap);

// The caps of readPngFile: pixels a side, bytes of the bitmap, and bytes of
// the samples that pictures with transparency decode into before they are
// composited (four a pixel against the bitmap's three).
constexpr uint32_t kPngMaxSide = 1000000;
constexpr uint64_t kPngMaxBitmapBytes = uint64_t(512) << 20;
constexpr uint64_t kPngMaxSampleBytes = kPngMaxBitmapBytes / 3 * 4;

// A PNG picture as readPngFile would take it, worked out from the chunks
// before its image data, whatever its size.
struct PngPictureSize {
    uint32_t width;
    uint32_t height;
    int32_t bitsPerPixel;  // of the bitmap it becomes
    uint64_t bitmapBytes;
    uint64_t sampleBytes;  // of the decoded samples; 0 when they go straight into the bitmap
};
// 1; -14 when the file cannot be opened; -7 when its header chunks are not a
// readable PNG; -13 for a null argument.
int32_t readPngPictureSize(const char* fileName, PngPictureSize* size);

// Writes the bitmap as a PNG file: 1-bit black and white (either order) as
// 1-bit grey, other bitmaps of 8 or fewer bits per pixel as a palette image of
// the same depth (all 2^bpp colour table entries), 16, 24 and 32 bits as
// 8-bit RGB.
// 1; -14 when the file cannot be created; -5 when writing fails (the partial
// file is removed); -13 for a null argument; -1 when memory runs out; -723
// when the kernel's coder library cannot be loaded.
int32_t writePngFile(const char* fileName, const Bitmap* bitmap);

}  // namespace vnk

// The meaning of a result code of the filter or the kernel, as a short
// English phrase ("unknown result" for codes nobody answers). Never null.
extern "C" const char* vnkResultMessage(int32_t code);

