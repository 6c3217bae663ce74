// The vnpdf tool with every allocation of its process failing in turn, its
// own string code and the libraries it loads alike, through the failing
// allocator put in front of it with LD_PRELOAD: each run exits 0 with what
// the run without a failure printed and wrote, or 1 with a message, and a
// failed update leaves the file's pages as they were. Renders fail only the
// calls of the tool, the filter and the kernel (the interpreter's own are
// the render sweep's).
#include "alloc/allocation_sweep.h"
#include "support/filter_library.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vn::test {
namespace {

#ifdef VN_FAILING_ALLOCATOR_LIBRARY

const std::string kTool = std::string(VN_BUILD_DIR) + "/vnpdf";

struct ToolRun {
    int status = 0;  // as waitpid gives it
    std::string out, err;
    uint32_t calls = 0;
    bool failed = false;
    std::string failedCaller;
};

// Runs the tool with the failing allocator armed at failAt (0: none fails).
ToolRun runTool(const std::vector<std::string>& arguments, uint32_t failAt, const char* scope, const TempDir& work)
{
    std::string out = work.file("out.txt"), err = work.file("err.txt"), report = work.file("report.txt");
    std::remove(report.c_str());
    std::vector<std::string> settings = {"LD_PRELOAD=" + std::string(VN_FAILING_ALLOCATOR_LIBRARY),
                                         "VN_FAIL_ALLOCATION=" + std::to_string(failAt),
                                         "VN_FAIL_SCOPE=" + std::string(scope), "VN_FAIL_REPORT=" + report};
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "LD_PRELOAD=", 11) && std::strncmp(*entry, "VN_FAIL_", 8))
            environment.push_back(*entry);
    for (std::string& setting : settings)
        environment.push_back(setting.data());
    environment.push_back(nullptr);
    std::vector<std::string> words = arguments;
    words.insert(words.begin(), kTool);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    ToolRun run;
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int nothing = open("/dev/null", O_RDONLY);
        if (output < 0 || errors < 0 || nothing < 0)
            _exit(125);
        dup2(nothing, 0);
        dup2(output, 1);
        dup2(errors, 2);
        execve(argv[0], argv.data(), environment.data());
        _exit(126);
    }
    waitpid(child, &run.status, 0);
    run.out = readFile(out);
    run.err = readFile(err);
    unsigned failed = 0;
    char caller[128] = {};
    if (std::sscanf(readFile(report).c_str(), "%u %u %127s", &run.calls, &failed, caller) == 3) {
        run.failed = failed != 0;
        run.failedCaller = caller;
    }
    return run;
}

struct ToolScenario {
    std::string name;
    std::vector<std::string> arguments;
    const char* scope = "all";
    std::function<void()> prepare = [] {};
    // What the files hold after a run: compared with the run without a
    // failure after a success, and with the prepared files after a failure
    // unless failedFilesFree.
    std::function<std::string()> files = [] { return std::string(); };
    bool failedFilesFree = false;
    // What of the tool's output two good runs share: all of it, unless the
    // files it names differ from run to run in their size alone.
    std::function<std::string(const std::string&)> shown = [](const std::string& out) { return out; };
};

std::string statusText(int status)
{
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

SweepFigures sweepTool(const ToolScenario& scenario, uint32_t spread, const TempDir& work)
{
    SweepFigures figures;
    figures.scenario = "tool, " + scenario.name;
    scenario.prepare();
    std::string prepared = scenario.files();
    ToolRun baseline = runTool(scenario.arguments, 0, scenario.scope, work);
    figures.calls = baseline.calls;
    std::string baselineFiles = scenario.files();
    if (!WIFEXITED(baseline.status) || WEXITSTATUS(baseline.status) != 0) {
        figures.baselineProblem = statusText(baseline.status) + ": " + baseline.err;
        return figures;
    }
    for (uint32_t n : sweepPoints(baseline.calls, spread)) {
        scenario.prepare();
        ToolRun run = runTool(scenario.arguments, n, scenario.scope, work);
        ++figures.runs;
        figures.notReached += run.failed ? 0 : 1;
        auto fault = [&](const std::string& what, const std::string& detail) {
            figures.faults.push_back({n, what, run.failedCaller.empty() ? "?" : run.failedCaller, detail.substr(0, 300)});
        };
        std::string files = scenario.files();
        if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) {
            if (scenario.shown(run.out) != scenario.shown(baseline.out))
                fault("wrong success", "printed \"" + run.out + "\"");
            else if (files != baselineFiles)
                fault("wrong success", "files \"" + files + "\" where \"" + baselineFiles + "\"");
            else
                ++figures.successes;
        } else if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) {
            size_t lastLine = run.err.rfind('\n', run.err.size() > 1 ? run.err.size() - 2 : 0);
            lastLine = lastLine == std::string::npos ? 0 : lastLine + 1;
            if (run.err.compare(lastLine, 7, "vnpdf: ") != 0 || run.err.find("terminate") != std::string::npos)
                fault("unclear failure", "said \"" + run.err + "\"");
            else if (!scenario.failedFilesFree && files != prepared)
                fault("files changed", "files \"" + files + "\" where \"" + prepared + "\"");
            else
                ++figures.cleanErrors;
        } else {
            fault("crash (" + statusText(run.status) + ")", run.err);
        }
    }
    return figures;
}

void expectToolSweep(const ToolScenario& scenario, uint32_t spread, const TempDir& work)
{
    SweepFigures figures = sweepTool(scenario, spread, work);
    std::string text = describeFigures(figures);
    // The whole list in a full sweep, where it is what the run is for.
    std::printf("%s", fullSweep() ? text.c_str() : text.substr(0, text.find('\n') + 1).c_str());
    EXPECT_TRUE(figures.baselineProblem.empty()) << text;
    EXPECT_GT(figures.calls, 0u) << text;
    EXPECT_TRUE(figures.faults.empty()) << text;
}

// Every page of the file as this filter's reader lists them, unarmed.
std::string pagesOf(const std::string& path)
{
    std::string text;
    for (int32_t page = 1;; ++page) {
        InfoRequest* request = vnk::createInfoRequest(path.c_str(), page, 72, 72, 0, kernelCaller());
        if (!request)
            return "no request";
        int32_t result = filterLibrary().fltInfo(request);
        const FileInfo info = *request->fileInfo;
        vnk::freeInfoRequest(request);
        if (result != 1)
            return text + "fltInfo " + std::to_string(result);
        text += std::to_string(info.width) + " x " + std::to_string(info.height) + "; ";
        if (page >= info.pageCount)
            return text;
    }
}

// A small picture for the saves: a PNG the kernel writes.
std::string samplePicture(const TempDir& work)
{
    std::string path = work.file("picture.png");
    vnk::Bitmap* bitmap = vnk::createBitmap(23, 17, 24, vnk::kRowOrderTopDown, 72, 72);
    for (int32_t y = 0; bitmap && y < 17; ++y)
        for (int32_t x = 0; x < 23; ++x)
            vnk::setPixelValue(bitmap, x, y, uint32_t(x * 11) << 16 | uint32_t(y * 13) << 8 | uint32_t(x + y));
    bool written = bitmap && vnk::writePngFile(path.c_str(), bitmap) == 1;
    vnk::freeBitmap(bitmap);
    return written ? path : "";
}

TEST(AllocationFailure, ToolSaysOutOfMemoryOrAnswersInFull)
{
    TempDir work;
    std::string picture = samplePicture(work);
    ASSERT_FALSE(picture.empty());
    std::string password = work.write("password.txt", "user\n");
    std::string saved = work.file("saved.pdf");
    std::string rendered = work.file("page.png");
    std::string twoPages = work.file("two-pages.pdf");
    std::string updated = work.file("updated.pdf");
    ASSERT_EQ(runCommand(shellQuoted(kTool) + " save " + shellQuoted(picture) + " " + shellQuoted(twoPages) +
                         " && " + shellQuoted(kTool) + " save " + shellQuoted(picture) + " " + shellQuoted(twoPages) +
                         " --bpp 8 --append"),
              0);
    const std::string original = readFile(twoPages);
    auto freshUpdate = [&] { TempDir::writeTo(updated, original); };
    auto noSave = [&] { std::remove(saved.c_str()); };

    std::vector<ToolScenario> scenarios;
    scenarios.push_back({"info, object streams", {"info", testDataFile("pdf/qpdf-object-streams.pdf"), "--page", "3"}});
    scenarios.push_back({"info, encrypted, as JSON",
                         {"info", testDataFile("pdf/qpdf-rc4-128.pdf"), "--page", "2", "--json", "--password-file",
                          password}});
    scenarios.push_back({"info, EPS", {"info", testDataFile("file_info/dos-eps-drawing.eps")}});
    ToolScenario save = {"save, JPEG", {"save", picture, saved, "--coding", "jpeg420", "--quality", "40"}};
    save.prepare = noSave;
    save.files = [&] { return fileDigest(saved); };
    save.failedFilesFree = true;
    scenarios.push_back(save);
    save.name = "save, G4 through the kernel";
    save.arguments = {"save", picture, saved, "--coding", "g4", "--kernel-coders"};
    scenarios.push_back(save);
    // Every new encrypted file has an identifier of its own, so its bytes and
    // size differ from run to run: what is compared is the file qpdf
    // decrypts with a fixed identifier, and the output without the size.
    save.name = "save, encrypted";
    save.arguments = {"save", picture, saved, "--user-password-file", password, "--strong"};
    save.files = [&] {
        if (!fileExists(saved))
            return std::string("absent");
        std::string plain = work.file("decrypted.pdf");
        std::remove(plain.c_str());
        runCommand("qpdf --password=user --decrypt --qdf --static-id " + shellQuoted(saved) + " " +
                   shellQuoted(plain));
        if (!fileExists(plain))
            return std::string("unreadable");
        std::string text = std::regex_replace(readFile(plain), std::regex("/ID \\[[^\\]]*\\]"), "/ID []");
        return std::to_string(text.size()) + " bytes " + std::to_string(std::hash<std::string>()(text));
    };
    save.shown = [](const std::string& out) { return std::regex_replace(out, std::regex("[0-9]+ bytes"), "N bytes"); };
    scenarios.push_back(save);
    ToolScenario update = {"append", {"save", picture, updated, "--append"}};
    update.prepare = freshUpdate;
    update.files = [&] { return pagesOf(updated); };
    scenarios.push_back(update);
    update.name = "delete";
    update.arguments = {"delete", updated, "--page", "1"};
    scenarios.push_back(update);
    ToolScenario render = {"render, PDF", {"render", testDataFile("pdf/ghostscript-two-pages.pdf"), "-o", rendered,
                                           "--page", "2", "--dpi", "30"}};
    render.scope = "project";
    render.prepare = [&] { std::remove(rendered.c_str()); };
    render.files = [&] { return fileDigest(rendered); };
    render.failedFilesFree = true;
    scenarios.push_back(render);

    for (const ToolScenario& scenario : scenarios)
        expectToolSweep(scenario, 60, work);
}

#else

TEST(AllocationFailure, ToolSaysOutOfMemoryOrAnswersInFull)
{
    GTEST_SKIP() << "the failing allocator cannot go in front of a sanitizer build's tool";
}

#endif

}  // namespace
}  // namespace vn::test
