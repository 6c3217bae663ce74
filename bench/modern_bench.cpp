// fltInfo on the last page of files with cross-reference streams and object
// streams (Ghostscript's pdfwrite output of N pages, rewritten by qpdf with
// object streams, as this Ghostscript writes classic tables only) against
// qpdf --show-npages and mutool info on the same file in the same run.
//
// Whole processes, in the same run: page N of the N-page file, object
// streams (argument 1) or Ghostscript's classic file (0), described by one
// fltInfo call in a process of its own (describe_page, as the kernel calls
// it), by the vnpdf tool's info command (which also asks fltPdfFacts, a
// second reading), and by qpdf --show-npages, mutool pages FILE N and
// pdfinfo -f N -l N.
#include "support/filter_library.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

vn::test::TempDir& folder()
{
    static vn::test::TempDir tmp;
    return tmp;
}

// Ghostscript's pdfwrite output of N pages, with its classic table.
const std::string& classicFile(int pages)
{
    static std::map<int, std::string> paths;
    std::string& out = paths[pages];
    if (out.empty()) {
        std::string ps = folder().file("pages-" + std::to_string(pages) + ".ps");
        out = folder().file("gs-" + std::to_string(pages) + ".pdf");
        vn::test::TempDir::writeTo(ps, "%!PS\n/Helvetica findfont 12 scalefont setfont\n1 1 " + std::to_string(pages) +
                                           " { 72 72 moveto 20 string cvs show showpage } for\n");
        vn::test::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" +
                             vn::test::shellQuoted(out) + " " + vn::test::shellQuoted(ps));
    }
    return out;
}

// The same rewritten by qpdf with object streams.
const std::string& objectStreamFile(int pages)
{
    static std::map<int, std::string> paths;
    std::string& out = paths[pages];
    if (out.empty()) {
        out = folder().file("objstm-" + std::to_string(pages) + ".pdf");
        vn::test::runCommand("qpdf --object-streams=generate " + vn::test::shellQuoted(classicFile(pages)) + " " +
                             vn::test::shellQuoted(out));
    }
    return out;
}

void perPage(benchmark::State& state)
{
    state.counters["perPage"] = benchmark::Counter(double(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void fltInfoObjStm(benchmark::State& state)
{
    int pages = int(state.range(0));
    const std::string& path = objectStreamFile(pages);
    for (auto _ : state) {
        InfoRequest* request = vnk::createInfoRequest(path.c_str(), pages, 300, 300, 0, vn::test::kernelCaller());
        if (vn::test::filterLibrary().fltInfo(request) != 1 || request->fileInfo->pageCount != pages)
            state.SkipWithError("fltInfo failed");
        vnk::freeInfoRequest(request);
    }
    perPage(state);
}

void peer(benchmark::State& state, const char* command)
{
    std::string line = std::string(command) + " " + vn::test::shellQuoted(objectStreamFile(int(state.range(0)))) +
                       " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(line.c_str()) != 0)
            state.SkipWithError("peer failed");
    perPage(state);
}

void qpdfShowNpagesObjStm(benchmark::State& state) { peer(state, "qpdf --show-npages"); }
void mutoolInfoObjStm(benchmark::State& state) { peer(state, "mutool info"); }

// Runs the program with its arguments, output discarded; its exit status.
int runProgram(const std::vector<std::string>& arguments)
{
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Page N of the N-page file of the kind the second argument names, by the
// command that make builds from the file and the page.
void wholeProcess(benchmark::State& state, std::vector<std::string> (*command)(const std::string&, const std::string&))
{
    int pages = int(state.range(0));
    const std::string& file = state.range(1) ? objectStreamFile(pages) : classicFile(pages);
    std::vector<std::string> arguments = command(file, std::to_string(pages));
    for (auto _ : state)
        if (runProgram(arguments) != 0)
            state.SkipWithError("the process failed");
}

void wholeProcessFilter(benchmark::State& state)
{
    wholeProcess(state, [](const std::string& file, const std::string& page) {
        return std::vector<std::string>{VN_DESCRIBE_PAGE, VN_FILTER_LIBRARY, file, page};
    });
}
void wholeProcessTool(benchmark::State& state)
{
    wholeProcess(state, [](const std::string& file, const std::string& page) {
        return std::vector<std::string>{VN_TOOL, "info", file, "--page", page};
    });
}
void wholeProcessQpdf(benchmark::State& state)
{
    wholeProcess(state, [](const std::string& file, const std::string&) {
        return std::vector<std::string>{"qpdf", "--show-npages", file};
    });
}
void wholeProcessMutool(benchmark::State& state)
{
    wholeProcess(state, [](const std::string& file, const std::string& page) {
        return std::vector<std::string>{"mutool", "pages", file, page};
    });
}
void wholeProcessPdfinfo(benchmark::State& state)
{
    wholeProcess(state, [](const std::string& file, const std::string& page) {
        return std::vector<std::string>{"pdfinfo", "-f", page, "-l", page, file};
    });
}

#define WHOLE_PROCESS(name)                                                                                       \
    BENCHMARK(name)->ArgsProduct({{1000, 10000, 100000}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime()
WHOLE_PROCESS(wholeProcessFilter);
WHOLE_PROCESS(wholeProcessTool);
WHOLE_PROCESS(wholeProcessQpdf);
WHOLE_PROCESS(wholeProcessMutool);
WHOLE_PROCESS(wholeProcessPdfinfo);

BENCHMARK(fltInfoObjStm)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(qpdfShowNpagesObjStm)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// mutool info describes every page's resources: seconds per run from 10,000 pages on.
BENCHMARK(mutoolInfoObjStm)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
