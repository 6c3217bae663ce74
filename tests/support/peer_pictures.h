// The pages of a PDF as the peers draw them, for comparing pixels: RGB, one
// sample a pixel, without anti-aliasing, into PNG files read back as kernel
// bitmaps.
#pragma once

#include "vnkernel_host.h"

#include <cstdint>
#include <string>

namespace vn::test {

struct PeerDrawing {
    int32_t resolution = 72;
    std::string password;     // the user password; empty: none
    std::string pages = "1";  // a page list ("1", "2,5"); empty: every page
    bool useCropBox = false;  // Ghostscript draws the crop box, not the media box
};

// The command lines that draw the pages into png, a name with %d where
// several pages are drawn; they print what the peer prints.
std::string mutoolDrawCommand(const std::string& pdf, const std::string& png, const PeerDrawing& drawing = {});
std::string ghostscriptDrawCommand(const std::string& pdf, const std::string& png,
                                   const PeerDrawing& drawing = {});

// A PNG file as a bitmap stored top row first; null when it cannot be read.
// The caller frees it.
vnk::Bitmap* readPicture(const std::string& png);

// The picture of one page drawn into png; null when the peer fails.
vnk::Bitmap* drawWithMutool(const std::string& pdf, const std::string& png, const PeerDrawing& drawing = {});
vnk::Bitmap* drawWithGhostscript(const std::string& pdf, const std::string& png, const PeerDrawing& drawing = {});

// Page 1 at the resolution, drawn into a file of the work folder.
vnk::Bitmap* renderWithMutool(const std::string& pdf, int resolution, const std::string& workFolder);
vnk::Bitmap* renderWithGhostscript(const std::string& pdf, int resolution, const std::string& workFolder);

}  // namespace vn::test
