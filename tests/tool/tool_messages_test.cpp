// Messages of vnpdf save that name the cause of a refusal: what a coding
// stores, what an input picture is when it is no PNG file, and the kernel's
// cap a picture is past.
#include "support/filter_library.h"
#include "tool/tool_runner.h"
#include "support/png_files.h"
#include "support/temp_dir.h"

#include "vnkernel_host.h"

#include <gtest/gtest.h>
#include <png.h>

namespace vn::test {
namespace {

using namespace toolrun;

TEST(ToolMessages, SaveNamesWhatItCannotTake)
{
    TempDir tmp;
    std::string output;
    // A TIFF file made by libtiff's own tools from a small picture.
    const std::string ppm = tmp.write("picture.ppm", "P6\n2 2\n255\n" + std::string(12, '\x7f'));
    const std::string tiff = tmp.file("picture.tif");
    ASSERT_EQ(runCommand("ppm2tiff " + shellQuoted(ppm) + " " + shellQuoted(tiff), &output), 0) << output;
    const std::string side = std::to_string(vnk::kPngMaxSide);
    const std::string wide = tmp.write("wide.png", announcedPng(vnk::kPngMaxSide + 1, 1, PNG_COLOR_TYPE_GRAY, 8));
    const std::string big = tmp.write("big.png", announcedPng(60000, 60000, PNG_COLOR_TYPE_RGB, 8));
    const std::string veiled = tmp.write("veiled.png", announcedPng(20000, 20000, PNG_COLOR_TYPE_GRAY_ALPHA, 8));
    const std::string png = shellQuoted(samplePng);
    const struct {
        std::string arguments;
        int status;
        std::string says;
    } cases[] = {
        // A depth the coding does not store, in either order of the options.
        {png + " --coding g4 --bpp 8", 2, "vnpdf: --coding g4 takes --bpp 1, not 8\n"},
        {png + " --bpp 24 --coding g3-2d", 2, "vnpdf: --coding g3-2d takes --bpp 1, not 24\n"},
        {png + " --coding jpeg420 --bpp 2", 2, "vnpdf: --coding jpeg420 takes --bpp 8 or 24, not 2\n"},
        {png + " --coding jpeg --bpp 1", 2, "vnpdf: --coding jpeg takes --bpp 8 or 24, not 1\n"},
        {png + " --coding lzw --bpp 2", 0, "bits per pixel: 2"},
        {png + " --coding jpeg", 0, "bits per pixel: 24"},
        // Inputs that are no PNG file say what they are.
        {shellQuoted(std::string(VN_TEST_DATA_DIR) + "/jpeg/grey.jpg"), 1, "it is a JPEG file, not a PNG file\n"},
        {shellQuoted(tiff), 1, "it is a TIFF file, not a PNG file\n"},
        {shellQuoted(tmp.write("empty.png", "")), 1, "the file is empty, not a PNG file\n"},
        {shellQuoted(tmp.write("words.png", std::string(100, 'w'))), 1,
         "it is not a PNG file: it does not begin with the PNG signature\n"},
        // PNG pictures past the kernel's caps name the cap.
        {shellQuoted(wide), 1,
         "the picture is " + std::to_string(vnk::kPngMaxSide + 1) + " x 1 pixels, past the kernel's cap of " + side +
             " pixels a side\n"},
        {shellQuoted(big), 1,
         "-1 (memory exhausted): the picture is 60000 x 60000 pixels at 24 bits per pixel, 10800000000 bytes as a "
         "bitmap, past the kernel's cap of " +
             std::to_string(vnk::kPngMaxBitmapBytes) + " bytes (512 MiB) for a bitmap\n"},
        {shellQuoted(veiled), 1,
         "the picture is 20000 x 20000 pixels with transparency, 800000000 bytes of decoded samples, past the "
         "kernel's cap of " +
             std::to_string(vnk::kPngMaxSampleBytes) + " bytes for them\n"},
    };
    const std::string pdf = tmp.file("page.pdf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(run("save " + c.arguments + " " + shellQuoted(pdf), &output), c.status) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_EQ(fileExists(pdf), c.status == 0);
        runCommand("rm -f " + shellQuoted(pdf));
    }
}

}  // namespace
}  // namespace vn::test
