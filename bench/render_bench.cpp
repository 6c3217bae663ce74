// fltLoad of a text page and of an image-heavy page at 300 dpi and 24 bits,
// against Ghostscript rendering the same page in the same process through
// gsapi: to its null device (interpretation without a raster), and to the
// display device with callbacks that do nothing (the raster without the
// filter's delivery).
#include "support/filter_library.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <ghostscript/iapi.h>

#include <cstddef>
#include <ghostscript/gdevdsp.h>

#include <string>
#include <vector>

namespace {

constexpr int kResolution = 300;

vn::test::TempDir& folder()
{
    static vn::test::TempDir tmp;
    return tmp;
}

// An A4 page covered by a 1200 x 1700 RGB image (a smooth pattern, Flate
// coded by pdfwrite), with a line of text.
const std::string& imagePdf()
{
    static std::string path = [] {
        std::string source = folder().write(
            "image.ps",
            "%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
            "/w 1200 def /h 1700 def /row w 3 mul string def\n"
            "30 40 translate 535 760 scale\n"
            "w h 8 [w 0 0 h neg 0 h] { /y y 1 add def 0 1 w 1 sub { /x exch def\n"
            "  row x 3 mul x y add 255 and put row x 3 mul 1 add x 2 mul y sub 255 and put\n"
            "  row x 3 mul 2 add y 3 mul 255 and put } for row } false 3 colorimage\n"
            "/y 0 def\n"
            "0 setgray /Helvetica findfont 0.02 scalefont setfont 0.05 0.95 moveto (Image page) show\n"
            "showpage\n");
        std::string pdf = folder().file("image.pdf");
        vn::test::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o " + vn::test::shellQuoted(pdf) +
                             " " + vn::test::shellQuoted(source));
        return pdf;
    }();
    return path;
}

std::string pageFile(int64_t which)
{
    return which == 0 ? std::string(VN_TEST_DATA_DIR) + "/pdf/ghostscript-two-pages.pdf" : imagePdf();
}

int32_t VN_STDCALL discardRow(FileInfo*, KernelBitmap*, uint8_t*, uint32_t, int32_t, int32_t, uint32_t) { return 1; }

void loadPages(benchmark::State& state, bool storeRows)
{
    const std::string file = pageFile(state.range(0));
    const vnk::FilterLibrary& filter = vn::test::filterLibrary();
    InfoRequest* info = vnk::createInfoRequest(file.c_str(), 1, kResolution, kResolution, 24, vn::test::kernelCaller());
    if (filter.fltInfo(info) != 1) {
        state.SkipWithError("fltInfo failed");
        vnk::freeInfoRequest(info);
        return;
    }
    const FileInfo fileInfo = *info->fileInfo;
    vnk::freeInfoRequest(info);
    vnk::Bitmap* bitmap = vnk::createPageBitmap(&fileInfo);
    for (auto _ : state) {
        LoadRequest* request = vnk::createLoadRequest(file.c_str(), &fileInfo, &bitmap->header, 1, kResolution,
                                                      kResolution, vn::test::kernelCaller());
        request->textAlphaBits = request->graphicsAlphaBits = 4;
        if (!storeRows)
            request->rowCallback = discardRow;
        if (filter.fltLoad(request) != 1)
            state.SkipWithError("fltLoad failed");
        vnk::freeLoadRequest(request);
    }
    state.counters["pixels"] = double(fileInfo.width) * fileInfo.height;
    vnk::freeBitmap(bitmap);
}

void fltLoadPage(benchmark::State& state) { loadPages(state, true); }
// The same with a kernel that takes each row without storing it: the
// filter's own share.
void fltLoadPageRowsDiscarded(benchmark::State& state) { loadPages(state, false); }

int quietInput(void*, char*, int) { return 0; }
int quietOutput(void*, const char*, int length) { return length; }

int noOpen(void*, void*) { return 0; }
int noPresize(void*, void*, int, int, int, unsigned int) { return 0; }
int noSize(void*, void*, int, int, int, unsigned int, unsigned char*) { return 0; }
int noPage(void*, void*, int, int) { return 0; }
int noUpdate(void*, void*, int, int, int, int) { return 0; }

display_callback_v1_s bareDisplay = {sizeof(display_callback_v1_s), 1, 0, noOpen, noOpen, noOpen, noPresize,
                                     noSize, noOpen, noPage, noUpdate, nullptr, nullptr};

// The page's FileInfo at 300 dpi and 24 bits, as fltInfo gives it.
FileInfo describedPage(const std::string& file)
{
    FileInfo fileInfo{};
    InfoRequest* info = vnk::createInfoRequest(file.c_str(), 1, kResolution, kResolution, 24, vn::test::kernelCaller());
    if (vn::test::filterLibrary().fltInfo(info) == 1)
        fileInfo = *info->fileInfo;
    vnk::freeInfoRequest(info);
    return fileInfo;
}

// One gsapi run of the page with the render job's own argument vector, but
// the device given.
bool ghostscriptRun(const std::string& file, const FileInfo& page, bool display)
{
    void* instance = nullptr;
    if (gsapi_new_instance(&instance, nullptr) != 0)
        return false;
    gsapi_set_stdio(instance, quietInput, quietOutput, quietOutput);
    if (display)
        gsapi_set_display_callback(instance, reinterpret_cast<display_callback*>(&bareDisplay));
    auto points = [](int32_t pixels) { return std::to_string(int(pixels * 72.0 / kResolution + 0.5)); };
    std::vector<std::string> arguments = {
        "-dNOPLATFONTS", "-dDisplayFormat=198660", "-dBitsPerPixel=24", "-dTextAlphaBits=4",
        "-dGraphicsAlphaBits=4", "-dDEVICEXRESOLUTION=300", "-dDEVICEYRESOLUTION=300", "-dUseCropBox",
        "-dDEVICEWIDTHPOINTS=" + points(page.width), "-dDEVICEHEIGHTPOINTS=" + points(page.height),
        // Both pages' fonts are embedded or the interpreter's own: no font path.
        "-dFirstPage=1", "-dLastPage=1", "-sPDFPassword=", "-dUseCIEColor", "-dNOPAUSE",
        "-dNOPAUSE", display ? "-sDEVICE=display" : "-sDEVICE=nullpage",
        "--permit-file-read=" + file};
    if (!display)
        arguments.erase(arguments.begin() + 2);  // the null device takes no bit depth
    std::vector<char*> pointers;
    for (std::string& a : arguments)
        pointers.push_back(&a[0]);
    int code = gsapi_init_with_args(instance, int(pointers.size()), pointers.data());
    int exitCode = 0;
    std::string command = "(" + file + ") run\n";
    if (code == 0)
        code = gsapi_run_string(instance, command.c_str(), 0, &exitCode);
    gsapi_exit(instance);
    gsapi_delete_instance(instance);
    return code == 0;
}

void ghostscriptNullDevice(benchmark::State& state)
{
    const std::string file = pageFile(state.range(0));
    const FileInfo page = describedPage(file);
    for (auto _ : state)
        if (!ghostscriptRun(file, page, false))
            state.SkipWithError("gsapi failed");
}

void ghostscriptBareDisplay(benchmark::State& state)
{
    const std::string file = pageFile(state.range(0));
    const FileInfo page = describedPage(file);
    for (auto _ : state)
        if (!ghostscriptRun(file, page, true))
            state.SkipWithError("gsapi failed");
}

// 0: text page, 1: image-heavy page.
BENCHMARK(fltLoadPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(fltLoadPageRowsDiscarded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ghostscriptNullDevice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ghostscriptBareDisplay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
