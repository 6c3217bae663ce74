/*
 * Drives a filter DLL as a host would: looks its functions up by ordinal, then builds a request,
 * calls one function through the table and frees the request. The table from dllEntries must be
 * checked before use, since the other helpers call through it untested. A request that cannot be
 * created gives an empty vector or -999 and no call for that request. Rendering asks for the
 * page's description first, because the bitmap and the fake interpreter's script both take their
 * size from it.
 */
#include "windows/dll_jobs.h"

#include "fakes/fake_interpreter.h"
#include "support/filter_library.h"
#include "vnpdf/records.h"

namespace vn::test {

DllEntries dllEntries(HMODULE module)
{
    auto entry = [&](WORD ordinal) {
        return module ? reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))) : nullptr;
    };
    DllEntries dll{reinterpret_cast<InfoFunction>(entry(100)), reinterpret_cast<LoadFunction>(entry(101)),
                   reinterpret_cast<SaveFunction>(entry(102)), reinterpret_cast<DeletePageFunction>(entry(103))};
    // A partial table is cleared whole, so testing any one pointer tells whether all four were
    // found.
    if (!dll.info || !dll.load || !dll.save || !dll.remove)
        dll = DllEntries{};
    return dll;
}

std::vector<int32_t> describePage(const DllEntries& dll, const std::string& path, int32_t page, int32_t dpi)
{
    InfoRequest* request = vnk::createInfoRequest(path.c_str(), page, dpi, dpi, 0, kernelCaller());
    if (!request)
        return {};
    int32_t result = dll.info(request);
    // The reference points into the request's data, so the values are copied out before the
    // request is freed.
    const FileInfo& info = *request->fileInfo;
    std::vector<int32_t> answer{result,         info.formatCode, info.width,     info.height,
                                info.bitsPerPixel, info.pageCount, info.pageNumber};
    vnk::freeInfoRequest(request);
    return answer;
}

int32_t savePage(const DllEntries& dll, const std::string& path, vnk::Bitmap* picture, int32_t formatCode,
                 int32_t page)
{
    SaveRequest* request =
        vnk::createSaveRequest(path.c_str(), &picture->header, picture->header.bitsPerPixel, formatCode, kernelCaller());
    if (!request)
        return -999;
    // Page 0 becomes 1 without the replace flag, -1 passes through unchanged, and 3 stays 3 with
    // kSaveReplace set.
    request->options->pageNumber = page == 0 ? 1 : page;
    if (page > 0)
        request->options->flags |= kSaveReplace;
    int32_t result = dll.save(request);
    vnk::freeSaveRequest(request);
    return result;
}

int32_t renderPage(const DllEntries& dll, HMODULE fake, const std::string& path, vnk::Bitmap** page)
{
    if (page)
        *page = nullptr;
    InfoRequest* info = vnk::createInfoRequest(path.c_str(), 1, 72, 72, 24, kernelCaller());
    if (!info)
        return -999;
    int32_t result = dll.info(info);
    auto reset = reinterpret_cast<FakeResetFunction>(reinterpret_cast<void*>(GetProcAddress(fake, "resetFakeInterpreter")));
    auto script = reinterpret_cast<FakeScriptFunction>(reinterpret_cast<void*>(GetProcAddress(fake, "fakeInterpreterScript")));
    if (result == 1 && reset && script) {
        reset();
        script()->width = info->fileInfo->width;
        script()->height = info->fileInfo->height;
        // Three bytes a pixel, rounded up to a multiple of four: width 5 gives 15, then 16.
        script()->raster = (info->fileInfo->width * 3 + 3) & ~3;
    }
    vnk::Bitmap* bitmap = result == 1 && reset && script ? vnk::createPageBitmap(info->fileInfo) : nullptr;
    if (bitmap) {
        LoadRequest* request =
            vnk::createLoadRequest(path.c_str(), info->fileInfo, &bitmap->header, 1, 72, 72, kernelCaller());
        result = request ? dll.load(request) : -999;
        vnk::freeLoadRequest(request);
    }
    vnk::freeInfoRequest(info);
    // The bitmap is handed over even when the load failed, so the caller frees it whatever the
    // result.
    if (page)
        *page = bitmap;
    else
        vnk::freeBitmap(bitmap);
    return result;
}

vnk::Bitmap* patternPicture(int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t seed)
{
    vnk::Bitmap* picture = vnk::createBitmap(width, height, bitsPerPixel, vnk::kRowOrderBottomUp, 200, 200);
    if (!picture)
        return nullptr;
    uint32_t state = seed * 2654435761u + 1;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = vnk::bitmapRow(picture, y);
        for (int32_t x = 0; x < picture->header.bytesPerLine; ++x) {
            // The state advances for every byte, used or not. With seed 0 in row 0, bytes 0 to 6
            // take its top byte, while byte 20 gives 20 & 0xF0 = 16.
            state = state * 1103515245u + 12345u;
            // Runs and edges rather than noise, so that every coding has
            // something to code.
            row[x] = uint8_t(((x / 7 + y / 5 + int32_t(seed)) % 3 == 0) ? state >> 24 : (y * 3 + x) & 0xF0);
        }
    }
    return picture;
}

}  // namespace vn::test
