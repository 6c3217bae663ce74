// JPEG pages of a real page's size and of many small sizes, through the codec
// library and the kernel's coders alike: libjpeg decodes the stored stream to
// its end without a warning, to the picture's size and sub-sampling, within
// the JPEG error of the source picture. A library save whose data does not
// fit twice the room the writer gives it answers -13; no save answers 1 with
// data that does not decode.
#include "coded_fixtures.h"
#include "support/peer_codings.h"

#include "vnpdf/codecs.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vn::test {
namespace {

// The image object of a new unencrypted file.
constexpr int kImageObject = 7;
// The kernel's coder hands libjpeg windows of this size.
constexpr size_t kCoderWindow = 64 * 1024;
// Pictures of fewer pixels are held to the largest error only.
constexpr int64_t kMeanSamples = 1024;
// The pixels of the tall pictures whose top rows give data just past the
// coder's windows.
constexpr int32_t kTallPixels = 2000000;

struct JpegMode {
    const char* name;
    int32_t formatCode;
    int32_t bitsPerPixel;
    int hSampling;
    int vSampling;
    // Limits of the decoded picture against the source at factor 2: the mean
    // error of each component and the largest error of any sample.
    double meanLimit;
    int32_t largestLimit;
};

// 4:4:4 and grey: the README's limits (measured here: a mean of 0.85 and at
// most 6 in colour, 0.29 and 3 in grey). Sub-sampled chroma loses the fine
// colour detail of the photograph-like pictures: measured up to a mean of
// 1.12 and at most 8 at 4:2:2, 1.28 and 10 at 4:2:0. Lost or overwritten
// coder windows put the rest of the picture tens of levels off on average.
const JpegMode kModes[] = {
    {"4:4:4", kSaveFormatJpeg444, 24, 1, 1, 1.0, 8},
    {"4:2:2", kSaveFormatJpeg422, 24, 2, 1, 2.0, 16},
    {"4:2:0", kSaveFormatJpeg420, 24, 2, 2, 2.0, 16},
    {"grey", kSaveFormatJpeg444, 8, 1, 1, 1.0, 8},
};

struct JpegError {
    double mean = 0;        // the largest mean error of one component
    int32_t largest = 0;
};

JpegError jpegError(const vnk::Bitmap* picture, const LibjpegDecoded& decoded)
{
    JpegError error;
    const int32_t width = picture->header.width, height = picture->header.height;
    const int components = decoded.components;
    double totals[3] = {};
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(decoded.pixels.data()) +
                             size_t(y) * size_t(width) * size_t(components);
        int32_t stored = vnk::storedRowFromTop(&picture->header, y);
        for (int32_t x = 0; x < width; ++x) {
            vnk::BitmapColour c = vnk::pixelColour(picture, x, stored);
            const int source[3] = {c.red, c.green, c.blue};
            for (int k = 0; k < components; ++k) {
                int32_t diff = std::abs(source[k] - int(row[size_t(x) * size_t(components) + size_t(k)]));
                totals[k] += diff;
                error.largest = std::max(error.largest, diff);
            }
        }
    }
    for (int k = 0; k < components; ++k)
        error.mean = std::max(error.mean, totals[k] / (double(width) * height));
    return error;
}

// Empty when the stream decodes whole to the picture within the mode's
// limits; otherwise what is wrong. The error goes to *error.
std::string streamFault(const std::string& stream, const vnk::Bitmap* picture, const JpegMode& mode,
                        JpegError* error)
{
    LibjpegDecoded decoded = libjpegDecoded(stream);
    const int components = mode.bitsPerPixel / 8;
    char text[256];
    if (!decoded.complete) {
        std::snprintf(text, sizeof text, "%zu bytes that do not decode", stream.size());
        return text;
    }
    if (decoded.width != picture->header.width || decoded.height != picture->header.height ||
        decoded.components != components ||
        (components == 3 && (decoded.hSampling != mode.hSampling || decoded.vSampling != mode.vSampling))) {
        std::snprintf(text, sizeof text, "decoded %d x %d, %d components, sampling %d x %d", decoded.width,
                      decoded.height, decoded.components, decoded.hSampling, decoded.vSampling);
        return text;
    }
    *error = jpegError(picture, decoded);
    // The mean of a few samples is as far off as each of them may be.
    bool meanCounts = int64_t(picture->header.width) * picture->header.height >= kMeanSamples;
    if (decoded.warnings != 0 || (meanCounts && error->mean > mode.meanLimit) ||
        error->largest > mode.largestLimit) {
        std::snprintf(text, sizeof text, "%zu bytes, %ld warnings: mean error %.3f, largest %d", stream.size(),
                      decoded.warnings, error->mean, error->largest);
        return text;
    }
    return "";
}

struct StoredPage {
    int32_t result = 0;
    std::string stream;   // the image data, when the save succeeded
};

StoredPage saveJpeg(const std::string& path, vnk::Bitmap* picture, const JpegMode& mode, bool throughKernel)
{
    SaveSettings settings;
    settings.formatCode = mode.formatCode;
    settings.options = throughKernel ? uint32_t(kSaveThroughKernel) : 0u;
    StoredPage page;
    page.result = saveWith(path, picture, mode.bitsPerPixel, settings);
    if (page.result == kSuccess)
        page.stream = streamData(readFile(path), kImageObject);
    return page;
}

// The room the writer gives the library first: the prepared rows' bytes.
uint64_t libraryRoom(int32_t width, int32_t height, int32_t bitsPerPixel)
{
    return uint64_t((uint32_t(width) * uint32_t(bitsPerPixel) + 31) / 32 * 4) * uint64_t(height);
}

// What a sweep saw of one mode.
struct SweepTally {
    int sizes = 0;
    int libraryStored = 0;
    int libraryRetried = 0;   // stored in the doubled room: the data passed the first
    int libraryRefused = 0;
    int windowsCrossed = 0;   // the data just passed a whole number of coder windows
    JpegError worst;          // the mean of pictures of kMeanSamples pixels or more
    std::string faults;       // the first few
    int faultCount = 0;
};

void noteFault(SweepTally& tally, int32_t width, int32_t height, const char* path, const std::string& fault)
{
    if (++tally.faultCount <= 5)
        tally.faults += std::to_string(width) + " x " + std::to_string(height) + " " + path + ": " + fault + "\n";
}

// A copy of the picture's top height rows.
vnk::Bitmap* topRows(const vnk::Bitmap* picture, int32_t height)
{
    const KernelBitmap& header = picture->header;
    vnk::Bitmap* copy = vnk::createBitmap(header.width, height, header.bitsPerPixel, header.rowOrder, 0, 0);
    for (int32_t y = 0; copy && y < height; ++y)
        std::memcpy(vnk::bitmapRow(copy, vnk::storedRowFromTop(&copy->header, y)),
                    vnk::bitmapRow(picture, vnk::storedRowFromTop(&header, y)), size_t(header.bytesPerLine));
    return copy;
}

// Saves the picture both ways. The kernel's coder has no limit: its stream
// is whole. The library's is that same stream when it fits twice the first
// room, else the save answers -13.
void sweepPicture(const JpegMode& mode, vnk::Bitmap* picture, const TempDir& tmp, SweepTally& tally)
{
    const int32_t width = picture->header.width, height = picture->header.height;
    ++tally.sizes;
    StoredPage kernel = saveJpeg(tmp.file("kernel.pdf"), picture, mode, true);
    JpegError error;
    std::string fault = kernel.result == kSuccess ? streamFault(kernel.stream, picture, mode, &error)
                                                  : "answered " + std::to_string(kernel.result);
    if (!fault.empty()) {
        noteFault(tally, width, height, "kernel", fault);
        return;
    }
    if (int64_t(width) * height >= kMeanSamples)
        tally.worst.mean = std::max(tally.worst.mean, error.mean);
    tally.worst.largest = std::max(tally.worst.largest, error.largest);
    const size_t length = kernel.stream.size();
    if (length % kCoderWindow != 0 && length % kCoderWindow < 4096 && length > kCoderWindow)
        ++tally.windowsCrossed;

    StoredPage library = saveJpeg(tmp.file("library.pdf"), picture, mode, false);
    const uint64_t room = libraryRoom(width, height, mode.bitsPerPixel);
    const std::string answer = "answered " + std::to_string(library.result) + " for " + std::to_string(length) +
                               " bytes in room " + std::to_string(room);
    if (length <= 2 * room) {
        if (library.result != kSuccess)
            noteFault(tally, width, height, "library", answer);
        else if (library.stream != kernel.stream)
            noteFault(tally, width, height, "library",
                      "another stream: " + streamFault(library.stream, picture, mode, &error));
        ++tally.libraryStored;
        tally.libraryRetried += length > room;
    } else {
        ++tally.libraryRefused;
        if (library.result != kErrorInvalidRequest)
            noteFault(tally, width, height, "library",
                      answer + (library.result == kSuccess ? ": " + streamFault(library.stream, picture, mode, &error)
                                                           : ""));
    }
}

// The kernel coder's stream length of the picture's top height rows, 0 on failure.
size_t kernelLength(const JpegMode& mode, const vnk::Bitmap* picture, int32_t height, const TempDir& tmp)
{
    BitmapHolder top(topRows(picture, height));
    return top.get() ? saveJpeg(tmp.file("probe.pdf"), top.get(), mode, true).stream.size() : 0;
}

// The least height from which the data of the picture's top rows is longer
// than bound: that of the height below is at most bound long. 0 when the
// whole picture's is not longer.
int32_t heightPast(const JpegMode& mode, const vnk::Bitmap* picture, size_t bound, const TempDir& tmp)
{
    const int32_t height = picture->header.height;
    int32_t below = 1, above = 2;
    while (kernelLength(mode, picture, above, tmp) <= bound) {
        if (above == height)
            return 0;
        below = above;
        above = std::min(2 * above, height);
    }
    while (above - below > 1) {
        int32_t middle = below + (above - below) / 2;
        (kernelLength(mode, picture, middle, tmp) <= bound ? below : above) = middle;
    }
    return above;
}

bool longSweep()
{
    const char* value = std::getenv("VNPDF_LONG_SWEEP");
    return value && *value == '1';
}

// Every size of a grid from 1 x 1 up, and the heights around those whose
// data just passes one, two and three coder windows (the top rows of a tall
// picture). VNPDF_LONG_SWEEP=1
// sweeps every size up to 64 x 64 and more widths past the windows.
TEST(JpegPage, EverySizeStoresTheWholeStreamOrAnswersMinusThirteen)
{
    std::vector<int32_t> widths = {1, 2, 3, 5, 8, 9, 16, 17, 33, 64, 65, 100};
    std::vector<int32_t> heights;
    for (int32_t h = 1; h <= 20; ++h)
        heights.push_back(h);
    heights.insert(heights.end(), {24, 32, 33, 64});
    std::vector<int32_t> windowWidths = {640};
    if (longSweep()) {
        widths.clear();
        heights.clear();
        for (int32_t n = 1; n <= 64; ++n) {
            widths.push_back(n);
            heights.push_back(n);
        }
        windowWidths = {100, 333, 640, 1024, 2550};
    }
    TempDir tmp;
    for (const JpegMode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        SweepTally tally;
        for (int32_t width : widths)
            for (int32_t height : heights) {
                BitmapHolder picture(makePhotoPicture(width, height, mode.bitsPerPixel, vnk::kRowOrderBottomUp));
                ASSERT_NE(picture.get(), nullptr);
                sweepPicture(mode, picture.get(), tmp, tally);
            }
        for (int32_t width : windowWidths) {
            // Rows enough for three windows even in grey, whose data is the shortest.
            BitmapHolder tall(makePhotoPicture(width, kTallPixels / width, mode.bitsPerPixel, vnk::kRowOrderBottomUp));
            ASSERT_NE(tall.get(), nullptr);
            for (size_t windows = 1; windows <= 3; ++windows) {
                int32_t height = heightPast(mode, tall.get(), windows * kCoderWindow, tmp);
                ASSERT_GT(height, 1) << width;
                for (int32_t h = height - 1; h <= height + 1; ++h) {
                    BitmapHolder picture(topRows(tall.get(), h));
                    ASSERT_NE(picture.get(), nullptr);
                    sweepPicture(mode, picture.get(), tmp, tally);
                }
            }
        }
        EXPECT_EQ(tally.faultCount, 0) << tally.faults;
        // The sweep reaches every outcome of the library's room.
        EXPECT_GT(tally.libraryRefused, 0);
        EXPECT_GT(tally.libraryRetried, 0);
        EXPECT_GT(tally.libraryStored, tally.libraryRetried);
        EXPECT_GE(tally.windowsCrossed, 3 * int(windowWidths.size()));
        std::printf("[ sweep    ] %s: %d sizes, library stored %d (%d in the doubled room), refused %d; "
                    "%d just past a coder window; worst mean error %.3f, largest %d\n",
                    mode.name, tally.sizes, tally.libraryStored, tally.libraryRetried, tally.libraryRefused,
                    tally.windowsCrossed, tally.worst.mean, tally.worst.largest);
    }
}

// A 2550 x 3300 page (8.5 x 11 inches at 300 dots per inch), photograph-like
// in colour and grey, in every sub-sampling through the library and the
// kernel's coder: both store the same whole stream, many coder windows long.
TEST(JpegPage, FullPagesDecodeWithinTheJpegError)
{
    const int32_t width = 2550, height = 3300;
    BitmapHolder colour(makePhotoPicture(width, height, 24, vnk::kRowOrderBottomUp));
    BitmapHolder grey(makePhotoPicture(width, height, 8, vnk::kRowOrderBottomUp));
    ASSERT_NE(colour.get(), nullptr);
    ASSERT_NE(grey.get(), nullptr);
    TempDir tmp;
    for (const JpegMode& mode : kModes) {
        vnk::Bitmap* picture = mode.bitsPerPixel == 24 ? colour.get() : grey.get();
        std::string streams[2];
        for (bool throughKernel : {false, true}) {
            const char* path = throughKernel ? "kernel" : "library";
            SCOPED_TRACE(std::string(mode.name) + ", " + path);
            StoredPage page = saveJpeg(tmp.file("page.pdf"), picture, mode, throughKernel);
            ASSERT_EQ(page.result, kSuccess);
            EXPECT_GT(page.stream.size(), 4 * kCoderWindow);
            JpegError error;
            EXPECT_EQ(streamFault(page.stream, picture, mode, &error), "");
            std::printf("[ page     ] %s, %s: %zu bytes, mean error %.3f, largest %d\n", mode.name, path,
                        page.stream.size(), error.mean, error.largest);
            streams[throughKernel] = page.stream;
        }
        EXPECT_TRUE(streams[0] == streams[1]) << mode.name;
    }
}

}  // namespace
}  // namespace vn::test
