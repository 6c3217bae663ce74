// The tool's own temporary folder: whatever the filter and the interpreter
// make in it goes when the tool ends, by returning or by SIGINT, SIGTERM,
// SIGHUP or SIGQUIT, and the exit status still tells the signal.
#include "support/filter_library.h"
#include "support/private_temp_folder.h"
#include "support/temp_dir.h"
#include "tool/tool_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vn::test {
namespace {

using namespace toolrun;

// A page that makes a temporary file of the interpreter's, then runs for
// far longer than the test waits.
const std::string kSlowPage = scratchFilePage("0 1 2000000000 { pop } for");

pid_t startRender(const std::string& page, const std::string& png)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The signals as a shell's foreground job has them.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(tool.c_str(), tool.c_str(), "render", page.c_str(), "-o", png.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

TEST(TempFolder, SignalsLeaveNothingInTheOuterFolder)
{
    TempDir work;
    const std::string page = work.write("slow.ps", kSlowPage);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        const std::string name = strsignal(signal);
        PrivateTemporaryFolder outer;
        pid_t pid = startRender(page, work.file("slow.png"));
        ASSERT_GT(pid, 0);
        // Until the interpreter's temporary file stands in the tool's folder.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (filesBelow(outer.path()) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(filesBelow(outer.path()), 1) << name << ": the page's temporary file in the tool's folder";
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << name << ": status " << status;
        EXPECT_EQ(outer.files(), 0) << name << ": left " << (outer.entries().empty() ? "" : outer.entries()[0]);
    }
}

TEST(TempFolder, EveryEndOfACommandLeavesNothing)
{
    TempDir work;
    const std::string pdf = work.file("page.pdf");
    PrivateTemporaryFolder outer;
    std::string output;
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --coding jpeg --kernel-coders", &output),
              0)
        << output;
    EXPECT_EQ(run("render " + shellQuoted(pdf) + " -o " + shellQuoted(work.file("page.png")), &output), 0) << output;
    EXPECT_EQ(run("info " + shellQuoted(work.file("absent.pdf")), &output), 1) << output;
    EXPECT_EQ(run("render " + shellQuoted(work.file("absent.pdf")) + " -o " + shellQuoted(work.file("x.png")), &output),
              1)
        << output;
    EXPECT_EQ(run("--help", &output), 0);
    EXPECT_EQ(outer.files(), 0) << outer.entries()[0];
}

}  // namespace
}  // namespace vn::test
