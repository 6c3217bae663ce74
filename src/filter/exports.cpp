// The four filter exports. No exception may cross them: the kernel calls
// them as plain functions.
#include "filter/entry_points.h"
#include "platform/heap.h"
#include "vnpdf/filter.h"
#include "vnpdf/results.h"
#include "writer/page_update.h"
#include "writer/page_writer.h"

namespace {

// A reading call during which memory ran out answers -1, whatever its steps
// made of the failure: an object that could not be built looks like damage,
// a page box that could not be read leaves the default size.
int32_t readingResult(int32_t result) { return vn::sys::outOfMemory() ? vn::kErrorNoMemory : result; }

// A failed update or deletion that ran out of memory answers -1 rather than
// a verdict on the file; one that was written whole stands.
int32_t writingResult(int32_t result)
{
    return result != vn::kSuccess && vn::sys::outOfMemory() ? vn::kErrorNoMemory : result;
}

}  // namespace

extern "C" int32_t VN_STDCALL fltInfo(InfoRequest* request)
{
    vn::sys::clearOutOfMemory();
    try {
        return readingResult(vn::describeFile(request));
    } catch (...) {
        return vn::kErrorNoMemory;
    }
}

extern "C" int32_t VN_STDCALL fltLoad(LoadRequest* request)
{
    vn::sys::clearOutOfMemory();
    try {
        return readingResult(vn::loadPage(request));
    } catch (...) {
        return vn::kErrorNoMemory;
    }
}

extern "C" int32_t VN_STDCALL fltSave(SaveRequest* request)
{
    vn::sys::clearOutOfMemory();
    try {
        return writingResult(vn::savePage(request));
    } catch (...) {
        return vn::kErrorNoMemory;
    }
}

extern "C" int32_t VN_STDCALL fltDeletePage(DeleteRequest* request)
{
    vn::sys::clearOutOfMemory();
    try {
        return writingResult(vn::deletePage(request));
    } catch (...) {
        return vn::kErrorNoMemory;
    }
}
