// Rendering a page as the kernel does (fltInfo, then fltLoad into a bitmap
// of the described size), and the same page rendered by a separate
// Ghostscript process with the same settings, for pixel comparison.
#pragma once

#include "support/filter_library.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vn::test {

struct PageRequest {
    std::string file;
    int32_t page = 1;
    int32_t xResolution = 72;
    int32_t yResolution = 72;
    int32_t bitsPerPixel = 24;
    int32_t textAlphaBits = 4;
    int32_t graphicsAlphaBits = 4;
    uint32_t flags = 0;
    std::string password;
    int32_t kernelHandle = -2;  // fltInfo's open handle; -2: the one the kernel opened by name
};

// What the filter answered for one page.
struct FilterPage {
    int32_t infoResult = 0;
    int32_t loadResult = 0;
    FileInfo info{};
    vnk::Bitmap* bitmap = nullptr;  // owned; freed with the record
    FilterPage() = default;
    FilterPage(FilterPage&& other) noexcept;
    FilterPage& operator=(FilterPage&&) = delete;
    FilterPage(const FilterPage&) = delete;
    ~FilterPage();
};

// fltInfo and fltLoad of the filter linked into the test program, on the
// calling thread.
FilterPage renderThroughFilter(const PageRequest& page, void* caller = nullptr);

// The page rendered by "gs" with the device (png16m, pnggray, pngmono) and
// the switches the render job gives the interpreter for this request and
// FileInfo; null when gs fails. The caller frees it.
vnk::Bitmap* renderWithGhostscriptDevice(const PageRequest& page, const FileInfo& info, const char* device,
                                         const std::string& workFolder);

// Empty when the filter's bitmap has, pixel for pixel, the colours of the
// bottom left part of Ghostscript's picture, which may be one row or column
// larger; otherwise what differs.
std::string pictureDifference(const vnk::Bitmap* filter, const vnk::Bitmap* ghostscript);

// A PostScript page of flat shapes in colours that every depth of the
// display device holds exactly, and black text.
std::string primaryColoursPostScript();

// Makes a PDF of the PostScript text with Ghostscript's pdfwrite; its path,
// or empty on failure.
std::string pdfWrite(const std::string& postScript, const std::string& folder, const std::string& name);

}  // namespace vn::test
