// The interpreter's display device: the callback table given to each
// instance, one DeviceRecord per open device in a process-wide list, and the
// delivery of a finished page to the kernel row by row.
#pragma once

#include "interp/interpreter_block.h"

#include <cstdint>

extern "C" {

// The display device interface's callback table, version 1.0. The
// interpreter calls these with the C calling convention.
struct DisplayCallbacks {
    int32_t structureSize;
    int32_t versionMajor;
    int32_t versionMinor;
    int32_t (*open)(void* handle, void* device);
    int32_t (*preclose)(void* handle, void* device);
    int32_t (*close)(void* handle, void* device);
    int32_t (*presize)(void* handle, void* device, int32_t width, int32_t height, int32_t raster, uint32_t format);
    int32_t (*size)(void* handle, void* device, int32_t width, int32_t height, int32_t raster, uint32_t format,
                    uint8_t* image);
    int32_t (*sync)(void* handle, void* device);
    int32_t (*page)(void* handle, void* device, int32_t copies, int32_t flush);
    int32_t (*update)(void* handle, void* device, int32_t x, int32_t y, int32_t width, int32_t height);
    void* (*memoryAllocate)(void* handle, void* device, unsigned long size);
    int32_t (*memoryFree)(void* handle, void* device, void* memory);
};

#pragma pack(push, 1)
struct BitmapInfoHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t imageSize;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t coloursUsed;
    uint32_t coloursImportant;
};
#pragma pack(pop)

}  // extern "C"

static_assert(sizeof(void*) != 4 || sizeof(DisplayCallbacks) == 52, "the version 1.0 table is 52 bytes");
static_assert(sizeof(BitmapInfoHeader) == 40, "a BITMAPINFOHEADER is 40 bytes");

namespace vn {

// Bits of the display device's format word.
enum : uint32_t {
    kDisplayColoursNative = 0x01,
    kDisplayColoursGrey = 0x02,
    kDisplayColoursRgb = 0x04,
    kDisplayColoursCmyk = 0x08,
    kDisplayColoursMask = 0x0F,
    kDisplayAlphaMask = 0xF0,
    kDisplayUnusedLast = 0x80,
    kDisplayDepth1 = 0x100,
    kDisplayDepth4 = 0x400,
    kDisplayDepth8 = 0x800,
    kDisplayDepth16 = 0x2000,
    kDisplayDepthMask = 0xFF00,
    kDisplayLittleEndian = 0x10000,
    kDisplayBottomFirst = 0x20000,
};

// Row flags handed to the kernel with every row.
constexpr uint32_t kRowFlagsEvery = 0x03;
constexpr uint32_t kRowFlagFirst = 0x04;
constexpr uint32_t kRowFlagLast = 0x08;

// One display device of the interpreter, from its open to its close.
struct DeviceRecord {
    void* callerHandle;
    void* device;           // with callerHandle, the record's key
    int32_t raster;         // bytes per row of the interpreter's image
    uint32_t format;
    uint8_t* image;         // the interpreter's image, rows in the order the format word gives
    BitmapInfoHeader header;
    void* palette;          // a platform palette object, or null
    int32_t rowBytes;       // ((bitCount x width + 31) / 8), down to a multiple of 4
    DeviceRecord* next;
    // 0, or the native palette format that the header, palette and rowBytes
    // describe while the image holds 24-bit rows (format) to be reduced to it.
    uint32_t paletteFormat;
};

// The table every instance is given; it lives as long as the library.
DisplayCallbacks* displayCallbackTable();

// Hands the record's raster to the request's kernel bitmap through its
// rowCallback, bottom row first: 1 when every row was taken, -1780 when the
// kernel asked to stop, -1 on any other failure, a row or crop buffer that
// cannot be had included (the page callbacks turn that into -728, as every
// failed delivery). Leaves the kernel's last answer in the block's status.
int32_t deliverPage(InterpreterBlock* block, DeviceRecord* record);

// Palette entry index of a native or grey format, as red, green, blue.
void displayPaletteEntry(uint32_t format, uint32_t index, uint8_t* red, uint8_t* green, uint8_t* blue);

// Open display devices in the process, for tests.
int32_t displayDeviceCount();

}  // namespace vn
