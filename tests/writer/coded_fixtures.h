// Saving pictures with a coding, a wrap and passwords, the pictures that
// test the codings, and how far a page read back is from its picture.
#pragma once

#include "writer_fixtures.h"

#include <string>

namespace vn::test {

struct SaveSettings {
    int32_t formatCode = 146;
    uint32_t options = 0;           // SaveOptions flags: wraps, kernel coders
    const char* userPassword = "";
    const char* ownerPassword = "";
    bool strong = false;
    uint32_t permissions = 0;
    uint32_t quality = 2;
};

// fltSave of a new one-page file; answers its result.
int32_t saveWith(const std::string& path, vnk::Bitmap* bitmap, int32_t bitsPerPixel, const SaveSettings& settings,
                 void* threadValue = nullptr);

// How far a render is from the picture: pixels that differ at all, the
// largest difference of a component and the mean difference per component.
struct PixelDistance {
    int32_t differing = 0;
    int32_t largest = 0;
    double mean = 0;
    bool sameSize = false;
};
PixelDistance distance(const vnk::Bitmap* picture, const vnk::Bitmap* rendered);

// A smooth RGB picture (gradients and a soft disc), where JPEG's error is
// that of its quantisation rather than of sharp edges; at 8 bits a grey one.
vnk::Bitmap* makeSmoothPicture(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowOrder);

// A photograph-like picture: soft shapes over gradients, with texture at
// several scales and fine colour detail, so that its JPEG data is as large as a
// photograph's; at 8 bits its grey levels (a grey ramp). The photograph is a
// page of 2550 x 3300 pixels; smaller pictures are cut from its middle.
vnk::Bitmap* makePhotoPicture(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowOrder);

// The stored bytes of stream object number of a file this writer made
// (between "stream\n" and the end text, as its length object says).
std::string streamData(const std::string& bytes, int objectNumber);

// A new file as this writer would have written it with an identifier of 16
// zero bytes: its streams under that key, its /ID and /U made with it, and
// the offsets after /U moved by the change of its escaped length. The file
// of a save without passwords comes back unchanged. For comparing files
// whose identifiers were drawn afresh.
std::string withZeroIdentifier(const std::string& bytes, const SaveSettings& settings);

}  // namespace vn::test
