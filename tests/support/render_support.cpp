#include "support/render_support.h"

#include "support/temp_dir.h"
#include "vnpdf/filter.h"

#include <cstring>
#include <sstream>

namespace vn::test {

FilterPage::FilterPage(FilterPage&& other) noexcept
    : infoResult(other.infoResult), loadResult(other.loadResult), info(other.info), bitmap(other.bitmap)
{
    other.bitmap = nullptr;
}

FilterPage::~FilterPage() { vnk::freeBitmap(bitmap); }

FilterPage renderThroughFilter(const PageRequest& page, void* caller)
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
    const int32_t kernelHandle = info->file;
    if (page.kernelHandle != -2)
        info->file = page.kernelHandle;
    result.infoResult = fltInfo(info);
    info->file = kernelHandle;
    result.info = *info->fileInfo;
    vnk::freeInfoRequest(info);
    if (result.infoResult != 1)
        return result;
    result.bitmap = vnk::createPageBitmap(&result.info);
    if (!result.bitmap)
        return result;
    LoadRequest* load = vnk::createLoadRequest(page.file.c_str(), &result.info, &result.bitmap->header,
                                               result.info.pageNumber, page.xResolution, page.yResolution, caller);
    if (!load)
        return result;
    load->flags = page.flags;
    load->textAlphaBits = page.textAlphaBits;
    load->graphicsAlphaBits = page.graphicsAlphaBits;
    std::snprintf(load->password, sizeof load->password, "%s", page.password.c_str());
    result.loadResult = fltLoad(load);
    vnk::freeLoadRequest(load);
    return result;
}

namespace {

int32_t points(int32_t pixels, int32_t resolution)
{
    double value = double(pixels) * 72.0 / resolution;
    int32_t whole = int32_t(value);
    return value - whole > 0.5 ? whole + 1 : whole;
}

}  // namespace

vnk::Bitmap* renderWithGhostscriptDevice(const PageRequest& page, const FileInfo& info, const char* device,
                                         const std::string& workFolder)
{
    const bool pdf = info.formatCode == 146;
    const int32_t alphaText = info.bitsPerPixel >= 8 ? page.textAlphaBits : 1;
    const int32_t alphaGraphics = info.bitsPerPixel >= 8 ? page.graphicsAlphaBits : 1;
    std::ostringstream command;
    std::string png = workFolder + "/ghostscript-" + device + ".png";
    command << "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=" << device << " -dTextAlphaBits=" << alphaText
            << " -dGraphicsAlphaBits=" << alphaGraphics << " -dDEVICEXRESOLUTION=" << page.xResolution
            << " -dDEVICEYRESOLUTION=" << page.yResolution << ((page.flags & 0x10) ? "" : " -dUseCIEColor")
            << " -dDEVICEWIDTHPOINTS=" << points(info.width, page.xResolution)
            << " -dDEVICEHEIGHTPOINTS=" << points(info.height, page.yResolution) << " -sFONTPATH=/usr/share/fonts";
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
        char name[512];
        std::snprintf(name, sizeof name, png.c_str(), info.pageNumber);
        png = name;
    }
    vnk::Bitmap* bitmap = nullptr;
    if (vnk::readPngFile(png.c_str(), vnk::kRowOrderTopDown, &bitmap) != 1)
        return nullptr;
    return bitmap;
}

std::string pictureDifference(const vnk::Bitmap* filter, const vnk::Bitmap* ghostscript)
{
    if (!filter || !ghostscript)
        return "a picture is missing";
    const KernelBitmap& a = filter->header;
    const KernelBitmap& b = ghostscript->header;
    std::ostringstream text;
    // The interpreter's raster may be a row or column larger than the
    // bitmap, which then holds its bottom left part.
    if (b.width < a.width || b.height < a.height || b.width > a.width + 1 || b.height > a.height + 1) {
        text << "sizes differ: " << a.width << " x " << a.height << " against " << b.width << " x " << b.height;
        return text.str();
    }
    int64_t differing = 0;
    int32_t firstX = -1, firstY = -1;
    for (int32_t y = 0; y < a.height; ++y) {
        int32_t rowA = vnk::storedRowFromTop(&a, y);
        int32_t rowB = vnk::storedRowFromTop(&b, y + b.height - a.height);
        for (int32_t x = 0; x < a.width; ++x) {
            vnk::BitmapColour ca = vnk::pixelColour(filter, x, rowA);
            vnk::BitmapColour cb = vnk::pixelColour(ghostscript, x, rowB);
            if (ca.red != cb.red || ca.green != cb.green || ca.blue != cb.blue) {
                if (differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    }
    if (differing == 0)
        return std::string();
    text << differing << " pixels differ, the first at (" << firstX << ", " << firstY << ") from the top";
    return text.str();
}

std::string primaryColoursPostScript()
{
    return "%!PS-Adobe-3.0\n"
           "%%BoundingBox: 0 0 300 200\n"
           "%%Pages: 1\n"
           "%%EndComments\n"
           "%%Page: 1 1\n"
           "<< /PageSize [300 200] >> setpagedevice\n"
           "1 0 0 setrgbcolor 10 10 60 60 rectfill\n"
           "0 1 0 setrgbcolor 80 10 60 60 rectfill\n"
           "0 0 1 setrgbcolor 150 10 60 60 rectfill\n"
           "1 1 0 setrgbcolor 220 10 60 60 rectfill\n"
           "0 0 0 setrgbcolor 10 90 270 6 rectfill\n"
           "/Helvetica findfont 28 scalefont setfont 12 120 moveto (Primary 123) show\n"
           "showpage\n"
           "%%EOF\n";
}

std::string pdfWrite(const std::string& postScript, const std::string& folder, const std::string& name)
{
    std::string source = folder + "/" + name + ".ps";
    std::string pdf = folder + "/" + name + ".pdf";
    TempDir::writeTo(source, postScript);
    if (runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o " + shellQuoted(pdf) + " " +
                   shellQuoted(source)) != 0)
        return std::string();
    return pdf;
}

}  // namespace vn::test
