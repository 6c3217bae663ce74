// The four filter exports. No exception may cross them: the kernel calls
// them as plain functions.
#include "filter/entry_points.h"
#include "vnpdf/filter.h"
#include "vnpdf/results.h"
#include "writer/page_update.h"
#include "writer/page_writer.h"

extern "C" int32_t VN_STDCALL fltInfo(InfoRequest* request)
{
    try {
        return vn::describeFile(request);
    } catch (...) {
        return vn::kErrorNoMemory;
    }
}

extern "C" int32_t VN_STDCALL fltLoad(LoadRequest* request)
{
    try {
        return vn::loadPage(request);
    } catch (...) {
        return vn::kErrorNoMemory;
    }
}

extern "C" int32_t VN_STDCALL fltSave(SaveRequest* request)
{
    try {
        return vn::savePage(request);
    } catch (...) {
        return vn::kErrorNoMemory;
    }
}

extern "C" int32_t VN_STDCALL fltDeletePage(DeleteRequest* request)
{
    try {
        return vn::deletePage(request);
    } catch (...) {
        return vn::kErrorNoMemory;
    }
}
