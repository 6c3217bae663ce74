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
        const char* password;
        const char* json;
        const char* text;
    };
    const Case cases[] = {
        {"saved", "", "", "\"xref\": \"classic\", \"rebuilt\": false, \"encrypted\": false", "xref:          classic"},
        {"objstm", "--object-streams=generate", "",
         "\"pdfVersion\": \"1.5\", \"pdfPageCount\": 1, \"xref\": \"stream\", \"rebuilt\": false",
         "PDF version:   1.5"},
        {"aes256", "--object-streams=generate --encrypt u o 256 --", "u",
         "\"encrypted\": true, \"encryption\": {\"V\": 5, \"R\": 6, \"keyBits\": 256, \"method\": \"AES-256\"}",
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
            file = tmp.file(std::string(c.name) + ".pdf");
            ASSERT_EQ(runCommand("qpdf " + std::string(c.qpdf) + " " + shellQuoted(pdf) + " " + shellQuoted(file),
                                 &output),
                      0)
                << output;
        }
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
    std::string broken = tmp.write("broken.pdf", bytes.substr(0, at) + "startxref\n3\n%%EOF\n");
    ASSERT_EQ(run("info " + shellQuoted(broken) + " --json", &output), 0) << output;
    EXPECT_NE(output.find("\"xref\": \"rebuilt\", \"rebuilt\": true"), std::string::npos) << output;
}

}  // namespace
}  // namespace vn::test
