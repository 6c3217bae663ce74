// The work behind each export; the exports only guard these.
#pragma once

#include "vnpdf/records.h"

namespace vn {

int32_t describeFile(InfoRequest* request);   // fltInfo
int32_t loadPage(LoadRequest* request);       // fltLoad
int32_t deletePage(DeleteRequest* request);   // fltDeletePage

}  // namespace vn
