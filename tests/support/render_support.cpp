/*
 * Renders a page through a filter's info and load entries, has Ghostscript draw the same page, and
 * measures how far the two pictures differ. The info that the filter reports sets the size and
 * depth of its own bitmap and the options of the Ghostscript command. A distance is measured
 * first, then judged against a tolerance and put into words. Further helpers make displaced copies
 * of a picture and the PostScript, EPS and PDF sources to draw.
 */
#include "support/render_support.h"

#include "support/ghostscript_conversions.h"
#include "support/peer_pictures.h"
#include "support/temp_dir.h"
#include "vnpdf/filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <vector>

namespace vn::test {

FilterPage::FilterPage(FilterPage&& other) noexcept
    : infoResult(other.infoResult), loadResult(other.loadResult), info(other.info), bitmap(other.bitmap)
{
    // Both destructors free their bitmap, so the source must give it up or it would be freed
    // twice.
    other.bitmap = nullptr;
}

FilterPage::~FilterPage() { vnk::freeBitmap(bitmap); }

// One resolution serves both axes, and one alpha value both text and graphics; a test that needs
// them to differ changes the request afterwards.
PageRequest pageRequest(const std::string& file, int32_t page, int32_t resolution, int32_t bitsPerPixel,
                        int32_t alphaBits, uint32_t flags, const std::string& password)
{
    PageRequest request;
    request.file = file;
    request.page = page;
    request.xResolution = request.yResolution = resolution;
    request.bitsPerPixel = bitsPerPixel;
    request.textAlphaBits = request.graphicsAlphaBits = alphaBits;
    request.flags = flags;
    request.password = password;
    return request;
}

// Asks the info entry first and goes on to the load entry only after an answer of 1. Each early
// return hands back what was reached so far, so infoResult, bitmap and loadResult together show
// where a rendering stopped.
FilterPage renderThroughEntries(const FilterEntries& entries, const PageRequest& page, void* caller)
{
    if (!caller)
        caller = kernelCaller();
    FilterPage result;
    InfoRequest* info = vnk::createInfoRequest(page.file.c_str(), page.page, page.xResolution, page.yResolution,
                                               page.bitsPerPixel, caller);
    if (!info)
        return result;
    info->flags = page.flags;
    std::snprintf(info->password, sizeof info->password, "%s", page.password.c_str());
    // A kernelHandle other than -2 replaces the request's own handle for the info call alone. The
    // original goes back before freeInfoRequest, which must see the handle the request was created
    // with.
    const int32_t kernelHandle = info->file;
    if (page.kernelHandle != -2)
        info->file = page.kernelHandle;
    result.infoResult = entries.info(info);
    info->file = kernelHandle;
    // Copied whatever the entry answered, so the info of a refused file can be looked at too. It
    // has to happen before the request is freed.
    result.info = *info->fileInfo;
    vnk::freeInfoRequest(info);
    if (result.infoResult != 1)
        return result;
    result.bitmap = vnk::createPageBitmap(&result.info);
    if (!result.bitmap)
        return result;
    // The page number is the one the info entry reported, not the one asked for, and the header is
    // that of the bitmap to be filled.
    LoadRequest* load = vnk::createLoadRequest(page.file.c_str(), &result.info, &result.bitmap->header,
                                               result.info.pageNumber, page.xResolution, page.yResolution, caller);
    if (!load)
        return result;
    load->flags = page.flags;
    load->textAlphaBits = page.textAlphaBits;
    load->graphicsAlphaBits = page.graphicsAlphaBits;
    std::snprintf(load->password, sizeof load->password, "%s", page.password.c_str());
    // The bitmap stays in the result even if loading fails, so a caller must check loadResult
    // before it relies on the pixels.
    result.loadResult = entries.load(load);
    vnk::freeLoadRequest(load);
    return result;
}

FilterPage renderThroughLoadedFilter(const vnk::FilterLibrary& library, const PageRequest& page, void* caller)
{
    // Without both entries nothing is called, and the result is a default FilterPage.
    if (!library.fltInfo || !library.fltLoad)
        return FilterPage();
    return renderThroughEntries({library.fltInfo, library.fltLoad}, page, caller);
}

namespace {

// Pixels to whole points, where an exact half goes down: 1241 pixels at 150 dpi are 595.68 points,
// so 596, but 101 pixels at 144 dpi are 50.5 points, so 50.
int32_t points(int32_t pixels, int32_t resolution)
{
    double value = double(pixels) * 72.0 / resolution;
    int32_t whole = int32_t(value);
    return value - whole > 0.5 ? whole + 1 : whole;
}

}  // namespace

// Builds the Ghostscript command from the request and from the info that the filter gave for the
// same page, so info must come from a successful info call. Null when Ghostscript fails or its
// picture cannot be read.
vnk::Bitmap* renderWithGhostscriptDevice(const PageRequest& page, const FileInfo& info, const char* device,
                                         const std::string& workFolder)
{
    const bool pdf = info.formatCode == 146;
    // Below 8 bits per pixel both alpha settings become 1, which turns anti-aliasing off whatever
    // the request says.
    const int32_t alphaText = info.bitsPerPixel >= 8 ? page.textAlphaBits : 1;
    const int32_t alphaGraphics = info.bitsPerPixel >= 8 ? page.graphicsAlphaBits : 1;
    std::ostringstream command;
    std::string png = workFolder + "/ghostscript-" + device + ".png";
    command << "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=" << device << " -dTextAlphaBits=" << alphaText
            << " -dGraphicsAlphaBits=" << alphaGraphics << " -dDEVICEXRESOLUTION=" << page.xResolution
            << " -dDEVICEYRESOLUTION=" << page.yResolution << ((page.flags & 0x10) || !pdf ? "" : " -dUseCIEColor")
            << " -dDEVICEWIDTHPOINTS=" << points(info.width, page.xResolution)
            << " -dDEVICEHEIGHTPOINTS=" << points(info.height, page.yResolution);
    // For a PDF the first and last page are the same, so one picture comes out under the plain
    // name. Other files are run from their start, and each page gets a numbered picture.
    if (pdf) {
        command << " -dUseCropBox -dFirstPage=" << info.pageNumber << " -dLastPage=" << info.pageNumber
                << " -sPDFPassword=" << shellQuoted(page.password);
    } else {
        command << " -dFIXEDRESOLUTION " << ((page.flags & 1) ? "-dFIXEDMEDIA" : "-dEPSCrop");
        // Every page of the file, then the one asked for.
        png = workFolder + "/ghostscript-" + device + "-%d.png";
    }
    command << " -o " << shellQuoted(png) << " " << shellQuoted(page.file);
    std::string output;
    if (runCommand(command.str(), &output) != 0)
        return nullptr;
    if (!pdf) {
        // Fills the %d as Ghostscript did, to find the page asked for: page 3 of device png16m is
        // ghostscript-png16m-3.png.
        char name[512];
        std::snprintf(name, sizeof name, png.c_str(), info.pageNumber);
        png = name;
    }
    return readPicture(png);
}

// Compares the two pictures pixel by pixel and, with a positive block, also by the mean of each
// whole square. If a picture is missing or the sizes do not fit, sizes holds the reason and no
// pixels are compared.
PictureDistance pictureDistance(const vnk::Bitmap* filter, const vnk::Bitmap* ghostscript, int32_t block)
{
    PictureDistance distance;
    if (!filter || !ghostscript) {
        distance.sizes = "a picture is missing";
        return distance;
    }
    const KernelBitmap& a = filter->header;
    const KernelBitmap& b = ghostscript->header;
    // Ghostscript's picture may be one pixel wider or higher than the filter's, but not smaller.
    if (b.width < a.width || b.height < a.height || b.width > a.width + 1 || b.height > a.height + 1) {
        std::ostringstream text;
        text << "sizes differ: " << a.width << " x " << a.height << " against " << b.width << " x " << b.height;
        distance.sizes = text.str();
        return distance;
    }
    distance.pixels = int64_t(a.width) * a.height;
    distance.block = block > 0 ? block : 0;
    // Whole squares only: at a width of 100 and a block of 16 there are 6 columns, and the last 4
    // pixels of a row count in no mean. Rows left over at the bottom are treated alike.
    const int32_t columns = block > 0 ? a.width / block : 0;
    std::vector<int64_t> sums(size_t(columns) * 2);  // one row of squares: the filter's, then Ghostscript's
    for (int32_t y = 0; y < a.height; ++y) {
        int32_t rowA = vnk::storedRowFromTop(&a, y);
        // The bottom edges are lined up, so an extra row of Ghostscript's is skipped at the top:
        // with 100 rows against 101, row 0 meets row 1. An extra column is ignored on the right.
        int32_t rowB = vnk::storedRowFromTop(&b, y + b.height - a.height);
        for (int32_t x = 0; x < a.width; ++x) {
            vnk::BitmapColour ca = vnk::pixelColour(filter, x, rowA);
            vnk::BitmapColour cb = vnk::pixelColour(ghostscript, x, rowB);
            int32_t largest = std::max({std::abs(ca.red - cb.red), std::abs(ca.green - cb.green),
                                        std::abs(ca.blue - cb.blue)});
            // The count goes up for differing pixels alone, and the first of them, from the top
            // and then from the left, leaves its position.
            if (largest > 0 && distance.differing++ == 0) {
                distance.firstX = x;
                distance.firstY = y;
            }
            distance.largestChannel = std::max(distance.largestChannel, largest);
            if (block > 0 && x / block < columns) {
                sums[size_t(x / block)] += ca.red + ca.green + ca.blue;
                sums[size_t(columns + x / block)] += cb.red + cb.green + cb.blue;
            }
        }
        // The last row of a line of squares is done. Dividing by 3 channels and block x block
        // pixels gives levels: at a block of 8, sums 384 apart are 384 / 192 = 2. The differences
        // are signed, so +10 and -10 within a square cancel out.
        if (block > 0 && (y + 1) % block == 0) {
            for (int32_t column = 0; column < columns; ++column) {
                double mean = double(sums[size_t(column)] - sums[size_t(columns + column)]) / (3.0 * block * block);
                distance.largestBlockMean = std::max(distance.largestBlockMean, std::fabs(mean));
            }
            // The next line of squares uses the same sums, so they must start from 0 again.
            std::fill(sums.begin(), sums.end(), 0);
        }
    }
    return distance;
}

std::string describe(const PictureDistance& distance)
{
    if (!distance.sizes.empty())
        return distance.sizes;
    std::ostringstream text;
    text << distance.differing << " of " << distance.pixels << " pixels differ";
    // A differing pixel means there is at least one pixel, so the division is never by 0.
    if (distance.differing > 0)
        text << " (" << std::setprecision(3) << 100.0 * double(distance.differing) / double(distance.pixels)
             << "%), by up to " << distance.largestChannel << " in a channel, the first at (" << distance.firstX
             << ", " << distance.firstY << ") from the top";
    if (distance.block > 0)
        text << "; means of " << distance.block << " x " << distance.block << " squares differ by up to "
             << std::setprecision(3) << distance.largestBlockMean;
    return text.str();
}

// An empty answer means within the tolerance. The limits are inclusive: a share of 0.01 allows 100
// differing pixels of 10000. Pictures that could not be compared fail whatever the tolerance.
std::string pictureDifference(const vnk::Bitmap* filter, const vnk::Bitmap* ghostscript,
                              const PictureTolerance& tolerance)
{
    PictureDistance distance = pictureDistance(filter, ghostscript, tolerance.block);
    bool within = distance.sizes.empty() && distance.largestChannel <= tolerance.largestChannel &&
                  double(distance.differing) <= tolerance.differingShare * double(distance.pixels) &&
                  distance.largestBlockMean <= tolerance.largestBlockMean;
    return within ? std::string() : describe(distance);
}

const char* movementName(Movement movement)
{
    switch (movement) {
    case kUpsideDown: return "upside down";
    case kOneRowDown: return "one row down";
    case kOneRowUp: return "one row up";
    case kOneColumnLeft: return "one column left";
    case kOneColumnRight: return "one column right";
    }
    return "?";
}

// Answers a new bitmap and leaves the source unchanged; null when no bitmap can be created.
vnk::Bitmap* movedPicture(const vnk::Bitmap* picture, Movement movement)
{
    const KernelBitmap& header = picture->header;
    vnk::Bitmap* moved =
        vnk::createBitmap(header.width, header.height, header.bitsPerPixel, header.rowOrder, header.xResolution,
                          header.yResolution);
    if (!moved)
        return nullptr;
    // The colour table goes along, so that the pixel values copied below stand for the same
    // colours.
    std::copy(std::begin(picture->colours), std::end(picture->colours), std::begin(moved->colours));
    moved->colourCount = picture->colourCount;
    const int32_t dx = movement == kOneColumnRight ? 1 : movement == kOneColumnLeft ? -1 : 0;
    const int32_t dy = movement == kOneRowDown ? 1 : movement == kOneRowUp ? -1 : 0;
    for (int32_t y = 0; y < header.height; ++y) {
        // Works back from target to source row. For one row down, row 5 takes row 4, and row 0 is
        // clamped to itself, so the top row appears twice and the bottom one is lost. Columns do
        // the same with dx.
        int32_t fromY = movement == kUpsideDown ? header.height - 1 - y : std::clamp(y - dy, 0, header.height - 1);
        int32_t from = vnk::storedRowFromTop(&header, fromY);
        int32_t to = vnk::storedRowFromTop(&header, y);
        for (int32_t x = 0; x < header.width; ++x)
            vnk::setPixelValue(moved, x, to, vnk::pixelValue(picture, std::clamp(x - dx, 0, header.width - 1), from));
    }
    return moved;
}

namespace {

// Stops before showpage, so that a line of text can be put in between while both variants share
// the same shapes.
const char kPrimaryColoursHead[] = "%!PS-Adobe-3.0\n"
                                   "%%BoundingBox: 0 0 300 200\n"
                                   "%%Pages: 1\n"
                                   "%%EndComments\n"
                                   "%%Page: 1 1\n"
                                   "<< /PageSize [300 200] >> setpagedevice\n"
                                   "1 0 0 setrgbcolor 10 10 60 60 rectfill\n"
                                   "0 1 0 setrgbcolor 80 10 60 60 rectfill\n"
                                   "0 0 1 setrgbcolor 150 10 60 60 rectfill\n"
                                   "1 1 0 setrgbcolor 220 10 60 60 rectfill\n"
                                   "0 0 0 setrgbcolor 10 90 270 6 rectfill\n";
const char kPrimaryColoursText[] = "/Helvetica findfont 28 scalefont setfont 12 120 moveto (Primary 123) show\n";
const char kPrimaryColoursTail[] = "showpage\n"
                                   "%%EOF\n";

}  // namespace

std::string primaryColoursPostScript()
{
    return std::string(kPrimaryColoursHead) + kPrimaryColoursText + kPrimaryColoursTail;
}

// Without the text line the page needs no font, and just the filled rectangles remain.
std::string flatShapesPostScript() { return std::string(kPrimaryColoursHead) + kPrimaryColoursTail; }

// The bounding box starts at (100, 200) instead of the origin and measures 200 x 150 points. The
// first rectangle fills it exactly, so a picture cropped to the wrong place shows at its edges.
std::string offsetBoxEps()
{
    return "%!PS-Adobe-3.0 EPSF-3.0\n"
           "%%BoundingBox: 100 200 300 350\n"
           "%%EndComments\n"
           "0.2 0.4 0.8 setrgbcolor 100 200 200 150 rectfill\n"
           "1 setgray 120 220 moveto 280 330 lineto 10 setlinewidth stroke\n"
           "0 setgray /Times-Roman findfont 30 scalefont setfont 110 300 moveto (EPS box) show\n"
           "showpage\n"
           "%%EOF\n";
}

// Leaves both name.ps and name.pdf in the folder and answers the PDF's path, or an empty string
// when the conversion fails.
std::string pdfWrite(const std::string& postScript, const std::string& folder, const std::string& name)
{
    std::string source = folder + "/" + name + ".ps";
    std::string pdf = folder + "/" + name + ".pdf";
    TempDir::writeTo(source, postScript);
    if (convertWithGhostscript("pdfwrite", source, pdf) != 0)
        return std::string();
    return pdf;
}

}  // namespace vn::test
