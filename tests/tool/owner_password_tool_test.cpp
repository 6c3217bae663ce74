// The owner password opens an encrypted file for the tool's readers, as the
// user password does: info, render and delete.
#include "support/filter_library.h"
#include "support/temp_dir.h"
#include "tool/tool_runner.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

using namespace toolrun;

TEST(VnpdfToolOwnerPassword, InfoRenderAndDeleteTakeTheOwnerPassword)
{
    TempDir tmp;
    std::string pdf = tmp.file("locked.pdf");
    std::string user = tmp.write("user.txt", "reader\n");
    std::string owner = tmp.write("owner.txt", "keeper\n");
    // This is the owner password with one letter more, so a comparison that stopped at the end of
    // "keeper" would wrongly take it.
    std::string wrong = tmp.write("wrong.txt", "keepers\n");
    std::string passwords = " --user-password-file " + shellQuoted(user) + " --owner-password-file " +
                            shellQuoted(owner) + " --strong --permissions all";
    std::string output;
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --bpp 8" + passwords, &output), 0)
        << output;
    // The append gives the file a second page under the same passwords, so the delete below can
    // take page 1 and still leave a page.
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --bpp 8 --append" + passwords,
                  &output),
              0)
        << output;

    std::string described[2];
    const std::string* files[] = {&user, &owner};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(run("info " + shellQuoted(pdf) + " --json --password-file " + shellQuoted(*files[i]), &described[i]),
                  0)
            << described[i];
        ASSERT_EQ(run("render " + shellQuoted(pdf) + " -o " + shellQuoted(tmp.file("page" + std::to_string(i) + ".png")) +
                          " --dpi 30 --password-file " + shellQuoted(*files[i]),
                      &output),
                  0)
            << output;
    }
    EXPECT_EQ(described[0], described[1]);
    // The numbers in these names are the loop's index of the password file, not page numbers:
    // page0 was rendered with the user password, page1 with the owner password.
    EXPECT_EQ(readFile(tmp.file("page0.png")), readFile(tmp.file("page1.png")));

    // Exit status 1 with the filter's code -722 is a refused password. This runs before the
    // delete, while the file still has both pages.
    EXPECT_EQ(run("info " + shellQuoted(pdf) + " --password-file " + shellQuoted(wrong), &output), 1);
    EXPECT_NE(output.find("-722"), std::string::npos) << output;
    ASSERT_EQ(run("delete " + shellQuoted(pdf) + " --page 1 --password-file " + shellQuoted(owner), &output), 0)
        << output;
    // qpdf reads the result independently of the tool: the file must open with the owner password
    // after the delete and hold one page of the two.
    ASSERT_EQ(runCommand("qpdf --password=keeper --show-npages " + shellQuoted(pdf), &output), 0) << output;
    EXPECT_EQ(output, "1\n");
}

}  // namespace
}  // namespace vn::test
