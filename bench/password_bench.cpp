// fltInfo on one-page AES-256 files (revision 6) with their user password:
// an ASCII password, a non-ASCII one given in another spelling (SASLprep
// makes it equal: one hash), one written without SASLprep and given as
// written (the prepared form fails first: two hashes), and a wrong one
// (both forms fail). Beside them qpdf --show-npages on the first file, and
// SASLprep alone.
#include "crypto/saslprep.h"
#include "support/filter_library.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

vn::test::TempDir& folder()
{
    static vn::test::TempDir tmp;
    return tmp;
}

// The one-page file encrypted with the user password key.
std::string lockedFile(const std::string& name, const std::string& key)
{
    std::string path = folder().file(name);
    if (!vn::test::fileExists(path)) {
        std::string plain = folder().write("plain.pdf", vn::test::buildPagesPdf({"[0 0 612 792]"}));
        vn::test::runCommand("qpdf --encrypt " + vn::test::shellQuoted(key) + " owner 256 -- " +
                             vn::test::shellQuoted(plain) + " " + vn::test::shellQuoted(path));
    }
    return path;
}

void describe(benchmark::State& state, const std::string& path, const std::string& password, int32_t expected)
{
    for (auto _ : state) {
        InfoRequest* request = vnk::createInfoRequest(path.c_str(), 1, 72, 72, 0, vn::test::kernelCaller());
        std::strncpy(request->password, password.c_str(), sizeof request->password - 1);
        if (vn::test::filterLibrary().fltInfo(request) != expected)
            state.SkipWithError("fltInfo answered otherwise");
        vnk::freeInfoRequest(request);
    }
}

const std::string kPrecomposed = "caf\xC3\xA9";
const std::string kDecomposed = "cafe\xCC\x81";

void fltInfoAsciiPassword(benchmark::State& state) { describe(state, lockedFile("ascii.pdf", "user"), "user", 1); }
void fltInfoPreparedSpelling(benchmark::State& state)
{
    describe(state, lockedFile("prepared.pdf", kPrecomposed), kDecomposed, 1);
}
void fltInfoBytesAsWritten(benchmark::State& state)
{
    describe(state, lockedFile("unprepared.pdf", kDecomposed), kDecomposed, 1);
}
void fltInfoWrongPassword(benchmark::State& state)
{
    describe(state, lockedFile("prepared.pdf", kPrecomposed), kDecomposed + "x", -722);
}
void qpdfShowNpagesAes256(benchmark::State& state)
{
    std::string command = "qpdf --password=user --show-npages " + vn::test::shellQuoted(lockedFile("ascii.pdf", "user")) +
                          " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("peer failed");
}
void saslPrepAlone(benchmark::State& state)
{
    uint8_t out[127];
    for (auto _ : state)
        benchmark::DoNotOptimize(vn::saslPrep(reinterpret_cast<const uint8_t*>(kDecomposed.data()),
                                              int32_t(kDecomposed.size()), out, int32_t(sizeof out)));
}

BENCHMARK(fltInfoAsciiPassword)->Unit(benchmark::kMillisecond);
BENCHMARK(fltInfoPreparedSpelling)->Unit(benchmark::kMillisecond);
BENCHMARK(fltInfoBytesAsWritten)->Unit(benchmark::kMillisecond);
BENCHMARK(fltInfoWrongPassword)->Unit(benchmark::kMillisecond);
BENCHMARK(qpdfShowNpagesAes256)->Unit(benchmark::kMillisecond);
BENCHMARK(saslPrepAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
