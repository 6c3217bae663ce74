// vnpdf render renders every page in a process of its own, several at once:
// an interpreter that crashes or runs past --timeout costs its page, the
// tool says so and goes on, nothing of the page's is left in the temporary
// folder, and any number of jobs gives the bytes of one job.
#include "support/filter_library.h"
#include "support/ghostscript_conversions.h"
#include "support/private_temp_folder.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "tool/tool_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace vn::test {
namespace {

using namespace toolrun;

const std::string threePages = std::string(VN_TEST_DATA_DIR) + "/pdf/page-tree.pdf";
const std::string groffManual = std::string(VN_TEST_DATA_DIR) + "/dsc/groff-man-gzip.ps";
// A folder, not a program: the tests put it on LD_LIBRARY_PATH, where the dynamic loader looks
// before the system's library folders.
const std::string faultingInterpreter = std::string(VN_FAKE_INTERPRETER_DIR) + "/faulting";

// The most files seen below a folder while a scope lasts.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder)
        : watcher_([this, folder] {
              while (!stop_) {
                  // Only this thread writes most_, so the separate load and store lose no update.
                  most_ = std::max(most_.load(), filesBelow(folder));
                  // The folder is sampled about every 10 ms, so a file that comes and goes between
                  // two samples is not counted.
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
    }
    ~FolderWatch() { stop(); }
    // Ends the sampling and gives the highest count. Joining before most_ is read makes the result
    // final, and the joinable() check lets the destructor call this again after a test already
    // has.
    int stop()
    {
        stop_ = true;
        if (watcher_.joinable())
            watcher_.join();
        return most_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> most_{0};
    // Declared last because members are initialised in this order: the thread starts at once and
    // reads stop_ and most_, which must exist by then.
    std::thread watcher_;
};

struct FaultCase {
    const char* name;
    const char* fault;      // VN_FAKE_FAULT
    // Appended directly to the command line, so any text here begins with a space.
    const char* options;
    const char* says;       // after "the interpreter failed on page N: "
};

const FaultCase kFaults[] = {
    // Under AddressSanitizer the crash ends in its report and an abort.
    {"a crash", "crash", "", " (SIG"},
    {"a runaway", "loop", " --timeout 1", "still running after 1 s (--timeout), stopped\n"},
};

TEST(PageProcesses, AFaultInTheInterpreterEndsTheRenderWithItsMessage)
{
    TempDir work;
    const std::string png = work.file("page.png");
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.name);
        // Made anew in each round, so files counted at the end of a round belong to that fault
        // alone. The environment is set before run() because the tool inherits it when it starts.
        PrivateTemporaryFolder outer;
        ScopedEnvironment library("LD_LIBRARY_PATH", faultingInterpreter.c_str());
        ScopedEnvironment fault("VN_FAKE_FAULT", c.fault);
        std::string output;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run("render " + shellQuoted(threePages) + " -o " + shellQuoted(png) + c.options, &output), 1)
            << "the tool outlives the fault: " << output;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        const std::string message = "vnpdf: the interpreter failed on page 1: ";
        size_t at = output.find(message);
        ASSERT_NE(at, std::string::npos) << output;
        // The search starts just past the message for page 1, so the text of the fault must follow
        // that message and cannot be matched earlier in the output.
        EXPECT_NE(output.find(c.says, at + message.size()), std::string::npos) << output;
        EXPECT_FALSE(fileExists(png));
        // GoogleTest evaluates the streamed text only when the check fails, so entries()[0] is not
        // reached when the folder is empty.
        EXPECT_EQ(outer.files(), 0) << "left " << outer.entries()[0];
    }
    // Without a fault the same interpreter renders the page.
    PrivateTemporaryFolder outer;
    // The loop's VN_FAKE_FAULT went out of scope with its last round. This run shows that the
    // failures above came from the fault and not from the replaced library, and png did not exist
    // before it.
    ScopedEnvironment library("LD_LIBRARY_PATH", faultingInterpreter.c_str());
    std::string output;
    EXPECT_EQ(run("render " + shellQuoted(threePages) + " -o " + shellQuoted(png), &output), 0) << output;
    EXPECT_TRUE(fileExists(png));
}

TEST(PageProcesses, EveryPageGoesOnPastAFailedOneWhichIsReportedAtTheEnd)
{
    TempDir work;
    struct PageCase {
        const char* name;
        const char* fault;  // null: the real interpreter
        const char* options;
        std::string says;
    };
    // The cases also vary the jobs. With --jobs 3 the crash can happen beside the other pages;
    // with --jobs 1 a single worker has to get past the stopped page 2 to reach page 3.
    const PageCase cases[] = {
        {"an ordinary failure", nullptr, "",
         "vnpdf: page 2: writing " + work.file("ordinary-2.png") +
             " failed: -14 (the file or a temporary file cannot be opened or created): it is a folder\n"},
        {"a crash", "crash", " --jobs 3", "vnpdf: the interpreter failed on page 2: "},
        {"a runaway", "loop", " --jobs 1 --timeout 1",
         "vnpdf: the interpreter failed on page 2: still running after 1 s (--timeout), stopped\n"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one work folder, so each has its own names, such as crash-1.png, and
        // cannot pass on the files of an earlier case.
        const std::string prefix = std::string(c.fault ? c.fault : "ordinary") + "-";
        // A folder where page 2's PNG would go.
        if (!c.fault) {
            ASSERT_EQ(mkdir(work.file(prefix + "2.png").c_str(), 0700), 0);
        }
        PrivateTemporaryFolder outer;
        ScopedEnvironment library("LD_LIBRARY_PATH", c.fault ? faultingInterpreter.c_str() : nullptr);
        ScopedEnvironment fault("VN_FAKE_FAULT", c.fault);
        ScopedEnvironment page("VN_FAKE_FAULT_PAGE", "2");
        std::string output;
        EXPECT_EQ(run("render " + shellQuoted(threePages) + " --pages all -o " + shellQuoted(work.file(prefix + "%d.png")) +
                          c.options,
                      &output),
                  1)
            << output;
        EXPECT_TRUE(fileExists(work.file(prefix + "1.png"))) << output;
        EXPECT_TRUE(fileExists(work.file(prefix + "3.png"))) << output;
        size_t at = output.find(c.says);
        EXPECT_NE(at, std::string::npos) << output;
        const std::string summary = "vnpdf: 1 of 3 pages failed: 2\n";
        // The last occurrence must start exactly one summary length before the end. The summary
        // has 30 characters, so in an output of 130 it must start at 100, with nothing printed
        // after it.
        EXPECT_EQ(output.rfind(summary), output.size() - summary.size()) << "the summary ends the output: " << output;
        // Pages that succeed are not mentioned. The summary's "pages" does not match this text.
        EXPECT_EQ(output.find("page 1"), std::string::npos) << output;
        EXPECT_EQ(outer.files(), 0) << "left " << outer.entries()[0];
    }
}

TEST(PageProcesses, ARunawayPostScriptPageIsStoppedAndItsTemporaryFileRemoved)
{
    TempDir work;
    // "{} loop" is an endless loop in PostScript, so the page can end only by being stopped.
    const std::string page = work.write("runaway.ps", scratchFilePage("{} loop"));
    const std::string png = work.file("runaway.png");
    PrivateTemporaryFolder outer;
    // Started before the render so that it sees the whole run, and declared after outer so that
    // its thread is joined before outer is destroyed, even if the test leaves early.
    FolderWatch watch(outer.path());
    std::string output;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run("render " + shellQuoted(page) + " -o " + shellQuoted(png) + " --timeout 2", &output), 1) << output;
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(output, "vnpdf: the interpreter failed on page 1: still running after 2 s (--timeout), stopped\n");
    // The lower bound shows that the page had its full 2 seconds; the upper one leaves a slow
    // machine time to stop it and clean up.
    EXPECT_GE(took, std::chrono::seconds(2));
    EXPECT_LT(took, std::chrono::seconds(20));
    // A peak of 1 proves that the temporary file existed, so the count of 0 on the next line means
    // it was removed rather than never made.
    EXPECT_EQ(watch.stop(), 1) << "the page's temporary file stood in the tool's folder while it ran";
    EXPECT_EQ(outer.files(), 0) << "left " << outer.entries()[0];
    EXPECT_FALSE(fileExists(png));
}

TEST(PageProcesses, EightJobsGiveTheBytesOfOne)
{
    TempDir work;
    const std::string pdf = work.file("groff-man.pdf");
    // The same manual is tested as PDF and as PostScript, so both kinds of input go through the
    // parallel rendering.
    ASSERT_EQ(convertWithGhostscript("pdfwrite", groffManual, pdf), 0);
    const struct {
        const char* name;
        std::string file;
        const char* options;
    } files[] = {
        {"pdf", pdf, " --dpi 100"},
        {"ps", groffManual, " --dpi 50"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        std::string output;
        // The names carry kind, jobs and page: pdf-8-3.png is page 3 of the PDF rendered with
        // eight jobs. The tool itself fills in the %d.
        for (const char* jobs : {"1", "8"})
            ASSERT_EQ(run("render " + shellQuoted(f.file) + " --pages all --jobs " + jobs + f.options + " -o " +
                              shellQuoted(work.file(std::string(f.name) + "-" + jobs + "-%d.png")),
                          &output),
                      0)
                << output;
        for (int page = 1; page <= 6; ++page) {
            const std::string one = readFile(work.file(std::string(f.name) + "-1-" + std::to_string(page) + ".png"));
            const std::string eight = readFile(work.file(std::string(f.name) + "-8-" + std::to_string(page) + ".png"));
            // Two empty strings would compare equal, so this keeps the comparison below from
            // passing on nothing.
            EXPECT_FALSE(one.empty()) << "page " << page;
            // EXPECT_TRUE rather than EXPECT_EQ, which would print both PNG files' bytes on a
            // mismatch.
            EXPECT_TRUE(one == eight) << "page " << page;
        }
        // The manual has six pages, so a seventh file would mean a page too many.
        EXPECT_FALSE(fileExists(work.file(std::string(f.name) + "-8-7.png")));
    }
}

}  // namespace
}  // namespace vn::test
