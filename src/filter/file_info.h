// Pieces of fltInfo shared by its PostScript and PDF branches.
#pragma once

#include "vnpdf/records.h"

#include <cstdint>

namespace vn {

// r(v): the integer part, plus 1 when the fraction exceeds 0.5 (2.5 gives 2).
int32_t roundHalfDown(double value);

// The page choice: clamps the PageSelection's page number to 1..pageCount
// and stores it in FileInfo (and back into the PageSelection when clamped).
void choosePage(InfoRequest* request);

// Fills the PostScript/EPS fields of FileInfo from the file's DSC header, or
// a US-letter page; answers 1.
int32_t psGeometry(InfoRequest* request, int32_t yResolution);

// Fills the PDF fields of FileInfo by querying the page; a result below 1
// is the query's failure.
int32_t pdfGeometry(InfoRequest* request, const char* path);

}  // namespace vn
