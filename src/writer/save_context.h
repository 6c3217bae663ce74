// The state of one fltSave call.
#pragma once

#include "vnpdf/records.h"
#include "writer/grow_array.h"
#include "writer/security.h"

#include <cstdint>

namespace vn {

enum PageMode : int32_t { kModeOverwrite = 0, kModeAppend = 1, kModeInsert = 2, kModeReplace = 3 };
enum ImageCoding : int32_t {
    kCodingRaw = 0,
    kCodingFaxG3OneD = 1,
    kCodingFaxG3TwoD = 2,
    kCodingFaxG4 = 3,
    kCodingJpeg = 4,
    kCodingLzw = 7,
};
enum TextWrap : int32_t { kWrapNone = 0, kWrapAscii85 = 1, kWrapAsciiHex = 2 };

// Where one object starts in the file; the writer lists these in writing order, which need not be
// the order of their numbers.
struct ObjectOffsetEntry {
    int32_t offset;
    int32_t objectNumber;
    int32_t inUse;
};

// Begins all zero except lineLength, which the constructor sets to 72.
struct WrapEncoderState {
    int32_t lineLength;
    int32_t column;
    // ASCII85 codes four bytes as five characters, hence the size of this group.
    uint8_t group[4];
    int32_t groupCount;
    uint8_t output[1024];
    int32_t outputFill;
};

// Copying is deleted because the destructor closes the file: two copies would close one handle
// twice.
struct SaveContext {
    explicit SaveContext(SaveRequest* request);
    ~SaveContext();
    SaveContext(const SaveContext&) = delete;
    SaveContext& operator=(const SaveContext&) = delete;

    // Must outlive this object, as the destructor calls its releaseBitmap and stores flags back
    // into it.
    SaveRequest* request;
    KernelBitmap* preparedBitmap;
    uint8_t* conversionRecord;      // colour table at byte 8: blue, green, red, reserved
    // The value -1 means that no file is open.
    int32_t file;
    // Non-null tells the destructor that there is a prepared bitmap to release.
    uint8_t* rowBuffer;
    int32_t mode;
    int32_t pageNumber;
    int32_t pageCount;
    int32_t coding;
    int32_t wrap;
    int32_t newFile;
    GrowArray offsets;              // ObjectOffsetEntry, in the order written
    ObjectOffsetEntry current;
    int32_t imageIndex;
    GrowArray pageList;             // page object numbers
    int32_t lastGroupFirst;
    int32_t obj1Offset;
    int32_t pagesOffset;
    int32_t prevStartxref;
    int32_t xrefSize;
    int32_t replacedOffset;
    int32_t subsampling;
    WrapEncoderState wrapState;
    SecurityState security;
};

}  // namespace vn
