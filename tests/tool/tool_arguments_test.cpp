// The argument checks every vnpdf command shares: the same words for a bad
// number, depth or resolution, exit status 2 for usage errors and 1 for
// failures, and every name and value shown escaped.
#include "support/filter_library.h"
#include "tool/tool_runner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

using namespace toolrun;

// Runs info, render, delete and save on one saved PDF with bad values and compares exit status and
// wording, so that the same mistake gets the same answer from each command that takes the option.
// Command lines go through a local run that gives the tool an empty standard input. A table holds
// the arguments, the status and a piece of the expected message; one loop works through it and
// also looks for raw escape bytes. A second test runs the commands on a bare file name from within
// its folder, with no usable temporary folder.
const std::string twoPages = std::string(VN_TEST_DATA_DIR) + "/pdf/ghostscript-two-pages.pdf";

// Being declared in the unnamed namespace, this hides toolrun::run, which the using-directive
// brings in as if it stood in vn::test. Calls here therefore reach this one, and a command that
// reads standard input meets its end at once.
int run(const std::string& arguments, std::string* output)
{
    return runCommand(shellQuoted(tool) + " " + arguments + " </dev/null", output);
}

TEST(ToolArguments, EveryCommandChecksItsArgumentsAlike)
{
    TempDir tmp;
    const std::string pdf = tmp.file("page.pdf");
    std::string output;
    // A valid file has to exist first, so that a refusal in the table comes from the argument and
    // not from the file.
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf), &output), 0) << output;
    const std::string file = shellQuoted(pdf);
    const std::string folder = shellQuoted(tmp.path());
    const std::string png = " -o " + shellQuoted(tmp.file("out.png"));
    const std::string save = "save " + shellQuoted(samplePng) + " " + shellQuoted(tmp.file("new.pdf"));
    const std::string noPasswordFile = " --password-file " + shellQuoted(tmp.file("absent.pw"));
    // 64 characters before the line end, one more than the 63 bytes that info, render and delete
    // accept.
    const std::string longPassword =
        " --password-file " + shellQuoted(tmp.write("long.pw", std::string(64, 'p') + "\n"));
    // One shell word holding a real escape byte and a real line end. The messages must show it as
    // printable text, x\x1B[31m\n, with backslashes that are characters of the output.
    const std::string escape = shellQuoted("x\x1b[31m\n");
    // Limits are tried just past their ends: 0 and 257 for --jobs, 10001 for --dpi, 86401 for
    // --timeout. "72," leaves an empty second value, so the message ends right after "not ". In
    // "+72,-1" the message names -1, so the sign of +72 passed, yet --bpp refuses +8. The depth
    // lists differ on purpose: info also takes 0, render does not, and save takes 2 but not 16.
    // "08" is read as 8 and saves.
    const struct {
        std::string arguments;
        int status;
        std::string says;
    } cases[] = {
        // Numbers, depths and resolutions read alike in info, render and delete.
        {"render " + file + png + " --page 0", 2, "--page takes a whole number from 1 to 2147483647, not 0"},
        {"render " + file + png + " --page 99999999999", 2, "--page takes a whole number from 1 to 2147483647"},
        {"delete " + file + " --page 0", 2, "--page takes a whole number from 1 to 2147483647, not 0"},
        {"delete " + file + " --page 2x", 2, "--page takes a whole number from 1 to 2147483647, not 2x"},
        {"render " + file + png + " --dpi 10001", 2, "--dpi takes a whole number from 1 to 10000, not 10001"},
        {"render " + file + png + " --dpi 72,", 2, "--dpi takes a whole number from 1 to 10000, not \n"},
        {"render " + file + png + " --dpi +72,-1", 2, "--dpi takes a whole number from 1 to 10000, not -1"},
        {"info " + file + " --dpi 72,0", 2, "--dpi takes a whole number from 1 to 10000, not 0"},
        {"render " + file + png + " --jobs 0", 2, "--jobs takes a whole number from 1 to 256, not 0"},
        {"render " + file + png + " --jobs 257", 2, "--jobs takes a whole number from 1 to 256, not 257"},
        {"render " + file + png + " --jobs 4x", 2, "--jobs takes a whole number from 1 to 256, not 4x"},
        {"render " + file + png + " --timeout -1", 2, "--timeout takes a whole number from 1 to 86400, not -1"},
        {"render " + file + png + " --timeout 1.5", 2, "--timeout takes a whole number from 1 to 86400, not 1.5"},
        {"render " + file + png + " --timeout 86401", 2, "--timeout takes a whole number from 1 to 86400"},
        {"render " + file + png + " --bpp 2", 2, "--bpp takes 1, 4, 8, 16, 24 or 32, not 2"},
        {"render " + file + png + " --bpp 0", 2, "--bpp takes 1, 4, 8, 16, 24 or 32, not 0"},
        {"info " + file + " --bpp +8", 2, "--bpp takes 0, 1, 4, 8, 16, 24 or 32, not +8"},
        {save + " --bpp 16", 2, "--bpp takes 1, 2, 4, 8 or 24, not 16"},
        {save + " --bpp 08", 0, "wrote"},
        // Inputs that are no regular file, and inputs that are not there.
        {"render " + folder + png, 2, "is not a regular file"},
        {"delete " + folder + " --page 1", 2, "is not a regular file"},
        {"delete " + shellQuoted(tmp.file("absent.pdf")) + " --page 1", 1,
         "cannot delete a page of " + tmp.file("absent.pdf") + ": No such file or directory"},
        // A password file that cannot be read, or holds too much, in every command.
        {"info " + file + noPasswordFile, 2, "cannot open the password file " + tmp.file("absent.pw") + ": No such"},
        {"render " + file + png + noPasswordFile, 2, "cannot open the password file"},
        {"delete " + file + " --page 1" + noPasswordFile, 2, "cannot open the password file"},
        {save + " --user-password-file " + shellQuoted(tmp.file("absent.pw")), 2, "cannot open the password file"},
        {"info " + file + longPassword, 2, "is longer than 63 bytes"},
        {"render " + file + png + longPassword, 2, "is longer than 63 bytes"},
        {"delete " + file + " --page 1" + longPassword, 2, "is longer than 63 bytes"},
        // Values and names with control bytes come back escaped.
        {"render " + file + png + " --pages " + escape, 2, "--pages takes all, not x\\x1B[31m\\n"},
        {"render " + file + png + " --page " + escape, 2, "not x\\x1B[31m\\n"},
        {"delete " + file + " --page " + escape, 2, "not x\\x1B[31m\\n"},
        {save + " --coding " + escape, 2, "lzw, not x\\x1B[31m\\n"},
        {save + " --wrap " + escape, 2, "--wrap takes a85 or hex, not x\\x1B[31m\\n"},
        {save + " --permissions print," + escape, 2, "unknown permission \"x\\x1B[31m\\n\""},
        {"render " + shellQuoted(tmp.file("x\x1b[31m\n.pdf")) + png, 1, "fltInfo failed: -10 ("},
        {"delete " + shellQuoted(tmp.file("x\x1b[31m\n.pdf")) + " --page 1", 1, "x\\x1B[31m\\n.pdf"},
        {escape, 2, "unknown command x\\x1B[31m\\n"},
        {"--filter " + shellQuoted(tmp.file("x\x1b[31m\n.so")) + " info " + file, 1,
         "cannot load the filter library " + tmp.file("x\\x1B[31m\\n.so")},
    };
    for (const auto& c : cases) {
        // Some arguments hold control bytes, and PrintToString escapes them in the test's own log.
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(run(c.arguments, &output), c.status) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        // Checked for each case, the successful save included, and not only for those that pass an
        // escape byte.
        EXPECT_EQ(output.find('\x1b'), std::string::npos) << "no control byte reaches the terminal";
    }
    // Several cases name absent files, and delete is the one asked to change this one; opening it
    // for writing could have created it.
    EXPECT_FALSE(fileExists(tmp.file("absent.pdf"))) << "delete leaves no empty file behind";
}

TEST(ToolArguments, BareNamesAreReadInPlaceByEveryCommand)
{
    TempDir tmp;
    std::string output;
    std::string pdf = tmp.file("pages.pdf");
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf), &output), 0) << output;
    // A second page is needed both for the numbered pictures and for the deletion below.
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --append", &output), 0) << output;
    // The file holds only a line end, so the password is empty. The PDF is not encrypted; the
    // point is to go through the password option as well.
    std::string password = " --password-file " + shellQuoted(tmp.write("password", "\n"));
    // With no temporary folder to copy into, only a file read in place works.
    std::string inFolder = "cd " + shellQuoted(tmp.path()) + " && TMPDIR=/nonexistent/folder " + shellQuoted(tool);
    // The order matters: delete comes last because it removes page 2, which the render of all
    // pages has to find. %d in the output name stands for the page number.
    for (const std::string& arguments :
         {"info pages.pdf" + password, std::string("render pages.pdf -o page.png"),
          "render pages.pdf --pages all -o page%d.png" + password, "delete pages.pdf --page 2" + password})
        EXPECT_EQ(runCommand(inFolder + " " + arguments, &output), 0) << arguments << ": " << output;
    EXPECT_TRUE(fileExists(tmp.file("page.png")));
    EXPECT_TRUE(fileExists(tmp.file("page2.png")));
    ASSERT_EQ(runCommand("qpdf --show-npages " + shellQuoted(pdf), &output), 0);
    // Two pages less the deleted one, which shows that delete changed the file in the folder
    // itself and not a copy.
    EXPECT_EQ(output, "1\n");
}

}  // namespace
}  // namespace vn::test
