// The filter library as the kernel sees it: a 32-bit x86 shared object with
// exactly five exports, called through dlopen and dlsym.
#include "support/filter_library.h"
#include "support/temp_dir.h"
#include "vnpdf/filter.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

namespace vn::test {
namespace {

TEST(LibraryExports, IsAnElf32I386SharedObject)
{
#if !defined(__i386__)
    GTEST_SKIP() << "a native build for the thread checker";
#endif
    std::string bytes = readFile(VN_FILTER_LIBRARY);
    ASSERT_GT(bytes.size(), 20u);
    EXPECT_EQ(bytes.substr(0, 4), "\x7f" "ELF");
    EXPECT_EQ(bytes[4], 1) << "ELFCLASS32";
    EXPECT_EQ(bytes[5], 1) << "little-endian";
    EXPECT_EQ(uint8_t(bytes[16]) | uint8_t(bytes[17]) << 8, 3) << "ET_DYN";
    EXPECT_EQ(uint8_t(bytes[18]) | uint8_t(bytes[19]) << 8, 3) << "EM_386";
}

// The five entries the kernel knows, and the PDF facts and the repair of an
// interrupted update that hosts find by name.
TEST(LibraryExports, ExportsExactlyTheKernelEntriesAndTheHostsOwn)
{
    std::string output;
    ASSERT_EQ(runCommand(std::string("nm -D --defined-only ") + shellQuoted(VN_FILTER_LIBRARY), &output), 0);
    std::set<std::string> names;
    std::istringstream lines(output);
    std::string address, type, name;
    while (lines >> address >> type >> name)
        names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"DllMain", "fltDeletePage", "fltInfo", "fltLoad", "fltPdfFacts",
                                            "fltRepairFile", "fltSave"}));
}

TEST(LibraryExports, ResolvedByNameAsTheKernelDoes)
{
    const vnk::FilterLibrary& library = filterLibrary();
    ASSERT_NE(library.dllMain, nullptr);
    ASSERT_NE(library.fltInfo, nullptr);
    ASSERT_NE(library.fltLoad, nullptr);
    ASSERT_NE(library.fltSave, nullptr);
    ASSERT_NE(library.fltDeletePage, nullptr);
    for (uint32_t reason : {kProcessAttach, kThreadAttach, kThreadDetach, kProcessDetach})
        EXPECT_EQ(library.dllMain(nullptr, reason, nullptr), 1) << reason;
    // Process attach and detach above balance, so the library stays usable.
    EXPECT_EQ(library.fltInfo(nullptr), kErrorInvalidRequest);
    EXPECT_EQ(library.fltLoad(nullptr), kErrorInvalidRequest);
    EXPECT_EQ(library.fltSave(nullptr), kErrorInvalidRequest);
    EXPECT_EQ(library.fltDeletePage(nullptr), kErrorInvalidRequest);
}

TEST(LibraryExports, LoadsAndUnloadsRepeatedly)
{
    TempDir tmp;
    std::string path = tmp.write("page.ps", "%!PS-Adobe-3.0\n%%Creator: a test of loading\n%%Pages: 1\n%%EndComments\nshowpage\n");
    for (int round = 0; round < 3; ++round) {
        vnk::FilterLibrary library{};
        ASSERT_EQ(vnk::loadFilterLibrary(VN_FILTER_LIBRARY, &library), 1);
        InfoRequest* request = vnk::createInfoRequest(path.c_str(), 1, 72, 72, 0, kernelCaller());
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(library.fltInfo(request), 1);
        vnk::freeInfoRequest(request);
        vnk::unloadFilterLibrary(&library);
    }
}

}  // namespace
}  // namespace vn::test
