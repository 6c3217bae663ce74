// Pages keep the fonts they name now that the interpreter is not handed
// the fonts folder: a standard font, system fonts found by their file's
// name and by the name inside the file, the same pixels as the interpreter
// draws them given the folder as its font path; and not Courier, which the
// interpreter puts in place of a font it cannot find.
#include "support/display_pages.h"
#include "support/pdf_builder.h"
#include "support/render_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace vn::test {
namespace {

TEST(Fonts, PagesDrawTheFontsTheyName)
{
    TempDir work;
    const std::string emptyConfig =
        work.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    struct Case {
        const char* font;
        const char* file;  // where the font lives; empty for the interpreter's own
    };
    const Case cases[] = {
        {"Times-Roman", ""},
        {"DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
        // The name inside DejaVuMathTeXGyre.ttf.
        {"DejaVuMathTeXGyre-Regular", "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        if (*c.file) {
            ASSERT_FALSE(readFile(c.file).empty()) << c.file << " is installed by scripts/install-deps.sh";
        }
        const std::string page = work.write(
            "font.ps", std::string("%!PS\n/") + c.font + " findfont 36 scalefont setfont\n" +
                           "40 700 moveto (Hamburgefonstiv 0123) show 40 640 moveto (quick brown fox) show\n"
                           "showpage\n");
        PageRequest request;
        request.file = page;
        request.flags = 0x01;
        FilterPage got = renderThroughFilter(request);
        ASSERT_EQ(got.loadResult, 1);
        DisplayPages withFontPath(page, postScriptJobArguments(page, 72, got.info.width, got.info.height,
                                                               {"-sFONTPATH=/usr/share/fonts"}));
        ASSERT_TRUE(withFontPath.ok());
        ASSERT_EQ(withFontPath.pages().size(), 1u);
        EXPECT_EQ(pictureDifference(got.bitmap, withFontPath.pages()[0]), "");
        if (!*c.file)
            continue;
        // Without fontconfig and a font path, the interpreter substitutes.
        const std::string substitute = work.file("substitute.png");
        ASSERT_EQ(runCommand("FONTCONFIG_FILE=" + emptyConfig + " gs -q -dSAFER -dBATCH -dNOPAUSE -dNOPLATFONTS "
                             "-sDEVICE=png16m -r72 -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -o " + substitute + " " +
                             page),
                  0);
        vnk::Bitmap* courier = nullptr;
        ASSERT_EQ(vnk::readPngFile(substitute.c_str(), vnk::kRowOrderTopDown, &courier), 1);
        BitmapHolder hold(courier);
        EXPECT_NE(pictureDifference(got.bitmap, courier, kAntiAliasedEdges), "") << "the page is not in Courier";
    }
}

// A PDF page whose font is not embedded: the PDF job finds it as the
// interpreter did with the fonts folder as its font path.
TEST(Fonts, PdfPagesFindFontsThatAreNotEmbedded)
{
    TempDir work;
    const std::string content = "BT /F1 30 Tf 40 700 Td (Hamburgefonstiv 0123) Tj ET";
    const std::string pdf = work.write(
        "font.pdf",
        buildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
                  " /Resources << /Font << /F1 5 0 R >> >> >>",
                  "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                  "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126"
                  " /Encoding /WinAnsiEncoding >>"}));
    PageRequest request;
    request.file = pdf;
    FilterPage got = renderThroughFilter(request);
    ASSERT_EQ(got.loadResult, 1);
    const std::vector<std::string> arguments = {
        "-dNOPLATFONTS", "-dDisplayFormat=198660", "-dBitsPerPixel=24", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
        "-dDEVICEXRESOLUTION=72", "-dDEVICEYRESOLUTION=72", "-dUseCropBox", "-dDEVICEWIDTHPOINTS=612",
        "-dDEVICEHEIGHTPOINTS=792", "-dFirstPage=1", "-dLastPage=1", "-sPDFPassword=", "-dUseCIEColor", "-dNOPAUSE",
        "-sFONTPATH=/usr/share/fonts", "-sDEVICE=display", "--permit-file-read=" + pdf};
    DisplayPages withFontPath(pdf, arguments);
    ASSERT_TRUE(withFontPath.ok());
    ASSERT_EQ(withFontPath.pages().size(), 1u);
    EXPECT_EQ(pictureDifference(got.bitmap, withFontPath.pages()[0]), "");
}

}  // namespace
}  // namespace vn::test
