/*
 * Produces the stored bytes of a page's image, palette and plain streams. writeImageData picks a
 * route by coding: raw rows are streamed one at a time, fax data can be coded straight into the
 * output file, and the remaining routes gather coded bytes in a CodedData that storeCoded sends
 * out. StreamOutput receives the bytes last, after the text wrap if there is one, and reports the
 * stored length. Rows come from the request's getRows callback, and the conversion record handed
 * to it also supplies the colour table for the palette and the JPEG grey levels.
 */
#include "writer/image_data.h"

#include "platform/redirected_io.h"
#include "platform/system_services.h"
#include "vnpdf/codecs.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/results.h"
#include "writer/pdf_output.h"
#include "writer/raster_layout.h"
#include "writer/stored_length.h"
#include "writer/stream_output.h"
#include "writer/text_wrap.h"

#include <cstring>

namespace vn {

namespace {

constexpr char kFaxTempPrefix[] = "fax";
constexpr char kJpegTempPrefix[] = "jpg";

// The range test needs the fax codings to stay consecutive, with G3OneD lowest and G4 highest.
bool isFax(int32_t coding) { return coding >= kCodingFaxG3OneD && coding <= kCodingFaxG4; }

int32_t faxFormatNumber(int32_t coding) { return codedFaxNumber(coding - kCodingFaxG3OneD); }

// Subsampling 0 ignores the caller's quality factor and takes the best quality.
int32_t jpegQuality(const SaveContext& context)
{
    return context.subsampling == 0 ? kBestJpegQuality : int32_t(context.request->qualityFactor);
}

// Coded bytes held in memory: a kernel block or a locked global block.
struct CodedData {
    CodedData() = default;
    ~CodedData()
    {
        // Whichever owner is set gets released, so a route can return early at any point once it
        // has stored its block or handle here.
        if (block)
            kernelFree(block);
        if (globalHandle) {
            sys::globalUnlock(globalHandle);
            sys::globalFree(globalHandle);
        }
    }
    CodedData(const CodedData&) = delete;
    CodedData& operator=(const CodedData&) = delete;

    // Points into block or into the locked global memory and is never freed itself. It stays null
    // where a CodedData only serves to own a block, as with the JPEG staging buffer.
    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    uint8_t* block = nullptr;
    void* globalHandle = nullptr;
};

// A loaded codec library, released when the scope ends.
struct CodecLibrary {
    explicit CodecLibrary(const char* name) : handle(sys::loadSiblingLibrary(name)) {}
    ~CodecLibrary() { sys::freeLibrary(handle); }
    CodecLibrary(const CodecLibrary&) = delete;
    CodecLibrary& operator=(const CodecLibrary&) = delete;
    // A library that did not load and a procedure that was not found both give null, so callers
    // need one test for kErrorCodecMissing.
    void* procedure(const char* name) const { return handle ? sys::findProcedure(handle, name) : nullptr; }
    void* handle;
};

// The kernel saver's temporary file, in a folder of its own that only the
// owner can change: saveToFile writes it by name and it is read back by
// name, and no other user can put another file in its place in between.
// File and folder are deleted when the scope ends.
struct TemporaryFile {
    // An empty string means there is nothing to delete, which keeps the destructor right after a
    // create that failed halfway.
    TemporaryFile() { folder[0] = name[0] = '\0'; }
    ~TemporaryFile()
    {
        // The file goes first, since a folder must be empty before it can be removed.
        if (name[0])
            sys::deleteFile(name);
        if (folder[0])
            sys::deleteFolder(folder);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // An empty new file in a new private folder of the temporary folder.
    bool create(const char* prefix)
    {
        char base[sys::kMaxPath];
        // On failure the buffer may hold a path that was not created here, so it is emptied to
        // keep the destructor away from it.
        if (!sys::tempPath(base, sizeof base) || !sys::createTempFolder(base, prefix, folder)) {
            folder[0] = '\0';
            return false;
        }
        // When only this step fails, folder stays set and the destructor still removes the new
        // folder.
        if (!sys::tempFileName(folder, prefix, 0, name)) {
            name[0] = '\0';
            return false;
        }
        return true;
    }

    char folder[sys::kMaxPath];
    char name[sys::kMaxPath];
};

int32_t getRow(SaveContext& context, int32_t index)
{
    SaveRequest& request = *context.request;
    return request.getRows(request.bitmap, context.preparedBitmap, context.rowBuffer, index, 1, request.flags,
                           request.passA, request.passB, context.conversionRecord);
}

// Coded data through the wrap into the stream: ASCII85 lines start at
// column 2, ASCIIHex has no line feeds.
int32_t storeCoded(SaveContext& context, int32_t objectNumber, const uint8_t* bytes, uint32_t count,
                   int32_t* length)
{
    // The size is tested before anything is written, so data that would not fit adds no bytes
    // here.
    VN_TRY(checkCodedDataFits(context, outputPosition(context), count));
    StreamOutput out(context, objectNumber);
    if (context.wrap == kWrapNone) {
        VN_TRY(out.write(bytes, count));
        VN_TRY(out.flush());
    } else {
        beginTextWrap(context.wrapState, kColumnStartCoded);
        VN_TRY(textWrapBlock(context.wrapState, context.wrap, out, bytes, count, false));
        VN_TRY(endTextWrap(context.wrapState, context.wrap, out));
    }
    *length = int32_t(out.length());
    return kSuccess;
}

// Top row first, whatever the source's row order. The page writer has
// refused pictures whose rows would not fit the file.
int32_t writeRawRows(SaveContext& context, int32_t objectNumber, int32_t* length)
{
    KernelBitmap* source = context.request->bitmap;
    // The row size is computed in 64 bits and narrowed only after the test, because the output
    // calls take 32-bit counts.
    uint64_t wholeRow = rawRowBytes(context);
    if (wholeRow > UINT32_MAX)
        return kErrorInvalidRequest;
    uint32_t rowBytes = uint32_t(wholeRow);
    int32_t height = source->height;
    bool topDown = source->rowOrder == 1;
    StreamOutput out(context, objectNumber);
    // One wrap state serves all rows, so the encoding runs on across row borders and is ended
    // once, after the last row.
    WrapEncoderState rowState;
    if (context.wrap != kWrapNone)
        beginTextWrap(rowState, kColumnStartRows);
    for (int32_t i = 0; i < height; ++i) {
        // For a height of 3, a top-down source is read as rows 0, 1, 2 and a bottom-up one as 2,
        // 1, 0.
        int32_t got = getRow(context, topDown ? i : height - 1 - i);
        if (got < 1)
            return context.wrap == kWrapNone ? got : kErrorReadFailed;
        if (context.wrap == kWrapNone)
            VN_TRY(out.write(context.rowBuffer, rowBytes));
        else
            VN_TRY(textWrapBlock(rowState, context.wrap, out, context.rowBuffer, rowBytes, true));
    }
    if (context.wrap == kWrapNone)
        VN_TRY(out.flush());
    else
        VN_TRY(endTextWrap(rowState, context.wrap, out));
    *length = int32_t(out.length());
    return kSuccess;
}

// V_SaveRawFax writes the coded data straight into the file; a wrap or
// encryption then reads it back and writes its stored form over it.
int32_t writeFaxFromLibrary(SaveContext& context, int32_t objectNumber, int32_t* length)
{
    SaveRequest& request = *context.request;
    // The library does not report how much it wrote, so the length is taken from the file position
    // before and after the call: 5000 and 12000 give 7000 bytes.
    int32_t before = outputPosition(context);
    if (before < 0)
        return kErrorReadFailed;
    {
        // The inner scope releases the library as soon as the coding is done, before the data is
        // read back.
        CodecLibrary library(kFaxLibraryName);
        auto save = reinterpret_cast<SaveRawFaxProcedure>(library.procedure(kSaveRawFaxName));
        if (!save)
            return kErrorCodecMissing;
        int32_t result = save(&request, context.file, request.bitmap, int32_t(request.bitsPerPixel),
                              faxFormatNumber(context.coding), request.flags, request.passA, request.passB, 0, 0,
                              0, 0);
        if (result < 1)
            return result;
    }
    int32_t after = outputPosition(context);
    if (after < before)
        return kErrorReadFailed;
    uint32_t count = uint32_t(after - before);
    // With neither wrap nor encryption the bytes in the file are already in their final form.
    if (context.wrap == kWrapNone && !context.security.enabled) {
        *length = int32_t(count);
        return kSuccess;
    }
    CodedData coded;
    coded.block = static_cast<uint8_t*>(kernelAlloc(count));
    if (!coded.block)
        return kErrorNoMemory;
    // The first seek goes back to read the coded bytes. The second returns to the same place, so
    // that storeCoded overwrites them instead of appending a second copy.
    if (redirectedSeek(context.file, before, kSeekStart) != before ||
        !redirectedReadExact(context.file, coded.block, count) ||
        redirectedSeek(context.file, before, kSeekStart) != before)
        return kErrorReadFailed;
    // CCITT codes never hold 32 zero bits in a row, so no ASCII85 "z" can make
    // the stored form shorter than the coded bytes it overwrites.
    return storeCoded(context, objectNumber, coded.block, count, length);
}

// saveToFile writes the coded data into a temporary file, read back whole.
int32_t codedFromKernelFile(SaveContext& context, CodedData& coded)
{
    SaveRequest& request = *context.request;
    bool fax = isFax(context.coding);
    // Declared before the file is opened and destroyed on return, so the file and its folder are
    // deleted on every path, including a failed save.
    TemporaryFile temporary;
    if (!temporary.create(fax ? kFaxTempPrefix : kJpegTempPrefix))
        return kErrorCreateFailed;
    int32_t result = fax ? request.saveToFile(temporary.name, request.bitmap, faxFormatNumber(context.coding), 0,
                                              int32_t(request.qualityFactor), 1, 0, 0, 0)
                         : request.saveToFile(temporary.name, request.bitmap, codedJpegNumber(context.subsampling),
                                              0, jpegQuality(context), 0, 0, 0, 0);
    if (result < 1)
        return result;
    int32_t file = redirectedOpen(temporary.name, kOpenReadOnly, kModeRead);
    if (file == -1)
        return kErrorCreateFailed;
    // The end position gives the size; the next seek must return to the start or the read would
    // find nothing.
    int32_t size = redirectedSeek(file, 0, kSeekEnd);
    result = kSuccess;
    if (size < 0 || redirectedSeek(file, 0, kSeekStart) != 0) {
        result = kErrorReadFailed;
    } else if (!(coded.block = static_cast<uint8_t*>(kernelAlloc(uint32_t(size))))) {
        // The steps form one chain without early returns, so that the file is closed in a single
        // place before its deletion.
        result = kErrorNoMemory;
    } else if (!redirectedReadExact(file, coded.block, uint32_t(size))) {
        result = kErrorReadFailed;
    } else {
        // Set only after a complete read; on failure the block stays in coded and its owner frees
        // it.
        coded.bytes = coded.block;
        coded.count = uint32_t(size);
    }
    redirectedClose(file);
    return result;
}

int32_t codedFromJpegLibrary(SaveContext& context, CodedData& coded)
{
    SaveRequest& request = *context.request;
    KernelBitmap* source = request.bitmap;
    KernelBitmap& prepared = *context.preparedBitmap;
    uint32_t rowBytes = uint32_t(prepared.bytesPerLine);
    uint32_t height = uint32_t(source->height);
    uint64_t capacity = uint64_t(height) * rowBytes;
    // The staging buffer has ten rows more than the picture. It is never smaller than capacity, so
    // testing twice its size also covers the doubled output buffer below. With 1000 rows of 3000
    // bytes, capacity is 3000000, staging 3030000 and the second attempt 6000000.
    uint64_t stagingSize = uint64_t(height + 10) * rowBytes;
    if (source->height < 0 || prepared.bytesPerLine < 0 || 2 * stagingSize > 0x7FFFFFFFu)
        return kErrorNoMemory;

    CodecLibrary library(kJpegLibraryName);
    auto save = reinterpret_cast<SaveBufferProcedure>(library.procedure(kSaveBufferName));
    if (!save)
        return kErrorCodecMissing;

    CodedData staging;
    staging.block = static_cast<uint8_t*>(kernelAlloc(uint32_t(stagingSize)));
    if (!staging.block)
        return kErrorNoMemory;
    // Indexes of an 8-bit picture are turned into the grey levels of their
    // colours, since the image is declared /DeviceGray; a grey ramp stays as it is.
    uint8_t levels[256];
    // Only 8-bit pictures are mapped, and only when colourTableGreyLevels answers true; otherwise
    // the rows go to the codec as they were fetched.
    bool mapLevels = request.bitsPerPixel == 8 &&
                     colourTableGreyLevels(context.conversionRecord + kConversionColourTableOffset, levels);
    // Rows keep the source's own order here; the sign of the height in the header tells the codec
    // which order that is.
    for (uint32_t i = 0; i < height; ++i) {
        uint8_t* row = staging.block + size_t(i) * rowBytes;
        int32_t got = request.getRows(source, context.preparedBitmap, row, int32_t(i), 1, request.flags,
                                      request.passA, request.passB, context.conversionRecord);
        if (got < 1)
            return got;
        if (mapLevels)
            for (uint32_t x = 0; x < rowBytes; ++x)
                row[x] = levels[row[x]];
    }
    uint8_t header[kBufferHeaderSize] = {};
    uint32_t width = uint32_t(prepared.width);
    // A top-down picture gets a negative height, as in a Windows bitmap header. 100 rows become
    // 0xFFFFFF9C, stored as 9C FF FF FF.
    uint32_t signedHeight = source->rowOrder == 1 ? uint32_t(-int32_t(height)) : height;
    // The header is filled byte by byte, lowest byte first, so the layout depends neither on
    // struct padding nor on the machine's byte order.
    for (int b = 0; b < 4; ++b) {
        header[b] = uint8_t(kBufferHeaderSize >> (8 * b));
        header[kBufferHeaderWidthAt + b] = uint8_t(width >> (8 * b));
        header[kBufferHeaderHeightAt + b] = uint8_t(signedHeight >> (8 * b));
    }
    header[kBufferHeaderBitsPerPixelAt] = uint8_t(request.bitsPerPixel);
    header[kBufferHeaderBitsPerPixelAt + 1] = uint8_t(request.bitsPerPixel >> 8);

    // Starting with this code lets the loop run its first attempt; afterwards the same code means
    // try once more with twice the room.
    int32_t result = kErrorInvalidRequest;
    for (int attempt = 0; attempt < 2 && result == kErrorInvalidRequest; ++attempt, capacity *= 2) {
        if (coded.block)
            kernelFree(coded.block);
        // The new pointer replaces the freed one even when it is null, so the destructor cannot
        // free the old block again.
        coded.block = static_cast<uint8_t*>(kernelAlloc(uint32_t(capacity)));
        if (!coded.block)
            return kErrorNoMemory;
        // Goes in as the room available and comes back as the coded length.
        uint32_t size = uint32_t(capacity);
        result = save(staging.block, header, coded.block, &size, jpegQuality(context), 0,
                      codedJpegNumber(context.subsampling), 0, 0);
        // A reported length beyond the buffer is treated as a buffer too small, even though the
        // codec answered success. After the second attempt it becomes the final error.
        if (result >= 1 && size > capacity)
            result = kErrorInvalidRequest;
        coded.count = size;
    }
    if (result < 1)
        return result;
    coded.bytes = coded.block;
    return kSuccess;
}

int32_t codedFromKernelMemory(SaveContext& context, CodedData& coded)
{
    SaveRequest& request = *context.request;
    // A rowOrder of 1 means the top row is already first, the order in which the image data is
    // stored.
    if (request.bitmap->rowOrder != 1)
        reorderBitmap(nullptr, request.bitmap, kReorderTopDown, kReorderInPlace);
    void* handle = nullptr;
    uint32_t size = 0;
    int32_t result = request.saveToMemory(&handle, request.bitmap, kCodedLzw, int32_t(request.bitsPerPixel),
                                          int32_t(request.qualityFactor), &size, 0);
    if (result < 1)
        return result;
    // The handle is stored before the lock, so the block is freed even if locking fails.
    coded.globalHandle = handle;
    coded.bytes = static_cast<const uint8_t*>(sys::globalLock(handle));
    if (!coded.bytes)
        return kErrorNoMemory;
    coded.count = size;
    return kSuccess;
}

}  // namespace

// No text wrap is applied here, whatever context.wrap says; a caller that needs one must go
// through another writer.
int32_t writeStreamData(SaveContext& context, int32_t objectNumber, const void* bytes, uint32_t count)
{
    StreamOutput out(context, objectNumber);
    VN_TRY(out.write(bytes, count));
    return out.flush();
}

int32_t writePaletteData(SaveContext& context, int32_t objectNumber, int32_t* length)
{
    uint32_t bitsPerPixel = context.request->bitsPerPixel;
    if (bitsPerPixel > 8) {
        *length = 1;
        return writeStreamData(context, objectNumber, kNoPaletteData, 1);
    }
    // 4 bits give 16 entries and 48 bytes; 8 bits give 256 entries and fill the 768-byte buffer
    // exactly.
    uint32_t entries = 1u << bitsPerPixel;
    uint8_t palette[256 * 3];
    bool fax = isFax(context.coding);
    for (uint32_t i = 0; i < entries; ++i) {
        if (fax) {
            // Fax pictures ignore the source's colours: index 0 is black and index 1 white, giving
            // the bytes 00 00 00 FF FF FF.
            uint8_t level = i == 0 ? 0 : 255;
            palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = level;
        } else {
            // Colour table entries take four bytes with blue first, while the palette wants red
            // first. An entry 10 20 30 00 becomes 30 20 10.
            const uint8_t* entry = context.conversionRecord + kConversionColourTableOffset + 4 * i;
            palette[3 * i] = entry[2];
            palette[3 * i + 1] = entry[1];
            palette[3 * i + 2] = entry[0];
        }
    }
    StreamOutput out(context, objectNumber);
    if (context.wrap == kWrapNone) {
        VN_TRY(out.write(palette, entries * 3));
        VN_TRY(out.flush());
    } else {
        WrapEncoderState paletteState;
        beginTextWrap(paletteState, kColumnStartRows);
        VN_TRY(textWrapBlock(paletteState, context.wrap, out, palette, entries * 3, true));
        VN_TRY(endTextWrap(paletteState, context.wrap, out));
    }
    *length = int32_t(out.length());
    return kSuccess;
}

int32_t writeImageData(SaveContext& context, int32_t objectNumber, int32_t* length)
{
    // The flag matters for fax and JPEG only; raw and LZW have one route each.
    bool throughKernel = context.request->options && (context.request->options->flags & kSaveThroughKernel);
    // Declared outside the switch because storeCoded still reads its bytes after the switch has
    // ended.
    CodedData coded;
    switch (context.coding) {
    case kCodingRaw:
        return writeRawRows(context, objectNumber, length);
    case kCodingFaxG3OneD:
    case kCodingFaxG3TwoD:
    case kCodingFaxG4:
        if (!throughKernel)
            return writeFaxFromLibrary(context, objectNumber, length);
        VN_TRY(codedFromKernelFile(context, coded));
        break;
    case kCodingJpeg:
        VN_TRY(throughKernel ? codedFromKernelFile(context, coded) : codedFromJpegLibrary(context, coded));
        break;
    case kCodingLzw:
        VN_TRY(codedFromKernelMemory(context, coded));
        break;
    default:
        return kErrorInvalidRequest;
    }
    return storeCoded(context, objectNumber, coded.bytes, coded.count, length);
}

}  // namespace vn
