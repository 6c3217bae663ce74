// Encrypted files without their password: info and render say that the
// file needs --password-file, beside the filter's answer; delete refuses
// them, as updates are refused, since its export takes no password.
#include "support/filter_library.h"
#include "tool/tool_runner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

using namespace toolrun;

TEST(EncryptedFiles, InfoAndRenderSayThatTheyNeedThePassword)
{
    TempDir tmp;
    std::string output;
    const std::string encrypted = shellQuoted(std::string(VN_TEST_DATA_DIR) + "/pdf/qpdf-rc4-128.pdf");
    // A file holding just a line end supplies an empty password, which does not open this PDF, so
    // the answer must be the same as with no password file.
    const std::string empty = " --password-file " + shellQuoted(tmp.write("empty-line.pw", "\n"));
    const std::string png = " -o " + shellQuoted(tmp.file("page.png"));
    // Render is expected to fail with the same text as info, since it too stops at fltInfo, before
    // any page is loaded.
    const std::string says = "fltInfo failed: -728 (the PDF cannot be opened, the interpreter failed, or page "
                             "delivery failed): the file is encrypted: give its password with --password-file\n";
    // Info and render each run once without a password file and once with the empty one; --json
    // and --pages all must not change the message.
    for (const std::string& arguments :
         {"info " + encrypted, "info " + encrypted + " --json" + empty, "render " + encrypted + png,
          "render " + encrypted + " --pages all -o " + shellQuoted(tmp.file("page%d.png")) + empty}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(run(arguments, &output), 1);
        EXPECT_NE(output.find(says), std::string::npos) << output;
    }
    // A damaged file is not called encrypted; nor is one that opens without
    // a password.
    const std::string broken = shellQuoted(tmp.write("broken.pdf", "%PDF-1.4\n" + std::string(200, 'z') + "\n"));
    // The file has a PDF header but only filler after it, so it fails to open for a reason other
    // than a password.
    EXPECT_EQ(run("info " + broken, &output), 1);
    EXPECT_EQ(output.find("encrypted"), std::string::npos) << output;
    const std::string plain = tmp.file("plain.pdf");
    const std::string open = tmp.file("open.pdf");
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(plain), &output), 0) << output;
    // The user password is empty and the owner password is "owner", so the file is encrypted yet
    // opens without a password. qpdf needs --allow-weak-crypto to write 40-bit keys.
    ASSERT_EQ(runCommand("qpdf --allow-weak-crypto --encrypt '' owner 40 -- " + shellQuoted(plain) + " " +
                         shellQuoted(open), &output), 0) << output;
    EXPECT_EQ(run("info " + shellQuoted(open), &output), 0) << output;
}

TEST(EncryptedFiles, DeleteNeedsThePassword)
{
    TempDir tmp;
    std::string output;
    const std::string user = " --user-password-file " + shellQuoted(tmp.write("user.pw", "reader\n"));
    const std::string owner = " --owner-password-file " + shellQuoted(tmp.write("owner.pw", "keeper\n"));
    const struct {
        const char* name;
        std::string passwords;  // of the saves
        std::string password;   // the user password, which opens the file for the delete
    } files[] = {
        {"user and owner passwords", user + owner + " --strong", "reader"},
        // The filter's reader takes the user password, here the empty one.
        {"an owner password only: it opens without one", owner, ""},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        // Both cases use this path, so the save without --append must start the file anew for the
        // page count at the end to be 1.
        const std::string pdf = tmp.file("locked.pdf");
        const std::string save = "save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --bpp 1" + f.passwords;
        ASSERT_EQ(run(save, &output), 0) << output;
        ASSERT_EQ(run(save + " --append", &output), 0) << output;
        const std::string before = readFile(pdf);
        // Delete refuses even the file whose user password is empty: a password has to be given,
        // though it may be an empty one.
        EXPECT_EQ(run("delete " + shellQuoted(pdf) + " --page 1", &output), 1);
        EXPECT_NE(output.find("cannot delete a page of " + pdf +
                              ": -721 (the file is encrypted and no password was given): give its password with "
                              "--password-file\n"),
                  std::string::npos)
            << output;
        // Compared inside EXPECT_TRUE, so that a failure does not print the bytes of two PDFs.
        EXPECT_TRUE(readFile(pdf) == before);
        // In the second case this file holds only a line end, which counts as giving the empty
        // password.
        const std::string password = " --password-file " + shellQuoted(tmp.write("delete.pw", f.password + "\n"));
        ASSERT_EQ(run("delete " + shellQuoted(pdf) + " --page 1" + password, &output), 0) << output;
        // The file is still encrypted after the delete, so qpdf gets the user password too; one of
        // the two saved pages is left.
        const std::string npages = "qpdf --password=" + shellQuoted(f.password) + " --show-npages " + shellQuoted(pdf);
        ASSERT_EQ(runCommand(npages, &output), 0);
        EXPECT_EQ(output, "1\n");
    }
}

}  // namespace
}  // namespace vn::test
