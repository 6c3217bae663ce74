// The filter DLL's four jobs through the entries a kernel finds by ordinal,
// for the Windows build's tests.
#pragma once

#include "vnkernel_host.h"
#include "vnpdf/filter.h"

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace vn::test {

struct DllEntries {
    InfoFunction info;
    LoadFunction load;
    SaveFunction save;
    DeletePageFunction remove;
};

// The entries at ordinals 100 to 103 of module; all null when one is missing.
DllEntries dllEntries(HMODULE module);

// Result, format, width, height, depth, page count and page number of a page
// at the given resolution.
std::vector<int32_t> describePage(const DllEntries& dll, const std::string& path, int32_t page, int32_t dpi);

// Saves picture as a new file (page 0), after the last page (-1), or in
// place of page N (N > 0); the result.
int32_t savePage(const DllEntries& dll, const std::string& path, vnk::Bitmap* picture, int32_t formatCode,
                 int32_t page);

// Renders page 1 of path at 72 dpi into a bitmap of its described size
// through the fake interpreter fake (loaded by the caller), scripted for a
// page of that size; the result, and the bitmap in *page when page is not
// null (the caller frees it).
int32_t renderPage(const DllEntries& dll, HMODULE fake, const std::string& path, vnk::Bitmap** page);

// A 1-bit picture with a pattern of its own for each seed.
vnk::Bitmap* patternPicture(int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t seed);

}  // namespace vn::test
