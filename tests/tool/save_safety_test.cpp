// vnpdf save never destroys what it was not asked to: not its own input,
// not the file a failed save would have replaced, and no file is made or
// left unencrypted where an update or encryption was asked for.
#include "support/filter_library.h"
#include "tool/tool_runner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vn::test {
namespace {

using namespace toolrun;

// The names in the folder other than those made (grep options "-e NAME"
// each), hidden ones included.
std::string leftovers(const std::string& folder, const std::string& made)
{
    std::string output;
    runCommand("cd " + shellQuoted(folder) + " && ls -A | grep -v -x -F " + made, &output);
    return output;
}

TEST(SaveSafety, AnOutputThatIsTheInputPictureIsRefused)
{
    TempDir tmp;
    const std::string picture = readFile(samplePng);
    const std::string png = tmp.write("picture.png", picture);
    ASSERT_EQ(runCommand("ln " + shellQuoted(png) + " " + shellQuoted(tmp.file("hard.png")) + " && ln -s picture.png " +
                         shellQuoted(tmp.file("soft.pdf"))),
              0);
    std::string output;
    for (const std::string& name : {png, tmp.file("hard.png"), tmp.file("soft.pdf"), tmp.path() + "/./picture.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run("save " + shellQuoted(png) + " " + shellQuoted(name), &output), 2) << output;
        EXPECT_NE(output.find(" is the picture " + png + " itself"), std::string::npos) << output;
        EXPECT_TRUE(readFile(png) == picture);
    }
    // An update of the picture is refused alike, before the filter sees it.
    EXPECT_EQ(run("save " + shellQuoted(png) + " " + shellQuoted(png) + " --append", &output), 2) << output;
    EXPECT_TRUE(readFile(png) == picture);
}

TEST(SaveSafety, AFailedSaveLeavesTheFileThatWasThere)
{
    TempDir tmp;
    std::string output;
    const std::string pdf = tmp.file("page.pdf");
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf), &output), 0) << output;
    ASSERT_EQ(chmod(pdf.c_str(), 0640), 0);
    const std::string before = readFile(pdf);

    // A copy of the filter without its codec libraries beside it fails in
    // the middle of a Group 4 save.
    const std::string lone = tmp.file("lone");
    ASSERT_EQ(runCommand("mkdir " + shellQuoted(lone) + " && cp " + shellQuoted(VN_FILTER_LIBRARY) + " " +
                         shellQuoted(lone)),
              0);
    EXPECT_EQ(run("--filter " + shellQuoted(lone + "/libvnpdf.so") + " save " + shellQuoted(samplePng) + " " +
                      shellQuoted(pdf) + " --coding g4",
                  &output),
              1);
    EXPECT_NE(output.find("fltSave failed: -723 ("), std::string::npos) << output;
    EXPECT_TRUE(readFile(pdf) == before) << "the old file is whole";
    EXPECT_EQ(leftovers(tmp.path(), "-e page.pdf -e lone"), "") << "the temporary file is gone";

    // A save that succeeds replaces the file that a link names, and keeps
    // the link and the file's mode.
    ASSERT_EQ(runCommand("ln -s page.pdf " + shellQuoted(tmp.file("link.pdf"))), 0);
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(tmp.file("link.pdf")) + " --coding g4", &output),
              0)
        << output;
    EXPECT_NE(output.find("wrote " + tmp.file("link.pdf") + " ("), std::string::npos) << output;
    struct stat st;
    ASSERT_EQ(lstat(tmp.file("link.pdf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(pdf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(readFile(pdf) != before);
    EXPECT_NE(readFile(pdf).find("/CCITTFaxDecode"), std::string::npos);
    EXPECT_EQ(runCommand("qpdf --check " + shellQuoted(pdf), &output), 0) << output;
    EXPECT_EQ(leftovers(tmp.path(), "-e page.pdf -e lone -e link.pdf"), "");

    // Outputs that cannot be written are told apart from the filter's failures.
    const struct {
        std::string output;
        int status;
        std::string says;
    } cases[] = {
        {tmp.path(), 2, tmp.path() + " is not a regular file"},
        {tmp.file("missing/page.pdf"), 1,
         "writing " + tmp.file("missing/page.pdf") +
             " failed: -14 (the file or a temporary file cannot be opened or created): the folder " +
             tmp.file("missing") + ": No such file or directory\n"},
        {"/dev/null", 2, "/dev/null is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(c.output), &output), c.status) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}

TEST(SaveSafety, UpdatesAndEncryptionNeedWhatTheyWorkOn)
{
    TempDir tmp;
    std::string output;
    const std::string absent = tmp.file("absent.pdf");
    const std::string password = shellQuoted(tmp.write("pw", "secret\n"));
    const struct {
        std::string options;
        int status;
        std::string says;
    } cases[] = {
        // An update needs the file it updates.
        {" --append", 1, "cannot update " + absent + ": No such file or directory\n"},
        {" --insert 1", 1, "cannot update " + absent + ": No such file or directory\n"},
        {" --replace 1", 1, "cannot update " + absent + ": No such file or directory\n"},
        {" --replace 1 --user-password-file " + password, 1, "cannot update "},
        // Encryption options need a password to encrypt with.
        {" --strong", 2, "--strong applies to an encrypted file: give --user-password-file or --owner-password-file"},
        {" --permissions print", 2, "--permissions applies to an encrypted file"},
        {" --permissions none --strong", 2, "--strong applies to an encrypted file"},
        {" --append --strong", 2, "--strong applies to an encrypted file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(absent) + c.options, &output), c.status)
            << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_EQ(output.find("updated"), std::string::npos) << output;
        EXPECT_FALSE(fileExists(absent));
    }
}

}  // namespace
}  // namespace vn::test
