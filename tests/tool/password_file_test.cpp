// Password files of every command: a source that gives no password, or one
// too long for the command, is a usage error that writes nothing; a FIFO is
// read when a program writes to it and refused at once when none does.
#include "support/filter_library.h"
#include "tool/tool_runner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

using namespace toolrun;

// A command that takes a password file: its words up to the file's name.
struct PasswordCommand {
    const char* name;
    std::string words;
    size_t longest;  // bytes of the longest password it takes
};

TEST(PasswordFiles, ASourceThatGivesNoPasswordIsAUsageErrorOfEveryCommand)
{
    TempDir tmp;
    const std::string pdf = tmp.file("pages.pdf");
    std::string output;
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --bpp 1", &output), 0) << output;
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --bpp 1 --append", &output), 0)
        << output;
    const std::string pages = readFile(pdf);
    const std::string fifo = tmp.file("fifo");
    ASSERT_EQ(runCommand("mkfifo " + shellQuoted(fifo)), 0);
    const std::string newPdf = tmp.file("new.pdf");
    const std::string png = tmp.file("page.png");

    const PasswordCommand commands[] = {
        {"save's user password",
         "save " + shellQuoted(samplePng) + " " + shellQuoted(newPdf) + " --user-password-file ", 32},
        {"save's owner password",
         "save " + shellQuoted(samplePng) + " " + shellQuoted(newPdf) + " --strong --owner-password-file ", 32},
        {"delete", "delete " + shellQuoted(pdf) + " --page 1 --password-file ", 63},
        {"info", "info " + shellQuoted(pdf) + " --password-file ", 63},
        {"render", "render " + shellQuoted(pdf) + " -o " + shellQuoted(png) + " --password-file ", 63},
    };
    for (const PasswordCommand& command : commands) {
        // Too long for this command: one byte more than it takes.
        const std::string tooLong = tmp.write("long.pw", std::string(command.longest + 1, 'p') + "\n");
        const struct {
            const char* name;
            std::string source;
            std::string says;
        } sources[] = {
            {"a folder", shellQuoted(tmp.path()), "the password file " + tmp.path() + " is a folder\n"},
            {"an empty file", shellQuoted(tmp.write("empty.pw", "")), "empty.pw is empty\n"},
            {"/dev/null", "/dev/null", "the password file /dev/null is empty\n"},
            {"/dev/zero", "/dev/zero", "the password file /dev/zero holds a NUL byte in its first line\n"},
            {"a NUL byte in the line", shellQuoted(tmp.write("nul.pw", std::string("pass\0word\n", 10))),
             "nul.pw holds a NUL byte in its first line\n"},
            {"a FIFO without a writer", shellQuoted(fifo),
             "the password file " + fifo + " is a FIFO with nothing to read: no program writes to it\n"},
            {"no such file", shellQuoted(tmp.file("absent.pw")), "cannot open the password file " +
                                                                     tmp.file("absent.pw") + ": No such file"},
            {"empty standard input", "- </dev/null", "vnpdf: standard input is empty\n"},
            {"too long", shellQuoted(tooLong),
             "the password in " + tooLong + " is longer than " + std::to_string(command.longest) + " bytes, "},
        };
        for (const auto& source : sources) {
            SCOPED_TRACE(std::string(command.name) + ", " + source.name);
            EXPECT_EQ(runBounded(command.words + source.source, &output), 2) << output;
            EXPECT_NE(output.find(source.says), std::string::npos) << output;
            EXPECT_FALSE(fileExists(newPdf)) << "nothing is saved";
            EXPECT_FALSE(fileExists(png)) << "nothing is rendered";
            EXPECT_TRUE(readFile(pdf) == pages) << "no page is deleted";
        }
    }
}

TEST(PasswordFiles, WhatEachCommandTakes)
{
    TempDir tmp;
    std::string output;
    const std::string pdf = tmp.file("locked.pdf");
    const std::string save = "save " + shellQuoted(samplePng) + " " + shellQuoted(pdf);
    // The longest password save takes opens the file in qpdf.
    const std::string longest(32, 'k');
    ASSERT_EQ(run(save + " --user-password-file " + shellQuoted(tmp.write("32.pw", longest + "\n")), &output), 0)
        << output;
    EXPECT_EQ(runCommand("qpdf --check --password=" + longest + " " + shellQuoted(pdf), &output), 0) << output;
    EXPECT_NE(runCommand("qpdf --check " + shellQuoted(pdf), &output), 0) << "the file is encrypted";

    // An empty first line is the empty password: beside an owner password
    // the file opens without one; alone it would encrypt nothing.
    const std::string emptyLine = shellQuoted(tmp.write("empty-line.pw", "\n"));
    const std::string owner = shellQuoted(tmp.write("owner.pw", "keeper\r\n"));
    ASSERT_EQ(run(save + " --user-password-file " + emptyLine + " --owner-password-file " + owner, &output), 0)
        << output;
    ASSERT_EQ(runCommand("qpdf --show-encryption " + shellQuoted(pdf), &output), 0) << output;
    EXPECT_NE(output.find("R = 2"), std::string::npos) << output;
    ASSERT_EQ(runCommand("qpdf --show-encryption --password=keeper " + shellQuoted(pdf), &output), 0) << output;
    EXPECT_NE(output.find("Supplied password is owner password"), std::string::npos) << output;
    const std::string before = readFile(pdf);
    for (const std::string& alone : {" --user-password-file " + emptyLine, " --owner-password-file " + emptyLine,
                                     " --user-password-file " + emptyLine + " --owner-password-file " + emptyLine}) {
        EXPECT_EQ(run(save + alone + " --strong", &output), 2) << alone;
        EXPECT_NE(output.find("every password given is empty, and empty passwords encrypt nothing"),
                  std::string::npos)
            << output;
    }
    EXPECT_TRUE(readFile(pdf) == before);

    // The 63 bytes a request carries reach the filter, which tells a wrong
    // password (-722) rather than a usage error.
    const std::string encrypted = std::string(VN_TEST_DATA_DIR) + "/pdf/qpdf-rc4-128.pdf";
    EXPECT_EQ(run("info " + shellQuoted(encrypted) + " --password-file " +
                      shellQuoted(tmp.write("63.pw", std::string(63, 'x'))),
                  &output),
              1);
    EXPECT_NE(output.find("fltInfo failed: -722 ("), std::string::npos) << output;
}

TEST(PasswordFiles, AFifoIsReadWhileAProgramWritesToIt)
{
    TempDir tmp;
    std::string output;
    const std::string fifo = tmp.file("fifo");
    ASSERT_EQ(runCommand("mkfifo " + shellQuoted(fifo)), 0);
    const std::string pdf = tmp.file("locked.pdf");
    // The shell holds the FIFO open for writing, with the line in it.
    const std::string writer = "exec 3<>" + shellQuoted(fifo) + "; echo reader >&3";
    ASSERT_EQ(runAfter(writer, "save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --user-password-file " +
                                   shellQuoted(fifo),
                       &output),
              0)
        << output;
    EXPECT_EQ(runCommand("qpdf --check --password=reader " + shellQuoted(pdf), &output), 0) << output;
    EXPECT_EQ(runAfter(writer, "info " + shellQuoted(pdf) + " --password-file " + shellQuoted(fifo), &output), 0)
        << output;
    // A pipe from another program, as the shell's <(...) gives one.
    EXPECT_EQ(runCommand("echo reader | timeout 20 " + shellQuoted(tool) + " info " + shellQuoted(pdf) +
                             " --password-file /dev/stdin",
                         &output),
              0)
        << output;
}

}  // namespace
}  // namespace vn::test
