// vnpdf save's coding, wrap, quality and encryption options: files qpdf
// accepts with what was asked, passwords only from files or standard input,
// and usage errors.
#include "support/filter_library.h"
#include "tool/tool_runner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

using namespace toolrun;

// Saves the sample picture with combinations of options and judges the result from outside, by
// searching the PDF's bytes and by asking qpdf to open it. The first test makes two encrypted
// files at one path, the second replacing the first, with passwords from files and then from
// standard input. The second test feeds the tool option values it must refuse with status 2, and
// checks that no output file has appeared. Its steps share that output path, so the file is
// removed after the saves that succeed.
TEST(SaveOptions, CodingWrapAndEncryption)
{
    TempDir tmp;
    // The line end is not part of the password: qpdf opens the file further down with the bare
    // words.
    std::string user = tmp.write("user.txt", "reader pass\n");
    std::string owner = tmp.write("owner.txt", "the owner\n");
    std::string pdf = tmp.file("out.pdf");
    std::string output;
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) +
                      " --coding g4 --wrap a85 --strong --permissions print,copy --user-password-file " +
                      shellQuoted(user) + " --owner-password-file " + shellQuoted(owner),
                  &output),
              0)
        << output;
    std::string bytes = readFile(pdf);
    EXPECT_EQ(bytes.substr(0, 9), "%PDF-1.4\n");
    // PDF readers apply filters from left to right, so the text wrap, put on last, is named first.
    EXPECT_NE(bytes.find("/Filter [ /ASCII85Decode   /CCITTFaxDecode ]"), std::string::npos);
    EXPECT_NE(bytes.find("/BitsPerComponent 1\n"), std::string::npos) << "fax codings store 1 bit";
    EXPECT_EQ(output.find("reader pass"), std::string::npos);
    ASSERT_EQ(runCommand("qpdf --show-encryption --password='the owner' " + shellQuoted(pdf), &output), 0) << output;
    EXPECT_NE(output.find("R = 3"), std::string::npos) << output;
    // Print is the value 4 and copy 16, together 0x14; with the other bits that gives 0xFFFFF0D4,
    // which is -3884 as a signed 32-bit number.
    EXPECT_NE(output.find("P = -3884"), std::string::npos) << output;  // 0x14 | 0xFFFFF0C0
    EXPECT_NE(output.find("Supplied password is owner password"), std::string::npos) << output;
    ASSERT_EQ(runCommand("qpdf --check --password='reader pass' " + shellQuoted(pdf), &output), 0) << output;
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    ASSERT_EQ(run("info " + shellQuoted(pdf) + " --password-file " + shellQuoted(user), &output), 0) << output;

    // The user password from standard input; JPEG through the kernel's saver.
    ASSERT_EQ(runCommand("echo secret | " + shellQuoted(tool) + " save " + shellQuoted(samplePng) + " " +
                             shellQuoted(pdf) + " --coding jpeg420 --quality 60 --kernel-coders --wrap hex"
                             " --user-password-file -",
                         &output),
              0)
        << output;
    // Without --strong the header says 1.2 and qpdf reports revision 2, against 1.4 and 3 for the
    // file before.
    bytes = readFile(pdf);
    EXPECT_EQ(bytes.substr(0, 9), "%PDF-1.2\n");
    EXPECT_NE(bytes.find("/Filter [ /ASCIIHexDecode  /DCTDecode ]"), std::string::npos);
    ASSERT_EQ(runCommand("qpdf --check --password=secret " + shellQuoted(pdf), &output), 0) << output;
    EXPECT_NE(output.find("R = 2"), std::string::npos) << output;
}

TEST(SaveOptions, UsageErrorsAndRefusals)
{
    TempDir tmp;
    std::string pdf = tmp.file("x.pdf");
    std::string save = "save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " ";
    std::string output;
    // The last entry asks for both passwords from the one standard input. Input comes from
    // /dev/null so that a tool that did read it would meet its end instead of waiting.
    for (const char* arguments : {"--coding g5", "--wrap base64", "--quality 1", "--quality 256", "--quality x",
                                  "--permissions print,fly", "--user-password-file /nonexistent/pw",
                                  "--user-password-file - --owner-password-file -"})
        EXPECT_EQ(run(save + arguments + " </dev/null", &output), 2) << arguments << ": " << output;
    // A quality only the subsampled JPEG codings use is refused elsewhere
    // rather than ignored, in either order of the options.
    const struct {
        const char* arguments;
        const char* says;
    } qualities[] = {
        {"--coding jpeg --quality 40", "not jpeg, which is always stored at the best quality"},
        {"--quality 2 --coding jpeg", "not jpeg, which is always stored at the best quality"},
        {"--quality 40", "--quality applies to --coding jpeg422 and jpeg420 only, not raw\n"},
        {"--coding g4 --quality 40", "not g4\n"},
        {"--coding lzw --quality 40 --kernel-coders", "not lzw\n"},
    };
    for (const auto& c : qualities) {
        EXPECT_EQ(run(save + c.arguments, &output), 2) << c.arguments << ": " << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.arguments << ": " << output;
    }
    // One check serves for all the refusals above, since they name the same output.
    EXPECT_FALSE(fileExists(pdf));
    // The same quality of 40 is accepted by the two codings that use it.
    for (const char* coding : {"jpeg422", "jpeg420"})
        EXPECT_EQ(run(save + "--quality 40 --coding " + coding, &output), 0) << coding << ": " << output;
    // These saves did write the file; it must go, or the last check could not tell whether the
    // refused password left one.
    ASSERT_EQ(runCommand("rm " + shellQuoted(pdf)), 0);
    // The limit for save is 32 bytes, and this line holds 255 before its end.
    std::string long_ = tmp.write("long.txt", std::string(255, 'p') + "\n");
    EXPECT_EQ(run(save + "--owner-password-file " + shellQuoted(long_), &output), 2) << output;
    EXPECT_NE(output.find("longer than 32 bytes"), std::string::npos) << output;
    EXPECT_FALSE(fileExists(pdf));
}

}  // namespace
}  // namespace vn::test
