// The vnpdf command-line tool: its commands, output and exit statuses.
#include "support/filter_library.h"
#include "support/peer_pictures.h"
#include "tool/tool_runner.h"
#include "support/png_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <png.h>

namespace vn::test {
namespace {

using namespace toolrun;

// Runs the vnpdf tool as a separate process and checks what a user would see: exit status,
// messages and the files it leaves, many of them judged by qpdf as an independent reader. Most
// tests first save the sample picture into a temporary folder of their own and then describe,
// update, encrypt or damage that file, so later steps depend on the earlier ones. The transparency
// tests go further: they make PNG files from computed samples, save them, render the PDF with two
// other programs and compare each pixel with a colour worked out here. The last tests compare what
// info reports about qpdf's rewrites in its JSON and text forms.
TEST(VnpdfTool, SavesAPngAndDescribesTheResult)
{
    TempDir tmp;
    std::string pdf = tmp.file("out.pdf");
    std::string output;
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf), &output), 0) << output;
    EXPECT_NE(output.find("wrote " + pdf), std::string::npos) << output;
    ASSERT_EQ(runCommand("qpdf --check " + shellQuoted(pdf), &output), 0) << output;

    ASSERT_EQ(run("info " + shellQuoted(pdf) + " --json", &output), 0) << output;
    EXPECT_NE(output.find("\"format\": \"PDF\""), std::string::npos) << output;
    EXPECT_NE(output.find("\"width\": 600, \"height\": 400"), std::string::npos) << output;
    EXPECT_NE(output.find("\"bitsPerPixel\": 24"), std::string::npos) << output;
    EXPECT_NE(output.find("\"pageCount\": 1"), std::string::npos) << output;

    // Saving to the same name without a page option replaces the earlier file. With --dpi-size the
    // page takes its size from the picture's resolution: 600 pixels at 100 per inch are 600 * 72 /
    // 100 = 432 points.
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --bpp 1 --dpi-size", &output), 0)
        << output;
    // Different resolutions across and down would show up swapped axes: 432 * 144 / 72 = 864
    // pixels wide and 288 * 72 / 72 = 288 high.
    ASSERT_EQ(run("info " + shellQuoted(pdf) + " --dpi 144,72", &output), 0) << output;
    // The sample is 100 dots per inch: 600 x 400 pixels make a 432 x 288 point page.
    EXPECT_NE(output.find("size:          864 x 288 pixels at 144 x 72 dpi"), std::string::npos) << output;
    EXPECT_NE(output.find("bits/pixel:    1"), std::string::npos) << output;
}

TEST(VnpdfTool, FailuresNameTheCodeAndExitNonZero)
{
    TempDir tmp;
    std::string output;
    EXPECT_EQ(run("info " + shellQuoted(tmp.file("absent.pdf")), &output), 1);
    EXPECT_NE(output.find("fltInfo failed: -10 ("), std::string::npos) << output;

    // A file that is there but holds no PDF gets -9, to be told apart from the -10 for a file that
    // is absent.
    std::string text = tmp.write("words.txt", std::string(100, 'w'));
    EXPECT_EQ(run("info " + shellQuoted(text), &output), 1);
    EXPECT_NE(output.find("fltInfo failed: -9 ("), std::string::npos) << output;

    // A depth that is not offered is a usage error, status 2; with a good command line and an
    // unreadable picture the status is 1.
    EXPECT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(tmp.file("x.pdf")) + " --bpp 3", &output), 2);
    EXPECT_EQ(run("save " + shellQuoted(text) + " " + shellQuoted(tmp.file("x.pdf")), &output), 1);
    EXPECT_NE(output.find("cannot read"), std::string::npos) << output;
    EXPECT_EQ(run("--filter /nonexistent/libvnpdf.so info " + shellQuoted(text), &output), 1);
    EXPECT_NE(output.find("cannot load the filter library"), std::string::npos) << output;
    EXPECT_EQ(run("frobnicate", &output), 2);
    EXPECT_EQ(run("--help", &output), 0);
    EXPECT_NE(output.find("usage: vnpdf"), std::string::npos);
}

TEST(VnpdfTool, PasswordComesFromAFileOrStandardInput)
{
    TempDir tmp;
    std::string pdf = tmp.file("plain.pdf");
    std::string output;
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --bpp 8", &output), 0) << output;
    std::string locked = tmp.file("locked.pdf");
    // qpdf makes a file with 128-bit RC4, user password "secret" and owner password "owner". It
    // wants --allow-weak-crypto before it writes that cipher.
    ASSERT_EQ(runCommand("qpdf --allow-weak-crypto --encrypt secret owner 128 --use-aes=n -- " + shellQuoted(pdf) + " " +
                             shellQuoted(locked), &output), 0) << output;
    // No password and a wrong password give different codes: -728 here and -722 further down.
    EXPECT_EQ(run("info " + shellQuoted(locked), &output), 1);
    EXPECT_NE(output.find("-728"), std::string::npos) << output;
    std::string passwordFile = tmp.write("password", "secret\n");
    EXPECT_EQ(run("info " + shellQuoted(locked) + " --password-file " + shellQuoted(passwordFile), &output), 0)
        << output;
    EXPECT_EQ(runCommand("echo wrong | " + shellQuoted(tool) + " info " + shellQuoted(locked) + " --password-file -",
                         &output), 1);
    EXPECT_NE(output.find("-722"), std::string::npos) << output;
    EXPECT_EQ(runCommand("echo secret | " + shellQuoted(tool) + " info " + shellQuoted(locked) +
                             " --password-file -", &output), 0) << output;
    // This looks at the output of the run that was given the right password on standard input.
    EXPECT_EQ(output.find("secret"), std::string::npos) << "the password is never shown";
}

TEST(VnpdfTool, UpdatesPagesOfItsOwnFiles)
{
    TempDir tmp;
    std::string pdf = tmp.file("pages.pdf");
    std::string png = shellQuoted(samplePng);
    std::string output;
    // The page depths after each step: 8; then 8, 1 after the append; 24, 8, 1 after inserting at
    // page 1; and 24, 8, 4 after replacing page 3.
    ASSERT_EQ(run("save " + png + " " + shellQuoted(pdf) + " --bpp 8", &output), 0) << output;
    ASSERT_EQ(run("save " + png + " " + shellQuoted(pdf) + " --bpp 1 --append", &output), 0) << output;
    EXPECT_NE(output.find("updated " + pdf), std::string::npos) << output;
    ASSERT_EQ(run("save " + png + " " + shellQuoted(pdf) + " --bpp 24 --insert 1", &output), 0) << output;
    ASSERT_EQ(run("save " + png + " " + shellQuoted(pdf) + " --bpp 4 --replace 3", &output), 0) << output;
    ASSERT_EQ(runCommand("qpdf --check " + shellQuoted(pdf), &output), 0) << output;
    // Pages now: 24, 8 and 4 bits.
    for (const auto& [page, bits] : {std::pair<int, int>{1, 24}, {2, 8}, {3, 4}}) {
        ASSERT_EQ(run("info " + shellQuoted(pdf) + " --page " + std::to_string(page) + " --json", &output), 0);
        EXPECT_NE(output.find("\"bitsPerPixel\": " + std::to_string(bits)), std::string::npos) << output;
        EXPECT_NE(output.find("\"pageCount\": 3"), std::string::npos) << output;
    }
    // Leaves the pages of 8 and 4 bits, so page 3 is gone and the replacement tried next must
    // fail.
    ASSERT_EQ(run("delete " + shellQuoted(pdf) + " --page 1", &output), 0) << output;
    EXPECT_NE(output.find("deleted page 1 of " + pdf), std::string::npos) << output;
    ASSERT_EQ(runCommand("qpdf --show-npages " + shellQuoted(pdf), &output), 0);
    EXPECT_EQ(output, "2\n");

    // Refusals name the filter's code; usage errors exit with 2.
    EXPECT_EQ(run("save " + png + " " + shellQuoted(pdf) + " --replace 3", &output), 1);
    EXPECT_NE(output.find("fltSave failed: -13 ("), std::string::npos) << output;
    // The first deletion leaves one page and succeeds. The same command again would leave none,
    // and the filter refuses it with -13, the code it also gives for a page that is not there.
    EXPECT_EQ(run("delete " + shellQuoted(pdf) + " --page 1", &output), 0);
    EXPECT_EQ(run("delete " + shellQuoted(pdf) + " --page 1", &output), 1);
    EXPECT_NE(output.find("fltDeletePage failed: -13 ("), std::string::npos) << output;
    // It has a PDF header but nothing else of a file this filter wrote, so an update is refused
    // with -727.
    std::string foreign = tmp.write("foreign.pdf", std::string("%PDF-1.4\n") + std::string(200, ' '));
    EXPECT_EQ(run("save " + png + " " + shellQuoted(foreign) + " --append", &output), 1);
    EXPECT_NE(output.find("fltSave failed: -727 ("), std::string::npos) << output;
    // Delete changes a file in place; when there is none, it must fail without creating one.
    EXPECT_EQ(run("delete " + shellQuoted(tmp.file("absent.pdf")) + " --page 1", &output), 1);
    EXPECT_FALSE(fileExists(tmp.file("absent.pdf")));
    EXPECT_EQ(run("delete " + shellQuoted(pdf), &output), 2);
    EXPECT_EQ(run("delete " + shellQuoted(pdf) + " --page 0", &output), 2);
    EXPECT_EQ(run("save " + png + " " + shellQuoted(pdf) + " --insert x", &output), 2);
    // --append and --replace each say where the page goes, so giving both is a usage error.
    EXPECT_EQ(run("save " + png + " " + shellQuoted(pdf) + " --append --replace 1", &output), 2);
}

TEST(VnpdfTool, UpdatesEncryptedFilesWithTheirPasswords)
{
    TempDir tmp;
    std::string pdf = tmp.file("locked.pdf");
    std::string user = tmp.write("user.txt", "reader\n");
    std::string owner = tmp.write("owner.txt", "keeper\n");
    std::string wrong = tmp.write("wrong.txt", "guess\n");
    std::string png = shellQuoted(samplePng);
    // The same options serve for making the file and for updating it: the second save needs the
    // passwords to get into what the first one locked.
    std::string passwords = " --user-password-file " + shellQuoted(user) + " --owner-password-file " +
                            shellQuoted(owner) + " --strong";
    std::string output;
    ASSERT_EQ(run("save " + png + " " + shellQuoted(pdf) + passwords, &output), 0) << output;
    ASSERT_EQ(run("save " + png + " " + shellQuoted(pdf) + " --append" + passwords, &output), 0) << output;
    // An update without a password is refused with -721 and one with a wrong password with -722.
    EXPECT_EQ(run("save " + png + " " + shellQuoted(pdf) + " --append", &output), 1);
    EXPECT_NE(output.find("fltSave failed: -721 ("), std::string::npos) << output;
    EXPECT_EQ(run("save " + png + " " + shellQuoted(pdf) + " --append --user-password-file " + shellQuoted(wrong),
                  &output),
              1);
    EXPECT_NE(output.find("fltSave failed: -722 ("), std::string::npos) << output;
    EXPECT_EQ(run("delete " + shellQuoted(pdf) + " --page 1 --password-file " + shellQuoted(wrong), &output), 1);
    EXPECT_NE(output.find("-722"), std::string::npos) << output;
    // The user password is enough to delete a page; the owner password is not needed for it.
    ASSERT_EQ(run("delete " + shellQuoted(pdf) + " --page 1 --password-file " + shellQuoted(user), &output), 0)
        << output;
    ASSERT_EQ(runCommand("qpdf --password=reader --check " + shellQuoted(pdf), &output), 0) << output;
    ASSERT_EQ(runCommand("qpdf --password=reader --show-npages " + shellQuoted(pdf), &output), 0);
    // Two pages were saved and one deleted. A refused append that had still added its page would
    // make the count 2.
    EXPECT_EQ(output, "1\n");
}

TEST(VnpdfTool, RefusesNonsenseNumbersAndFilesThatAreNotRegular)
{
    TempDir tmp;
    std::string pdf = tmp.file("page.pdf");
    std::string output;
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf), &output), 0) << output;
    std::string fifo = tmp.file("fifo");
    // Opening a FIFO to read normally waits for a writer, and none comes here. A tool that opened
    // it before looking at its type would hang.
    ASSERT_EQ(runCommand("mkfifo " + shellQuoted(fifo)), 0);
    // The statuses of 0 mark large values that are allowed. At 10000 x 1 dpi the page of 600 x 400
    // points gives 600 * 10000 / 72 = 83333 pixels across and 400 / 72 = 5.6, rounded to 6, down.
    // The largest page number passes the argument check, and info then describes page 1 of 1.
    const struct {
        std::string arguments;
        int status;
        const char* says;
    } cases[] = {
        {"--page abc", 2, "--page takes a whole number from 1 to 2147483647, not abc"},
        {"--page 0", 2, "--page takes"},
        {"--page -3", 2, "--page takes"},
        {"--page 2x", 2, "--page takes"},
        {"--page 99999999999", 2, "--page takes"},
        {"--dpi 1e9", 2, "--dpi takes a whole number from 1 to 10000, not 1e9"},
        {"--dpi 0", 2, "--dpi takes"},
        {"--dpi 10001", 2, "--dpi takes"},
        {"--dpi 72,", 2, "--dpi takes"},
        {"--dpi 72,x", 2, "--dpi takes"},
        {"--bpp 2147483647", 2, "--bpp takes 0, 1, 4, 8, 16, 24 or 32"},
        {"--bpp 3", 2, "--bpp takes"},
        {"--dpi 10000,1 --page 1 --bpp 8", 0, "size:          83333 x 6 pixels at 10000 x 1 dpi"},
        {"--page 2147483647", 0, "page:          1 of 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run("info " + shellQuoted(pdf) + " " + c.arguments, &output), c.status) << c.arguments;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.arguments << ": " << output;
    }
    for (const std::string& notRegular : {fifo, tmp.path()}) {
        // If the tool did block on the FIFO, timeout would end it with status 124, which fails the
        // comparison with 2 instead of stalling the test run.
        EXPECT_EQ(runCommand("timeout 20 " + shellQuoted(tool) + " info " + shellQuoted(notRegular), &output), 2);
        EXPECT_NE(output.find("is not a regular file"), std::string::npos) << output;
    }
    // Trailing letters, values beyond the list or beyond 64 bits, an empty word and a negative
    // number. Quoting keeps the empty one as an argument of its own; unquoted, the shell would
    // drop it.
    for (const char* depth : {"8x", "2147483647", "99999999999999999999", "", "-8"})
        EXPECT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --bpp " + shellQuoted(depth), &output),
                  2) << depth;
    // The picture to save gets the same check on its type as the PDF to describe.
    EXPECT_EQ(runCommand("timeout 20 " + shellQuoted(tool) + " save " + shellQuoted(fifo) + " " + shellQuoted(pdf),
                         &output), 2);
    EXPECT_NE(output.find("is not a regular file"), std::string::npos) << output;
}

TEST(VnpdfTool, MessagesNameTheRealCause)
{
    TempDir tmp;
    std::string output;
    // The header is that of a PDF, so the file gets past the test of its kind and fails later,
    // where its tables should be.
    std::string broken = tmp.write("broken.pdf", "%PDF-1.4\n" + std::string(200, 'z') + "\n");
    EXPECT_EQ(run("info " + shellQuoted(broken), &output), 1);
    EXPECT_NE(output.find("-728 ("), std::string::npos) << output;
    EXPECT_NE(output.find("cross-reference table, trailer or page tree cannot be read"), std::string::npos) << output;

    // A path the filter cannot take, to a file that is there.
    std::string deep = tmp.path();
    // Each round adds 21 bytes, and the loop ends at 262 or more, so with "/page.pdf" the path has
    // at least 271. Single folder names stay at 20 characters, short enough for the file system.
    while (deep.size() < 262)
        deep += "/" + std::string(20, 'd');
    ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(deep)), 0);
    std::string far = deep + "/page.pdf";
    // Saved under a short name and then copied by cp, so that info is the only command of the tool
    // that meets the long path.
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(tmp.file("page.pdf")), &output), 0) << output;
    ASSERT_EQ(runCommand("cp " + shellQuoted(tmp.file("page.pdf")) + " " + shellQuoted(far)), 0);
    EXPECT_EQ(run("info " + shellQuoted(far), &output), 1);
    EXPECT_NE(output.find("-10 ("), std::string::npos) << output;
    EXPECT_NE(output.find("the path is " + std::to_string(far.size()) + " bytes long"), std::string::npos) << output;

    // Beyond 2 GiB: a small PDF, a hole, and a tail that names the small
    // PDF's table again, so that a reader of large files finds it at once.
    std::string head = readFile(tmp.file("page.pdf"));
    // The last startxref is the one a reader uses. The text from there on is repeated behind the
    // hole, and its offset still holds because the small PDF stays at the start of the file.
    size_t startxref = head.rfind("startxref");
    ASSERT_NE(startxref, std::string::npos);
    std::string big = tmp.write("big.pdf", head);
    // truncate extends the file to 3 GiB without writing data, which a file system with sparse
    // files stores in little space.
    ASSERT_EQ(runCommand("truncate -s 3G " + shellQuoted(big) + " && printf '\\n%s\\n' " +
                         shellQuoted(head.substr(startxref)) + " >> " + shellQuoted(big)), 0);
    // Success is accepted too; only if the tool fails must it give the size as the cause.
    if (run("info " + shellQuoted(big), &output) != 0) {
        EXPECT_NE(output.find("beyond the 2 GiB the filter reads"), std::string::npos) << output;
    }

    // Names are shown escaped.
    std::string strange = tmp.file("line\nbreak\x1b[31m.pdf");
    ASSERT_EQ(runCommand("cp " + shellQuoted(tmp.file("page.pdf")) + " " + shellQuoted(strange)), 0);
    ASSERT_EQ(run("info " + shellQuoted(strange), &output), 0) << output;
    EXPECT_NE(output.find("line\\nbreak\\x1B[31m.pdf\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("line\nbreak"), std::string::npos) << output;
}

TEST(VnpdfTool, ABareNameIsReadInPlace)
{
    TempDir tmp;
    std::string output;
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(tmp.file("page.pdf")), &output), 0) << output;
    // With no temporary folder to copy into, only a file read in place works.
    std::string inFolder = "cd " + shellQuoted(tmp.path()) + " && TMPDIR=/nonexistent/folder " + shellQuoted(tool);
    EXPECT_EQ(runCommand(inFolder + " info page.pdf", &output), 0) << output;
    // The name is shown as it was typed, not as the absolute path it stands for.
    EXPECT_NE(output.find("file:          page.pdf\n"), std::string::npos) << output;

    // A working folder too deep for an absolute path leaves a copy the only
    // way; when that fails too, the tool says so, password file or not.
    std::string deep = tmp.path();
    // Makes a folder path of at least 270 bytes, in steps of 21, before the file name is even
    // added.
    while (deep.size() < 270)
        deep += "/" + std::string(20, 'd');
    ASSERT_EQ(runCommand("mkdir -p " + shellQuoted(deep) + " && cp " + shellQuoted(tmp.file("page.pdf")) + " " +
                         shellQuoted(deep)), 0);
    // The PDF is not encrypted. The password file is there to show that giving one does not change
    // how the failed copy is reported.
    std::string password = tmp.write("password", "secret\n");
    std::string inDeep = "cd " + shellQuoted(deep) + " && TMPDIR=/nonexistent/folder " + shellQuoted(tool);
    EXPECT_EQ(runCommand(inDeep + " info page.pdf --password-file " + shellQuoted(password), &output), 1);
    EXPECT_NE(output.find("fltInfo failed: 0 ("), std::string::npos) << output;
    // The same folder and name succeed once the temporary folder is usable, so the failure before
    // came from the missing place for a copy.
    EXPECT_EQ(runCommand("cd " + shellQuoted(deep) + " && " + shellQuoted(tool) + " info page.pdf", &output), 0)
        << output;
}

// A PNG picture with transparency or 16-bit samples, and the colour each of
// its pixels has on white paper, worked out here from the samples.
struct TransparentPicture {
    // Also becomes the suffix of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    // One of libpng's PNG_COLOR_TYPE values; its mask bits decide below how many samples a pixel
    // has.
    int colourType;
    int bitDepth;
};

// Pixel (x, y): red, green and blue (or grey) at the bit depth, and an alpha
// that runs from transparent through half to opaque.
std::vector<uint16_t> pictureSamples(const TransparentPicture& p, uint32_t x, uint32_t y)
{
    // The largest sample: 255 at 8 bits, 65535 at 16.
    uint32_t top = (1u << p.bitDepth) - 1;
    // A palette pixel is a single index from 0 to 4. This has to come before the mask tests, as
    // libpng's palette type also has the colour bit set and would get extra samples.
    if (p.colourType == PNG_COLOR_TYPE_PALETTE)
        return {uint16_t((x + 2 * y) % 5)};
    // Spreads the values over the range without a random source, so a second call for the same
    // pixel gives the same samples. Pixel (1, 0) at 8 bits: 40503 % 256 = 55, with green 255 - 55
    // = 200 and blue 165.
    uint32_t level = (x * 40503u + y * 9973u) % (top + 1);
    std::vector<uint16_t> out = {uint16_t(level)};
    if (p.colourType & PNG_COLOR_MASK_COLOR) {
        out.push_back(uint16_t(top - level));
        out.push_back(uint16_t((level * 3) % (top + 1)));
    }
    if (p.colourType & PNG_COLOR_MASK_ALPHA) {
        // At 8 bits these are 0, 255, 127, 51, 1 and 254. Within one row x * 3 only switches
        // between two of them; it takes three rows to meet all six.
        const uint32_t alphas[] = {0, top, top / 2, top / 5, 1, top - 1};
        out.push_back(uint16_t(alphas[(x * 3 + y) % 6]));
    }
    return out;
}

// Written as 0xRRGGBB and chosen by the palette index.
const uint32_t kPictureColours[] = {0xFF0000, 0x00C040, 0x2040FF, 0x000000, 0x808080};
const uint8_t kPictureAlphas[] = {0, 64, 128, 255};  // the fifth colour is opaque

// Blends with white, 255, and adds 127 to round to the nearest whole number. Black at alpha 128
// gives (255 * 127 + 127) / 255 = 127; alpha 0 gives 255 and alpha 255 the value itself.
uint32_t onWhite(uint32_t value, uint32_t alpha) { return (value * alpha + 255 * (255 - alpha) + 127) / 255; }

vnk::BitmapColour expectedOnWhite(const TransparentPicture& p, const std::vector<uint16_t>& s)
{
    if (p.colourType == PNG_COLOR_TYPE_PALETTE) {
        uint32_t rgb = kPictureColours[s[0]];
        // The alpha table is one entry shorter than the colours, so index 4 must not be looked up
        // in it.
        uint32_t alpha = s[0] < 4 ? kPictureAlphas[s[0]] : 255;
        // The colour is filled in the order blue, green, red, so the lowest byte of the palette
        // entry comes first.
        return {uint8_t(onWhite(rgb & 0xFF, alpha)), uint8_t(onWhite((rgb >> 8) & 0xFF, alpha)),
                uint8_t(onWhite(rgb >> 16, alpha)), 0};
    }
    uint32_t top = (1u << p.bitDepth) - 1;
    // Scales a sample to 8 bits with rounding; 8-bit samples come out unchanged. The largest
    // product, 65535 * 255 plus 32767, fits in 32 bits.
    auto eight = [&](uint32_t v) { return (v * 255 + top / 2) / top; };
    // The last sample is the alpha only if the type has one; otherwise it is blue or grey, and the
    // pixel counts as opaque. Scaling comes before blending, and the opposite order could round
    // differently by one.
    uint32_t alpha = (p.colourType & PNG_COLOR_MASK_ALPHA) ? eight(s.back()) : 255;
    uint32_t red = onWhite(eight(s[0]), alpha);
    // Grey has no second or third sample to read, so this must return before they are indexed.
    if (!(p.colourType & PNG_COLOR_MASK_COLOR))
        return {uint8_t(red), uint8_t(red), uint8_t(red), 0};
    return {uint8_t(onWhite(eight(s[2]), alpha)), uint8_t(onWhite(eight(s[1]), alpha)), uint8_t(red), 0};
}

class TransparentPng : public testing::TestWithParam<TransparentPicture> {};

TEST_P(TransparentPng, SavedPageRendersAsThePictureOnWhite)
{
    const TransparentPicture& p = GetParam();
    const uint32_t width = 29, height = 13;
    TempDir tmp;
    std::vector<std::vector<uint16_t>> samples(height);
    // Each row is one flat list of samples, pixel after pixel, in the order pictureSamples gives
    // them.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint16_t sample : pictureSamples(p, x, y))
                samples[y].push_back(sample);
    PngChunks palette;
    // Filled in for all the pictures but handed to the writer only for the palette type.
    palette.colours.assign(std::begin(kPictureColours), std::end(kPictureColours));
    palette.alphas.assign(std::begin(kPictureAlphas), std::end(kPictureAlphas));
    std::string png = tmp.file("picture.png");
    ASSERT_TRUE(writeWithLibpng(png, width, height, p.colourType, p.bitDepth, false, samples,
                                p.colourType == PNG_COLOR_TYPE_PALETTE ? &palette : nullptr));
    std::string pdf = tmp.file("picture.pdf");
    std::string output;
    ASSERT_EQ(run("save " + shellQuoted(png) + " " + shellQuoted(pdf), &output), 0) << output;

    // Two independent renderers have to agree with the computed colours, so a quirk of one of them
    // cannot pass for a correct page.
    for (auto render : {renderWithMutool, renderWithGhostscript}) {
        // At 72 dpi a point is a pixel, and the page has a point for each pixel of the picture, so
        // the rendering is 29 x 13 and can be compared without scaling.
        BitmapHolder rendered(render(pdf, 72, tmp.path()));
        ASSERT_NE(rendered.get(), nullptr);
        ASSERT_EQ(rendered->header.width, int32_t(width));
        ASSERT_EQ(rendered->header.height, int32_t(height));
        // Differences are counted, so a wrong page gives one message for its 377 pixels instead of
        // hundreds.
        int wrong = 0;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                vnk::BitmapColour want = expectedOnWhite(p, pictureSamples(p, x, y));
                // y counts from the top of the picture, while the bitmap's rows may be stored in
                // another order; storedRowFromTop converts between them.
                vnk::BitmapColour got = vnk::pixelColour(rendered.get(), int32_t(x),
                                                         vnk::storedRowFromTop(&rendered->header, int32_t(y)));
                wrong += want.red != got.red || want.green != got.green || want.blue != got.blue;
            }
        EXPECT_EQ(wrong, 0) << p.name;
    }
}

// The last two have no alpha and test the reduction from 16 to 8 bits alone.
INSTANTIATE_TEST_SUITE_P(Pictures, TransparentPng,
                         testing::Values(TransparentPicture{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
                                         TransparentPicture{"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
                                         TransparentPicture{"greyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
                                         TransparentPicture{"greyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
                                         TransparentPicture{"paletteTrns", PNG_COLOR_TYPE_PALETTE, 8},
                                         TransparentPicture{"rgb16", PNG_COLOR_TYPE_RGB, 16},
                                         TransparentPicture{"grey16", PNG_COLOR_TYPE_GRAY, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// The PDF facts in both forms, for qpdf's rewrites of one saved file.
TEST(VnpdfTool, InfoTellsVersionTableFormAndEncryption)
{
    TempDir tmp;
    std::string pdf = tmp.file("plain.pdf");
    std::string output;
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf), &output), 0) << output;
    struct Case {
        const char* name;
        const char* qpdf;  // empty: the saved file itself
        // Empty: no password option is given. The aes128 and rc4 files have an empty user password
        // and must open without one.
        const char* password;
        const char* json;
        const char* text;
    };
    // The expected texts are fragments of the output. For aes128 and rc4 the JSON object closes
    // right after the method, so permsMismatch must not appear there; only the AES-256 entry has
    // it.
    const Case cases[] = {
        {"saved", "", "", "\"xref\": \"classic\", \"rebuilt\": false, \"encrypted\": false", "xref:          classic"},
        {"objstm", "--object-streams=generate", "",
         "\"pdfVersion\": \"1.5\", \"pdfPageCount\": 1, \"xref\": \"stream\", \"rebuilt\": false",
         "PDF version:   1.5"},
        {"aes256", "--object-streams=generate --encrypt u o 256 --", "u",
         "\"encrypted\": true, \"encryption\": {\"V\": 5, \"R\": 6, \"keyBits\": 256, \"method\": \"AES-256\", "
         "\"permsMismatch\": []}",
         "encrypted:     yes, V 5 R 6, 256-bit AES-256"},
        {"aes128", "--encrypt '' o 128 --use-aes=y --", "",
         "\"encryption\": {\"V\": 4, \"R\": 4, \"keyBits\": 128, \"method\": \"AES-128\"}",
         "encrypted:     yes, V 4 R 4, 128-bit AES-128"},
        {"rc4", "--allow-weak-crypto --encrypt '' o 40 --", "",
         "\"encryption\": {\"V\": 1, \"R\": 2, \"keyBits\": 40, \"method\": \"RC4\"}",
         "encrypted:     yes, V 1 R 2, 40-bit RC4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = pdf;
        if (*c.qpdf) {
            // Each rewrite gets a file of its own, made from the same saved PDF, which has to stay
            // unchanged for the last part of the test.
            file = tmp.file(std::string(c.name) + ".pdf");
            ASSERT_EQ(runCommand("qpdf " + std::string(c.qpdf) + " " + shellQuoted(pdf) + " " + shellQuoted(file),
                                 &output),
                      0)
                << output;
        }
        // This password is written without a line end, so a password file need not have one.
        std::string passwordOption =
            *c.password ? " --password-file " + shellQuoted(tmp.write(std::string(c.name) + ".pw", c.password)) : "";
        ASSERT_EQ(run("info " + shellQuoted(file) + " --json" + passwordOption, &output), 0) << output;
        EXPECT_NE(output.find(c.json), std::string::npos) << output;
        ASSERT_EQ(run("info " + shellQuoted(file) + passwordOption, &output), 0) << output;
        EXPECT_NE(output.find(c.text), std::string::npos) << output;
    }

    // A broken startxref: the table is rebuilt, and the tool says so.
    std::string bytes = readFile(pdf);
    size_t at = bytes.rfind("startxref");
    ASSERT_NE(at, std::string::npos);
    // Offset 3 lies inside the header line, where no table can begin. The real table and the
    // objects are still in the bytes kept, so the tool has something to rebuild from.
    std::string broken = tmp.write("broken.pdf", bytes.substr(0, at) + "startxref\n3\n%%EOF\n");
    ASSERT_EQ(run("info " + shellQuoted(broken) + " --json", &output), 0) << output;
    EXPECT_NE(output.find("\"xref\": \"rebuilt\", \"rebuilt\": true"), std::string::npos) << output;
}

// An AES-256 file whose P no longer agrees with its Perms: the tool says so
// in both forms, and the file still describes.
TEST(VnpdfTool, InfoTellsWhenPermsDisagree)
{
    TempDir tmp;
    std::string pdf = tmp.file("plain.pdf");
    std::string locked = tmp.file("locked.pdf");
    std::string output;
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf), &output), 0) << output;
    // The --qdf form keeps the file's structure readable, so that the P entry can be found as
    // text. Perms holds an encrypted copy of the permissions, which an edit of P alone leaves as
    // it was.
    ASSERT_EQ(runCommand("qpdf --qdf --encrypt u o 256 -- " + shellQuoted(pdf) + " " + shellQuoted(locked), &output), 0)
        << output;
    std::string bytes = readFile(locked);
    size_t at = bytes.find("/P -4 /Perms");
    ASSERT_NE(at, std::string::npos);
    // -4 and -8 differ in the bit of value 4, printing. The new text is as long as the old, so the
    // offsets in the cross-reference table still hold.
    bytes.replace(at, 5, "/P -8");
    std::string edited = tmp.write("edited.pdf", bytes);
    std::string passwordOption = " --password-file " + shellQuoted(tmp.write("pw", "u"));
    ASSERT_EQ(run("info " + shellQuoted(edited) + passwordOption, &output), 0) << output;
    EXPECT_NE(output.find("perms:         does not agree (the file still opens): its permissions differ from P\n"),
              std::string::npos)
        << output;
    ASSERT_EQ(run("info " + shellQuoted(edited) + " --json" + passwordOption, &output), 0) << output;
    EXPECT_NE(output.find("\"method\": \"AES-256\", \"permsMismatch\": [\"permissions\"]}"), std::string::npos)
        << output;
    // The unedited file is the counterpart: the same check must report agreement when nothing was
    // changed.
    ASSERT_EQ(run("info " + shellQuoted(locked) + passwordOption, &output), 0) << output;
    EXPECT_NE(output.find("perms:         agrees with P and EncryptMetadata\n"), std::string::npos) << output;
}

}  // namespace
}  // namespace vn::test
