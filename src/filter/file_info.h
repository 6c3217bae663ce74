// Pieces of fltInfo shared by its PostScript and PDF branches.
#pragma once

#include "platform/rounding.h"
#include "vnpdf/records.h"

#include <cstdint>

namespace vn {

using ::kFormatEps;
using ::kFormatPdf;
using ::kFormatPostScript;

// r(v), roundHalfDown, stands with the platform's number helpers.

// The page choice: clamps the PageSelection's page number to 1..pageCount
// and stores it in FileInfo (and back into the PageSelection when clamped).
void choosePage(InfoRequest* request);

struct DscScanner;

// Feeds at most five 1024-byte chunks of the file's PostScript header (after
// a DOS EPS binary header) to a new DSC scanner and finishes it. 1 with the
// scanner in out (the caller destroys it), -1, -7, or -725 when the scanner
// reported an error.
int32_t scanDscHeader(int32_t file, DscScanner** out);

// Fills the PostScript/EPS fields of FileInfo from the file's DSC header, or
// a US-letter page; answers 1, or -13 when the size in pixels is below one
// pixel or reaches 2^31.
int32_t psGeometry(InfoRequest* request, int32_t yResolution);

// Fills the PDF fields of FileInfo by querying the page; a result below 1
// is the query's failure.
int32_t pdfGeometry(InfoRequest* request, const char* path);

}  // namespace vn
