// vnpdf render: fltInfo then fltLoad as the kernel calls them, the page
// stored as PNG; every page with --pages all; failures with their codes.
#include "support/filter_library.h"
#include "tool/tool_runner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

using namespace toolrun;

const std::string twoPages = std::string(VN_TEST_DATA_DIR) + "/pdf/ghostscript-two-pages.pdf";
const std::string encrypted = std::string(VN_TEST_DATA_DIR) + "/pdf/qpdf-rc4-128.pdf";

// Width, height, bit depth and colour type from a PNG file's header.
struct PngHeader {
    uint32_t width = 0, height = 0;
    // Colour type 0 is a valid value, grey, so -1 marks a header that was not read.
    int depth = 0, colourType = -1;
};

PngHeader pngHeader(const std::string& path)
{
    std::string bytes = readFile(path);
    PngHeader header;
    // The fields read below end at byte 25, hence at least 26 bytes. The size is tested first
    // because compare() throws when its start lies past the end. Byte 0 of the signature is not a
    // letter, so "PNG" is looked for from byte 1. Any other file gives the default header, whose
    // zero width fails the checks of the tests.
    if (bytes.size() < 26 || bytes.compare(1, 3, "PNG") != 0)
        return header;
    // PNG stores its numbers with the highest byte first. Each char goes through uint8_t because a
    // signed char from 0x80 up would otherwise spread its sign over the higher bits. The bytes 00
    // 00 02 58 give 2 * 256 + 88 = 600.
    auto word = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
    };
    header.width = word(16);
    header.height = word(20);
    header.depth = uint8_t(bytes[24]);
    header.colourType = uint8_t(bytes[25]);
    return header;
}

TEST(RenderCommand, StoresThePageAsPng)
{
    struct DepthCase {
        const char* bpp;
        int depth;
        int colourType;  // 0 grey, 2 RGB, 3 palette
    };
    TempDir tmp;
    // PNG's depth counts bits per sample, not per pixel, so 16, 24 and 32 bits per pixel are all
    // expected as RGB with 8 bits per sample, while 4 and 8 are palette indexes of that depth.
    for (const DepthCase& c : {DepthCase{"1", 1, 0}, DepthCase{"4", 4, 3}, DepthCase{"8", 8, 3},
                               DepthCase{"16", 8, 2}, DepthCase{"24", 8, 2}, DepthCase{"32", 8, 2}}) {
        std::string png = tmp.file(std::string("page-") + c.bpp + ".png");
        std::string output;
        ASSERT_EQ(run("render " + shellQuoted(twoPages) + " -o " + shellQuoted(png) + " --page 2 --dpi 144,72 --bpp " +
                          c.bpp,
                      &output),
                  0)
            << output;
        EXPECT_EQ(output, "") << "a render prints nothing";
        PngHeader header = pngHeader(png);
        // Page 2 is 300 x 200 points.
        EXPECT_EQ(header.width, 600u) << c.bpp;
        // --dpi takes the horizontal resolution first: 300 * 144 / 72 = 600 pixels across and 200
        // * 72 / 72 = 200 down. Unequal values would show the two being swapped.
        EXPECT_EQ(header.height, 200u) << c.bpp;
        EXPECT_EQ(header.depth, c.depth) << c.bpp;
        EXPECT_EQ(header.colourType, c.colourType) << c.bpp;
    }
}

TEST(RenderCommand, ANameOfAPipeRendersTheFileAndRunsNothing)
{
    TempDir tmp;
    // Ghostscript takes a name that begins with %pipe% as a command to run. Run by a shell, this
    // one would write the output of id to a file INJECTED.
    const std::string name = "%pipe%id>INJECTED;\\x";
    TempDir::writeTo(tmp.file(name), readFile(twoPages));
    TempDir::writeTo(tmp.file("plain.pdf"), readFile(twoPages));
    std::string output;
    // The tool runs inside the folder so that the name can be given without a path: with one
    // before it, the name would no longer begin with %pipe%. A command that ran would also leave
    // INJECTED here.
    std::string inFolder = "cd " + shellQuoted(tmp.path()) + " && " + shellQuoted(tool);
    ASSERT_EQ(runCommand(inFolder + " render " + shellQuoted(name) + " --page 2 -o out.png", &output), 0) << output;
    EXPECT_FALSE(fileExists(tmp.file("INJECTED"))) << "a command ran";
    ASSERT_EQ(runCommand(inFolder + " render plain.pdf --page 2 -o plain.png", &output), 0) << output;
    EXPECT_EQ(readFile(tmp.file("out.png")), readFile(tmp.file("plain.png"))) << "the page of the file itself";
}

TEST(RenderCommand, OwnRasterPdfsAtTheDepthFltInfoGives)
{
    TempDir tmp;
    const std::string sample = std::string(VN_TEST_DATA_DIR) + "/../../samples/sample.png";
    std::string pdf = tmp.file("two-bits.pdf");
    std::string png = tmp.file("two-bits.png");
    std::string output;
    ASSERT_EQ(run("save " + shellQuoted(sample) + " " + shellQuoted(pdf) + " --bpp 2", &output), 0) << output;
    // No --bpp is given, so the depth of the PNG follows what fltInfo reports for the file.
    ASSERT_EQ(run("render " + shellQuoted(pdf) + " -o " + shellQuoted(png), &output), 0) << output;
    PngHeader header = pngHeader(png);
    EXPECT_EQ(header.width, 600u);
    EXPECT_EQ(header.depth, 4) << "fltInfo describes a 2-bit image as 4 bits per pixel";
    EXPECT_EQ(header.colourType, 3);
}

TEST(RenderCommand, EveryPageWithItsNumberInTheName)
{
    TempDir tmp;
    std::string output;
    ASSERT_EQ(run("render " + shellQuoted(twoPages) + " --pages all -o " + shellQuoted(tmp.file("p%d.png")), &output),
              0)
        << output;
    EXPECT_EQ(output, "") << "no progress lines when standard error is no terminal";
    EXPECT_EQ(pngHeader(tmp.file("p1.png")).width, 420u);
    EXPECT_EQ(pngHeader(tmp.file("p2.png")).width, 300u);
    EXPECT_FALSE(fileExists(tmp.file("p3.png")));

    // script runs the tool on a pseudo-terminal, which a plain pipe is not. Its -e option passes
    // on the tool's exit status, so the check for 0 below is about the tool. The quoting is double
    // because the whole command is one argument of script, which hands it to a shell again.
    // Without script this part is skipped.
    if (havePeer("script")) {
        // On a terminal it counts the pages.
        std::string command = "script -qec " +
                              shellQuoted(shellQuoted(tool) + " render " + shellQuoted(twoPages) + " --pages all -o " +
                                          shellQuoted(tmp.file("t%d.png"))) +
                              " /dev/null";
        ASSERT_EQ(runCommand(command, &output), 0) << output;
        EXPECT_NE(output.find("page 2 of 2"), std::string::npos) << output;
    }
}

TEST(RenderCommand, PasswordsAndFailures)
{
    TempDir tmp;
    std::string png = tmp.file("out.png");
    std::string output;
    // A dash as the password file means standard input; the newline that echo adds is not part of
    // the password.
    EXPECT_EQ(runCommand("echo user | " + shellQuoted(tool) + " render " + shellQuoted(encrypted) + " -o " +
                             shellQuoted(png) + " --password-file -",
                         &output),
              0)
        << output;
    EXPECT_EQ(pngHeader(png).width, 420u);
    std::string wrong = tmp.write("wrong", "nope\n");
    EXPECT_EQ(run("render " + shellQuoted(encrypted) + " -o " + shellQuoted(png) + " --password-file " +
                      shellQuoted(wrong),
                  &output),
              1);
    EXPECT_NE(output.find("fltInfo failed: -722 ("), std::string::npos) << output;
    // A failure of the work itself gives exit status 1, whereas the wrong usages below give 2.
    EXPECT_EQ(run("render " + shellQuoted(tmp.file("absent.pdf")) + " -o " + shellQuoted(png), &output), 1);
    EXPECT_NE(output.find("failed: -10 ("), std::string::npos) << output;

    // --pages all is wrong here because the output name has no %d to tell the pages apart; with
    // p%d.png it is accepted above. --jobs and --timeout lack their values, which works as a test
    // only because the options are appended at the end of the command.
    const char* usageErrors[] = {
        "--bpp 3", "--bpp 24x", "--pages all", "--pages 2", "--dpi 0", "--dpi 72,", "--page 0", "--page x",
        "--jobs", "--timeout",
    };
    for (const char* options : usageErrors)
        EXPECT_EQ(run("render " + shellQuoted(twoPages) + " -o " + shellQuoted(png) + " " + options, &output), 2)
            << options;
    EXPECT_EQ(run("render " + shellQuoted(twoPages), &output), 2) << "no output name";
}

// A PostScript page of the size given, padded beyond what recognition needs,
// whose page description is body.
std::string postScriptPage(const char* size, const char* body)
{
    // size is the "width height" pair that completes the bounding box. The text is no printf
    // format, so each %% stays as two characters, as the PostScript comments need.
    std::string text = std::string("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 ") + size + "\n%%Pages: 1\n%%EndComments\n";
    // Each line has 70 bytes with its newline, so the padding adds 1400 bytes.
    for (int i = 0; i < 20; ++i)
        text += "% a line of padding, so that the file is long enough to be recognised\n";
    return text + "%%Page: 1 1\n" + body + "\nshowpage\n%%EOF\n";
}

TEST(RenderCommand, FailuresNameTheStepThatFailed)
{
    TempDir tmp;
    const std::string wrong = " --password-file " + shellQuoted(tmp.write("wrong", "nope\n"));
    // 14400 points at 1000 dpi are 200000 pixels. At one bit each, 200000 x 200000 pixels take
    // 5,000,000,000 bytes, more than the 4,294,967,295 that 32 bits can hold.
    const std::string huge = tmp.write("huge.ps", postScriptPage("14400 14400", ""));
    // The division by zero stands in the page's own code, after a valid bounding box, so the
    // description succeeds and only the rendering fails.
    const std::string failing = tmp.write("failing.ps", postScriptPage("100 100", "1 0 div"));
    const std::string png = tmp.file("out.png");
    const std::string missingFolder = tmp.file("missing/out.png");
    const struct {
        const char* name;
        std::string arguments;
        std::string says;
    } cases[] = {
        {"the description", shellQuoted(encrypted) + " -o " + shellQuoted(png) + wrong, "fltInfo failed: -722 ("},
        {"a size past 32 bits", shellQuoted(huge) + " -o " + shellQuoted(png) + " --dpi 1000 --bpp 1",
         "fltInfo failed: -13 ("},
        {"the rendering", shellQuoted(failing) + " -o " + shellQuoted(png), "fltLoad failed: -728 ("},
        {"the PNG file", shellQuoted(twoPages) + " -o " + shellQuoted(missingFolder),
         "writing " + missingFolder + " failed: -14 (the file or a temporary file cannot be opened or created): "
         "the folder " + tmp.file("missing") + ": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(run("render " + c.arguments, &output), 1) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        // The first and last occurrence coincide only if the text stands there once, so a failure
        // is not reported a second time under another step.
        EXPECT_EQ(output.find("failed: "), output.rfind("failed: ")) << "one step is named: " << output;
    }
    // None of the cases that name this file may leave it behind, not even the one that fails while
    // rendering.
    EXPECT_FALSE(fileExists(png));
}

// The sanitizers' runtimes reserve more address space than the limit below.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(RenderCommand, ABitmapThatMemoryCannotHoldIsNamed)
{
    // 1.25 GB of 1-bit rows: sizes the kernel's fields hold, in a process
    // limited to 1 GB of address space.
    TempDir tmp;
    const std::string huge = tmp.write("huge.ps", postScriptPage("14400 14400", ""));
    std::string output;
    // 14400 points at 500 dpi are 100000 pixels, so the bitmap needs 100000 * 100000 / 8 =
    // 1,250,000,000 bytes. That fits in 32 bits but not under the limit, which ulimit -v takes in
    // units of 1024 bytes: 1,024,000,000 bytes.
    EXPECT_EQ(runCommand("ulimit -v 1000000; " + shellQuoted(tool) + " render " + shellQuoted(huge) + " -o " +
                             shellQuoted(tmp.file("out.png")) + " --dpi 500 --bpp 1",
                         &output), 1) << output;
    EXPECT_NE(output.find("making the page bitmap failed: -1 (memory exhausted): 100000 x 100000 pixels, bits per "
                          "pixel: 1\n"), std::string::npos) << output;
}
#endif

}  // namespace
}  // namespace vn::test
