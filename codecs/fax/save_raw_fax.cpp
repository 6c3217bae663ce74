// libvnfax.so: V_SaveRawFax, raw CCITT data of a bitmap's 1-bit rows.
//
// The rows come through the request's own prepareBitmap, getRows and
// releaseBitmap at 1 bit per pixel (0 is black); the data is written at the
// file handle's current position through the write function of the caller
// context the request's threadValue points to (the kernel's own without one).
#include "coders/coders.h"
#ifndef _WIN32
#include "kernel_fax.h"
#endif
#include "vnpdf/codecs.h"
#include "vnpdf/io_context.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/results.h"

namespace {

struct RowSource {
    SaveRequest* request;
    KernelBitmap* source;
    KernelBitmap* prepared;
    uint8_t* rowBuffer;
    uint8_t* conversionRecord;
    uint32_t flags;
    int32_t rowBytes;
};

int32_t readRow(void* data, int32_t y, uint8_t* row)
{
    RowSource& rows = *static_cast<RowSource*>(data);
    int32_t height = rows.source->height;
    int32_t index = rows.source->rowOrder == 1 ? y : height - 1 - y;
    int32_t got = rows.request->getRows(rows.source, rows.prepared, rows.rowBuffer, index, 1, rows.flags,
                                        rows.request->passA, rows.request->passB, rows.conversionRecord);
    if (got < 1)
        return got;
    for (int32_t i = 0; i < rows.rowBytes; ++i)
        row[i] = rows.rowBuffer[i];
    return vncodec::kSuccess;
}

int32_t writeAll(const SaveRequest& request, int32_t file, const uint8_t* bytes, size_t count)
{
    const IoContext* caller = reinterpret_cast<const IoContext*>(uintptr_t(request.threadValue));
    KernelWriteFunction write = caller && caller->write ? caller->write : kernelWrite;
    ThreadWord data = caller && caller->write ? caller->writeData : 0;
    while (count > 0) {
        uint32_t piece = count > 0x10000000 ? 0x10000000 : uint32_t(count);
        if (write(file, bytes, piece, data) != int32_t(piece))
            return vn::kErrorShortWrite;
        bytes += piece;
        count -= piece;
    }
    return vn::kSuccess;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t VN_STDCALL
V_SaveRawFax(SaveRequest* request, int32_t file, KernelBitmap* source, int32_t bitsPerPixel, int32_t formatNumber,
             uint32_t flags, uint32_t passA, uint32_t passB, int32_t, int32_t, int32_t, int32_t)
{
    int32_t kind = codedFaxKind(formatNumber);
    if (!request || !source || bitsPerPixel != 1 || kind < 0 || !request->prepareBitmap ||
        !request->getRows || !request->releaseBitmap)
        return vn::kErrorInvalidRequest;
    RowSource rows = {request, source, nullptr, nullptr, nullptr, flags, 0};
    int32_t result = request->prepareBitmap(source, &rows.prepared, 1, &rows.flags, &rows.rowBuffer, 1, passA,
                                            passB, &rows.conversionRecord);
    if (result < 1)
        return result;
    if (!rows.prepared || !rows.rowBuffer) {
        result = vn::kErrorNoMemory;
    } else {
        rows.rowBytes = (rows.prepared->width + 7) / 8;
        vncodec::Picture picture = {rows.prepared->width, source->height, 1, readRow, &rows};
        vncodec::ByteBuffer coded;
#ifdef _WIN32
        result = vncodec::encodeFax(vncodec::FaxKind(kind), picture, coded);
#else
        // Through the kernel's coders, which keep libtiff loaded.
        result = vnk::encodeFaxData(vncodec::FaxKind(kind), picture, coded);
#endif
        if (result == vncodec::kSuccess)
            result = writeAll(*request, file, coded.bytes, coded.size);
    }
    request->releaseBitmap(source, &rows.prepared, &rows.flags, &rows.rowBuffer, &rows.conversionRecord);
    return result;
}
