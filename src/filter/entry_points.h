// The work behind each export; the exports only guard these.
#pragma once

#include "vnpdf/records.h"

namespace vn {

int32_t describeFile(InfoRequest* request);   // fltInfo
int32_t loadPage(LoadRequest* request);       // fltLoad
// fltSave and fltDeletePage: savePage and deletePage of the writer.

}  // namespace vn
