// What a user meets comparing `vnpdf render` with gs and mutool draw, whole
// processes each: one page of a 300-page PostScript manual (the first, the
// middle and the last) against gs drawing only that page
// (-dFirstPage/-dLastPage); every page of PostScript and PDF files of 10,
// 100 and 300 pages (each case's pages counter gives the time per page);
// and one PDF text page at 300 dpi. The manual is set by groff, the PDFs
// are what Ghostscript's pdfwrite makes of it.
#include "bench_support.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using vn::test::runCommand;
using vn::test::shellQuoted;

constexpr int kPageCounts[] = {10, 100, 300};
constexpr const char* kAlpha = " -dTextAlphaBits=4 -dGraphicsAlphaBits=4";  // what vnpdf render asks for
constexpr const char* kGs = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m";

vn::test::TempDir& folder()
{
    static vn::test::TempDir tmp;
    return tmp;
}

std::string tool() { return std::string(VN_BUILD_DIR) + "/vnpdf"; }

// A manual page of well over 300 pages, as groff sets it: paragraphs with
// bold, italic and coloured words, and a box now and then.
std::string groffManual()
{
    std::string source = ".TH MANUAL 7 2024 vnpdf \"A Long Manual\"\n";
    const char* words[] = {"lorem", "ipsum", "\\fBdolor\\fR", "sit", "amet", "\\m[red]consectetur\\m[]",
                           "adipiscing", "\\fIelit\\fR", "sed", "do", "eiusmod", "tempor"};
    for (int section = 1; section <= 720; ++section) {
        source += ".SH \"SECTION " + std::to_string(section) + "\"\n";
        for (int paragraph = 0; paragraph < 4; ++paragraph) {
            source += ".PP\n";
            for (int w = 0; w < 40 + (section * 13 + paragraph * 7) % 80; ++w)
                source += std::string(words[(w * 5 + section + paragraph) % 12]) + (w % 12 == 11 ? "\n" : " ");
            source += "\n";
        }
        if (section % 7 == 0)
            source += ".PP\n\\M[blue]\\D'P 1i 0 0 0.5i -1i 0'\\M[]\n";
    }
    std::string man = folder().write("manual.man", source);
    std::string ps = folder().file("manual.ps");
    if (runCommand("groff -man -Tps " + shellQuoted(man) + " > " + shellQuoted(ps)) != 0)
        return std::string();
    return ps;
}

// The manual's first `pages` pages as a PostScript file of its own: its
// header, prolog and setup, those pages' sections and its trailer.
std::string postScriptOf(int pages)
{
    static const std::string manual = [] {
        std::string path = groffManual();
        return path.empty() ? std::string() : vn::test::readFile(path);
    }();
    if (manual.empty())
        return std::string();
    // From the line end before the first page to the one before page pages + 1.
    const size_t first = manual.find("\n%%Page:");
    size_t after = first;
    for (int n = 0; n < pages && after != std::string::npos; ++n)
        after = manual.find("\n%%Page:", after + 1);
    const size_t trailer = manual.find("\n%%Trailer", first);
    if (after == std::string::npos)
        after = trailer;
    const size_t count = manual.find("%%Pages: ");
    if (first == std::string::npos || after == std::string::npos || count == std::string::npos)
        return std::string();
    std::string header = manual.substr(0, first + 1);
    size_t countEnd = header.find('\n', count);
    header.replace(count, countEnd - count, "%%Pages: " + std::to_string(pages));
    std::string body = manual.substr(first + 1, after + 1 - (first + 1));
    return folder().write("manual-" + std::to_string(pages) + ".ps", header + body + manual.substr(trailer + 1));
}

std::string pdfOf(int pages)
{
    std::string ps = postScriptOf(pages);
    std::string pdf = folder().file("manual-" + std::to_string(pages) + ".pdf");
    if (ps.empty() || runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o " + shellQuoted(pdf) + " " +
                                 shellQuoted(ps)) != 0)
        return std::string();
    return pdf;
}

void runEach(benchmark::State& state, const std::string& file, const std::string& command, int pages)
{
    if (file.empty()) {
        state.SkipWithError("the file could not be made (groff and gs are needed)");
        return;
    }
    for (auto _ : state)
        if (runCommand(command) != 0)
            state.SkipWithError(command.c_str());
    state.counters["pages"] = pages;
}

// Pages go into the run's temporary folder, which goes with the run.
std::string output(const char* name) { return shellQuoted(folder().file(name)); }

int manualPage(int64_t which) { return which == 0 ? 1 : which == 1 ? 150 : 300; }

// One page of the 300-page manual at 72 dpi: 0 the first, 1 the middle, 2 the last.
void vnpdfPostScriptPage(benchmark::State& state)
{
    const std::string ps = postScriptOf(300);
    const int page = manualPage(state.range(0));
    runEach(state, ps,
            tool() + " render " + shellQuoted(ps) + " -o " + output("ps-page.png") + " --page " + std::to_string(page),
            1);
}

void gsPostScriptPage(benchmark::State& state)
{
    const std::string ps = postScriptOf(300);
    const std::string page = std::to_string(manualPage(state.range(0)));
    runEach(state, ps,
            std::string(kGs) + " -r72" + kAlpha + " -dFirstPage=" + page + " -dLastPage=" + page + " -o " +
                output("gs-ps-page.png") + " " + shellQuoted(ps),
            1);
}

// Every page of the first 10, 100 or 300 pages, at 72 dpi.
void vnpdfAllPostScriptPages(benchmark::State& state)
{
    const int pages = int(state.range(0));
    const std::string ps = postScriptOf(pages);
    runEach(state, ps, tool() + " render " + shellQuoted(ps) + " -o " + output("ps-%d.png") + " --pages all", pages);
}

void gsAllPostScriptPages(benchmark::State& state)
{
    const int pages = int(state.range(0));
    const std::string ps = postScriptOf(pages);
    runEach(state, ps, std::string(kGs) + " -r72" + kAlpha + " -o " + output("gs-ps-%d.png") + " " + shellQuoted(ps),
            pages);
}

// Every page of the same pages as PDF, at 150 dpi.
void vnpdfAllPdfPages(benchmark::State& state)
{
    const int pages = int(state.range(0));
    const std::string pdf = pdfOf(pages);
    runEach(state, pdf,
            tool() + " render " + shellQuoted(pdf) + " -o " + output("pdf-%d.png") + " --pages all --dpi 150", pages);
}

void gsAllPdfPages(benchmark::State& state)
{
    const int pages = int(state.range(0));
    const std::string pdf = pdfOf(pages);
    runEach(state, pdf,
            std::string(kGs) + " -r150" + kAlpha + " -o " + output("gs-pdf-%d.png") + " " + shellQuoted(pdf), pages);
}

void mutoolAllPdfPages(benchmark::State& state)
{
    const int pages = int(state.range(0));
    const std::string pdf = pdfOf(pages);
    runEach(state, pdf, "mutool draw -q -r 150 -o " + output("mutool-pdf-%d.png") + " " + shellQuoted(pdf), pages);
}

// A PDF text page at 300 dpi, 24 bits: the render test's pdfwrite page.
const std::string kTextPage = std::string(VN_TEST_DATA_DIR) + "/pdf/ghostscript-two-pages.pdf";

void vnpdfPdfTextPage(benchmark::State& state)
{
    runEach(state, kTextPage,
            tool() + " render " + shellQuoted(kTextPage) + " -o " + output("text.png") + " --dpi 300", 1);
}

void gsPdfTextPage(benchmark::State& state)
{
    runEach(state, kTextPage,
            std::string(kGs) + " -r300" + kAlpha + " -dFirstPage=1 -dLastPage=1 -o " + output("gs-text.png") + " " +
                shellQuoted(kTextPage),
            1);
}

void mutoolPdfTextPage(benchmark::State& state)
{
    runEach(state, kTextPage, "mutool draw -q -r 300 -o " + output("mutool-text.png") + " " + shellQuoted(kTextPage) +
                                  " 1",
            1);
}

BENCHMARK(vnpdfPostScriptPage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gsPostScriptPage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
// Runs of up to a minute each: one run a repetition, three repetitions.
void manyPages(benchmark::internal::Benchmark* b)
{
    for (int pages : kPageCounts)
        b->Arg(pages);
    b->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(vnpdfAllPostScriptPages)->Apply(manyPages);
BENCHMARK(gsAllPostScriptPages)->Apply(manyPages);
BENCHMARK(vnpdfAllPdfPages)->Apply(manyPages);
BENCHMARK(gsAllPdfPages)->Apply(manyPages);
BENCHMARK(mutoolAllPdfPages)->Apply(manyPages);
BENCHMARK(vnpdfPdfTextPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gsPdfTextPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(mutoolPdfTextPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
