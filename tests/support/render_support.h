// Rendering a page as the kernel does (fltInfo, then fltLoad into a bitmap
// of the described size), and the same page rendered by a separate
// Ghostscript process with the same settings, for pixel comparison.
#pragma once

#include "support/filter_library.h"
#include "vnpdf/filter.h"

#include <cstdint>
#include <functional>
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

// The request for one page at one resolution both ways, with the same
// anti-aliasing of text and graphics.
PageRequest pageRequest(const std::string& file, int32_t page, int32_t resolution, int32_t bitsPerPixel,
                        int32_t alphaBits, uint32_t flags, const std::string& password);

// A filter's fltInfo and fltLoad.
struct FilterEntries {
    std::function<int32_t(InfoRequest*)> info;
    std::function<int32_t(LoadRequest*)> load;
};

// fltInfo, then fltLoad into a bitmap of the described size, through the
// entries, on the calling thread.
FilterPage renderThroughEntries(const FilterEntries& entries, const PageRequest& page, void* caller = nullptr);

// Through those of the filter linked into the test program (in the header,
// so that the program itself names them to the linker).
inline FilterPage renderThroughFilter(const PageRequest& page, void* caller = nullptr)
{
    return renderThroughEntries({[](InfoRequest* request) { return fltInfo(request); },
                                 [](LoadRequest* request) { return fltLoad(request); }},
                                page, caller);
}

// Through those of a filter library the kernel loaded; an empty record when
// it lacks either.
FilterPage renderThroughLoadedFilter(const vnk::FilterLibrary& library, const PageRequest& page,
                                     void* caller = nullptr);

// The page rendered by "gs" with the device (png16m, pnggray, pngmono) and
// the switches the render job gives the interpreter for this request and
// FileInfo; null when gs fails. The caller frees it.
vnk::Bitmap* renderWithGhostscriptDevice(const PageRequest& page, const FileInfo& info, const char* device,
                                         const std::string& workFolder);

// How far the filter's picture is from Ghostscript's, over the bottom left
// part of Ghostscript's picture that the filter's bitmap holds (it may be
// one row or column larger).
struct PictureDistance {
    std::string sizes;            // empty when the sizes match; then the rest is measured
    int64_t pixels = 0;
    int64_t differing = 0;        // pixels of which any channel differs
    int32_t largestChannel = 0;   // the largest difference of one channel of one pixel
    int32_t firstX = -1;          // the first differing pixel, from the top left
    int32_t firstY = -1;
    int32_t block = 0;            // side of the squares below; 0: not measured
    double largestBlockMean = 0;  // the largest difference of a square's mean grey level (0 to 255)
};

// block > 0 also compares the mean grey levels of block x block squares
// (from the top left; squares cut by the right or bottom edge are left out).
PictureDistance pictureDistance(const vnk::Bitmap* filter, const vnk::Bitmap* ghostscript, int32_t block = 0);

// What a page may differ by from Ghostscript's own rendering of it. Every
// limit holds at once; block 0 leaves the squares unmeasured.
struct PictureTolerance {
    int32_t largestChannel;   // no channel of any pixel differs by more
    double differingShare;    // at most this share of the pixels differ at all
    int32_t block;            // side of the squares whose mean grey levels are compared
    double largestBlockMean;  // no square's mean differs by more (0 to 255)
};

// The display device renders into a raster whose first row is the page's
// bottom row, so Ghostscript sets up its y axis the other way round than on
// its PNG devices, and where pixel centres meet edges a little differently
// the two rasterisations differ. The limits below were measured with
// Ghostscript 10.0 on the pages of the render tests; "misplaced" is the same
// page upside down or moved by one row or one column, which each limit still
// refuses (PagePixels checks that on every page it compares).
//
// Flat shapes without text in colours that need no halftoning: the same
// pixels at 4, 16, 24 and 32 bits. Any difference is a fault.
constexpr PictureTolerance kSamePixels = {0, 0.0, 0, 0.0};
// Anti-aliased text and lines (text and graphics alpha bits 2 or 4, 24 and 32
// bits): a glyph edge pixel may take another coverage level. Measured: up to
// 86 in a channel (one level at 2 alpha bits), on at most 0.056% of the
// pixels; misplaced pages: at least 204 in a channel and 0.11% of the pixels.
constexpr PictureTolerance kAntiAliasedEdges = {128, 0.002, 0, 0.0};
// Text without anti-aliasing (1 bit, 8-bit grey, 4 and 16 bits, alpha bits
// 1): a glyph edge pixel may flip between paper and ink, one here and there. Measured: at most one pixel of an 8 x 8 square (a mean of 4.0), on
// at most 0.0071% of the pixels; misplaced pages: squares at least 15.9 off
// (an edge of 8 pixels), at least 0.045% of the pixels.
constexpr PictureTolerance kUnsmoothedEdges = {255, 0.0002, 8, 8.0};
// Halftoned grey at 1 bit: the screen's cells start at the other edge, so
// whole cells differ pixel for pixel (3% of the page's pixels here) while
// their area is the same grey. Measured at 100, 150 and 300 dpi: 16 x 16
// squares at most 8.0 off; misplaced pages: at least 13.9.
constexpr PictureTolerance kHalftoneCells = {255, 1.0, 16, 11.0};

// Empty when the filter's bitmap is within the tolerance of Ghostscript's
// picture; otherwise what differs.
std::string pictureDifference(const vnk::Bitmap* filter, const vnk::Bitmap* ghostscript,
                              const PictureTolerance& tolerance = kSamePixels);

// The distance as one line, for messages.
std::string describe(const PictureDistance& distance);

// The ways a page can be misplaced as a whole.
enum Movement { kUpsideDown, kOneRowDown, kOneRowUp, kOneColumnLeft, kOneColumnRight };
constexpr Movement kMovements[] = {kUpsideDown, kOneRowDown, kOneRowUp, kOneColumnLeft, kOneColumnRight};
const char* movementName(Movement movement);

// A copy of the picture moved as named, with the row or column that moves in
// at an edge a copy of its neighbour; null without memory. The caller frees it.
vnk::Bitmap* movedPicture(const vnk::Bitmap* picture, Movement movement);

// A PostScript page of flat shapes in colours that every depth of the
// display device holds exactly, and black text.
std::string primaryColoursPostScript();

// The same page without its text: flat shapes only.
std::string flatShapesPostScript();

// An EPS whose bounding box does not start at the origin.
std::string offsetBoxEps();

// Makes a PDF of the PostScript text with Ghostscript's pdfwrite; its path,
// or empty on failure.
std::string pdfWrite(const std::string& postScript, const std::string& folder, const std::string& name);

}  // namespace vn::test
