// Updates that stop part way: the tool killed at random moments of an
// append, insert, replace or delete, then `vnpdf repair`, and a disk that
// fills up. Each time no page is lost, qpdf's check is clean and the next
// update works. VNPDF_KILL_ROUNDS sets the kills of each operation (a few
// by default; `make kill-test` runs many), VNPDF_FULL_DISK_FOLDER names a
// small file system of its own for the full disk.
#include "support/filter_library.h"
#include "support/temp_dir.h"
#include "tool/tool_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vn::test {
namespace {

using namespace toolrun;

int pageCount(const std::string& pdf)
{
    std::string output;
    if (runCommand("qpdf --show-npages " + shellQuoted(pdf), &output) != 0)
        return -1;
    return std::atoi(output.c_str());
}

bool qpdfClean(const std::string& pdf, std::string* output)
{
    return runCommand("qpdf --check " + shellQuoted(pdf), output) == 0 &&
           output->find("No syntax or stream encoding errors found") != std::string::npos;
}

// The tool with these arguments in a process of its own, output discarded.
pid_t startTool(const std::vector<std::string>& arguments)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
}

// The exit status of the tool run to its end, and how long it took.
int runToEnd(const std::vector<std::string>& arguments, double* seconds)
{
    auto start = std::chrono::steady_clock::now();
    pid_t pid = startTool(arguments);
    int status = 0;
    waitpid(pid, &status, 0);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Operation {
    const char* name;
    std::vector<std::string> arguments;  // after the file's name
    int pagesIfDone;                     // of the three the file has before
};

std::vector<std::string> withFile(const std::string& pdf, const Operation& operation)
{
    if (std::string(operation.name) == "delete") {
        std::vector<std::string> arguments = {"delete", pdf};
        arguments.insert(arguments.end(), operation.arguments.begin(), operation.arguments.end());
        return arguments;
    }
    std::vector<std::string> arguments = {"save", samplePng, pdf};
    arguments.insert(arguments.end(), operation.arguments.begin(), operation.arguments.end());
    return arguments;
}

TEST(InterruptedUpdates, KilledAtRandomMomentsRepairedAndUpdatedAgain)
{
    const char* roundsText = std::getenv("VNPDF_KILL_ROUNDS");
    const int rounds = roundsText && std::atoi(roundsText) > 0 ? std::atoi(roundsText) : 3;
    TempDir tmp;
    const std::string base = tmp.file("base.pdf");
    std::string output;
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(base), &output), 0) << output;
    for (const char* bits : {"1", "8"})
        ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(base) + " --append --bpp " + bits, &output),
                  0)
            << output;
    const std::string before = readFile(base);
    const std::string pdf = tmp.file("killed.pdf");
    const Operation operations[] = {
        {"append", {"--append"}, 4},
        {"insert", {"--insert", "1", "--coding", "lzw"}, 4},
        {"replace", {"--replace", "2", "--wrap", "a85"}, 3},
        {"delete", {"--page", "2"}, 2},
    };
    std::mt19937 random(20240518u + unsigned(rounds));
    for (const Operation& operation : operations) {
        // The kills fall from early in the tool's run to a little past the
        // end of an update that runs through.
        TempDir::writeTo(pdf, before);
        double seconds = 0;
        ASSERT_EQ(runToEnd(withFile(pdf, operation), &seconds), 0) << operation.name;
        // Most of a run is the tool's start and the reading before the
        // first write, so the kills lean to its later part.
        std::uniform_int_distribution<int> delay(int(seconds * 0.3e6), int(seconds * 1.1e6));
        int cut = 0, untouched = 0, finished = 0;
        for (int round = 0; round < rounds; ++round) {
            const std::string step = std::string(operation.name) + " round " + std::to_string(round);
            TempDir::writeTo(pdf, before);
            pid_t pid = startTool(withFile(pdf, operation));
            usleep(useconds_t(delay(random)));
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);

            ASSERT_EQ(run("repair " + shellQuoted(pdf), &output), 0) << step << ": " << output;
            if (output.find("removed") != std::string::npos)
                ++cut;
            const std::string repaired = readFile(pdf);
            const bool done = repaired != before;
            done ? ++finished : ++untouched;
            EXPECT_EQ(pageCount(pdf), done ? operation.pagesIfDone : 3) << step << ": a page was lost";
            EXPECT_TRUE(qpdfClean(pdf, &output)) << step << ": " << output;
            ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --append --bpp 4", &output),
                      0)
                << step << ": the next update: " << output;
            EXPECT_EQ(pageCount(pdf), (done ? operation.pagesIfDone : 3) + 1) << step;
            EXPECT_TRUE(qpdfClean(pdf, &output)) << step << ": " << output;
        }
        std::printf("%s: %d kills: %d found as before, %d of them after repair cut a tail; %d updates done\n",
                    operation.name, rounds, untouched, cut, finished);
    }
}

// A disk that fills up part way through an update: the update fails, the
// file keeps its earlier length and bytes, and once there is room the same
// update works. Needs a small file system of its own (make kill-test mounts
// one); skipped without.
TEST(InterruptedUpdates, AFullDiskLeavesTheFileAsItWas)
{
    const char* folder = std::getenv("VNPDF_FULL_DISK_FOLDER");
    if (!folder || !*folder)
        GTEST_SKIP() << "VNPDF_FULL_DISK_FOLDER names no small file system";
    const std::string pdf = std::string(folder) + "/full.pdf";
    const std::string filler = std::string(folder) + "/filler";
    std::string output;
    std::remove(pdf.c_str());
    std::remove(filler.c_str());
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf), &output), 0) << output;
    const std::string before = readFile(pdf);
    // Fill the disk to within a few kilobytes.
    runCommand("dd if=/dev/zero of=" + shellQuoted(filler) + " bs=4096 2>/dev/null", &output);
    for (const char* update : {"--append", "--insert 1", "--replace 1"}) {
        EXPECT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " " + update, &output), 1)
            << update << ": " << output;
        EXPECT_NE(output.find("-5 ("), std::string::npos) << update << ": " << output;
        EXPECT_TRUE(readFile(pdf) == before) << update << ": the failed update changed the file";
    }
    std::remove(filler.c_str());
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --append", &output), 0) << output;
    EXPECT_EQ(pageCount(pdf), 2);
    EXPECT_TRUE(qpdfClean(pdf, &output)) << output;
    std::remove(pdf.c_str());
}

}  // namespace
}  // namespace vn::test
