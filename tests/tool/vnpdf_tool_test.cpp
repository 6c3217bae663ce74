// The vnpdf command-line tool: its commands, output and exit statuses.
#include "support/filter_library.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

const std::string tool = std::string(VN_BUILD_DIR) + "/vnpdf";
const std::string samplePng = std::string(VN_TEST_DATA_DIR) + "/../../samples/sample.png";

int run(const std::string& arguments, std::string* output)
{
    return runCommand(shellQuoted(tool) + " " + arguments, output);
}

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

    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --bpp 1 --dpi-size", &output), 0)
        << output;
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

    std::string text = tmp.write("words.txt", std::string(100, 'w'));
    EXPECT_EQ(run("info " + shellQuoted(text), &output), 1);
    EXPECT_NE(output.find("fltInfo failed: -9 ("), std::string::npos) << output;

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
    ASSERT_EQ(runCommand("qpdf --allow-weak-crypto --encrypt secret owner 128 --use-aes=n -- " + shellQuoted(pdf) + " " +
                             shellQuoted(locked), &output), 0) << output;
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
    EXPECT_EQ(output.find("secret"), std::string::npos) << "the password is never shown";
}

TEST(VnpdfTool, UpdatesPagesOfItsOwnFiles)
{
    TempDir tmp;
    std::string pdf = tmp.file("pages.pdf");
    std::string png = shellQuoted(samplePng);
    std::string output;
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
    ASSERT_EQ(run("delete " + shellQuoted(pdf) + " --page 1", &output), 0) << output;
    EXPECT_NE(output.find("deleted page 1 of " + pdf), std::string::npos) << output;
    ASSERT_EQ(runCommand("qpdf --show-npages " + shellQuoted(pdf), &output), 0);
    EXPECT_EQ(output, "2\n");

    // Refusals name the filter's code; usage errors exit with 2.
    EXPECT_EQ(run("save " + png + " " + shellQuoted(pdf) + " --replace 3", &output), 1);
    EXPECT_NE(output.find("fltSave failed: -13 ("), std::string::npos) << output;
    EXPECT_EQ(run("delete " + shellQuoted(pdf) + " --page 1", &output), 0);
    EXPECT_EQ(run("delete " + shellQuoted(pdf) + " --page 1", &output), 1);
    EXPECT_NE(output.find("fltDeletePage failed: -13 ("), std::string::npos) << output;
    std::string foreign = tmp.write("foreign.pdf", std::string("%PDF-1.4\n") + std::string(200, ' '));
    EXPECT_EQ(run("save " + png + " " + shellQuoted(foreign) + " --append", &output), 1);
    EXPECT_NE(output.find("fltSave failed: -727 ("), std::string::npos) << output;
    EXPECT_EQ(run("delete " + shellQuoted(tmp.file("absent.pdf")) + " --page 1", &output), 1);
    EXPECT_FALSE(fileExists(tmp.file("absent.pdf")));
    EXPECT_EQ(run("delete " + shellQuoted(pdf), &output), 2);
    EXPECT_EQ(run("delete " + shellQuoted(pdf) + " --page 0", &output), 2);
    EXPECT_EQ(run("save " + png + " " + shellQuoted(pdf) + " --insert x", &output), 2);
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
    std::string passwords = " --user-password-file " + shellQuoted(user) + " --owner-password-file " +
                            shellQuoted(owner) + " --strong";
    std::string output;
    ASSERT_EQ(run("save " + png + " " + shellQuoted(pdf) + passwords, &output), 0) << output;
    ASSERT_EQ(run("save " + png + " " + shellQuoted(pdf) + " --append" + passwords, &output), 0) << output;
    EXPECT_EQ(run("save " + png + " " + shellQuoted(pdf) + " --append", &output), 1);
    EXPECT_NE(output.find("fltSave failed: -721 ("), std::string::npos) << output;
    EXPECT_EQ(run("save " + png + " " + shellQuoted(pdf) + " --append --user-password-file " + shellQuoted(wrong),
                  &output),
              1);
    EXPECT_NE(output.find("fltSave failed: -722 ("), std::string::npos) << output;
    EXPECT_EQ(run("delete " + shellQuoted(pdf) + " --page 1 --password-file " + shellQuoted(wrong), &output), 1);
    EXPECT_NE(output.find("-722"), std::string::npos) << output;
    ASSERT_EQ(run("delete " + shellQuoted(pdf) + " --page 1 --password-file " + shellQuoted(user), &output), 0)
        << output;
    ASSERT_EQ(runCommand("qpdf --password=reader --check " + shellQuoted(pdf), &output), 0) << output;
    ASSERT_EQ(runCommand("qpdf --password=reader --show-npages " + shellQuoted(pdf), &output), 0);
    EXPECT_EQ(output, "1\n");
}

}  // namespace
}  // namespace vn::test
