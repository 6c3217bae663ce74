// PostScript and EPS pages keep the tones the file asks for: greys and a
// CMYK patch chart as Ghostscript draws them with its defaults, and 0.2
// and 0.8 setgray as 51 and 204 of 255. PDF pages, which the interpreter's
// colour options never touched, stay as they were.
#include "support/render_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace vn::test {
namespace {

// Patches on whole points: 0.2 and 0.8 grey, then a chart of cyan, magenta,
// yellow and black in steps, one patch each, in rows of eight.
std::string patchChart(bool eps)
{
    std::ostringstream ps;
    ps << (eps ? "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 400 400\n%%EndComments\n" : "%!PS\n");
    ps << "0.2 setgray 10 340 60 50 rectfill 0.8 setgray 80 340 60 50 rectfill\n";
    const double steps[] = {0.0, 0.25, 0.5, 0.75, 1.0};
    int n = 0;
    for (double c : {0.0, 0.5, 1.0})
        for (double m : steps)
            for (double y : {0.0, 0.6})
                for (double k : {0.0, 0.3}) {
                    ps << c << " " << m << " " << y << " " << k << " setcmykcolor " << 10 + (n % 8) * 48 << " "
                       << 290 - (n / 8) * 40 << " 40 32 rectfill\n";
                    ++n;
                }
    ps << "showpage\n";
    return ps.str();
}

TEST(Tones, PostScriptAndEpsTonesAreGhostscriptsDefaults)
{
    TempDir work;
    const std::string ps = work.write("chart.ps", patchChart(false));
    const std::string eps = work.write("chart.eps", patchChart(true));
    const std::string pdf = pdfWrite(patchChart(false), work.path(), "chart");
    ASSERT_FALSE(pdf.empty());
    struct Case {
        const char* name;
        std::string file;
        uint32_t flags;
    };
    const Case cases[] = {
        {"PostScript", ps, 0x01},
        {"PostScript, option 0x10", ps, 0x11},
        {"EPS", eps, 0},
        {"EPS, whole page", eps, 0x01},
        {"PDF", pdf, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRequest request;
        request.file = c.file;
        request.flags = c.flags;
        FilterPage page = renderThroughFilter(request);
        ASSERT_EQ(page.loadResult, 1);
        BitmapHolder expected(renderWithGhostscriptDevice(request, page.info, "png16m", work.path()));
        ASSERT_NE(expected.get(), nullptr);
        EXPECT_EQ(pictureDifference(page.bitmap, expected.get()), "");
        // The two greys, 20 points into their patches from the page's
        // bottom left (EPS pages start at their box).
        const int32_t bottom = page.info.height - 1;
        const vnk::BitmapColour dark =
            vnk::pixelColour(page.bitmap, 40, vnk::storedRowFromTop(&page.bitmap->header, bottom - 360));
        const vnk::BitmapColour light =
            vnk::pixelColour(page.bitmap, 110, vnk::storedRowFromTop(&page.bitmap->header, bottom - 360));
        EXPECT_EQ(int(dark.red), 51);
        EXPECT_EQ(int(dark.blue), 51);
        EXPECT_EQ(int(light.red), 204);
        EXPECT_EQ(int(light.green), 204);
    }
}

}  // namespace
}  // namespace vn::test
