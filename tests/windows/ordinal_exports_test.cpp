// The filter DLL as the toolkit's kernel uses it: loaded by LoadLibraryA and
// its entries found by ordinal. Each ordinal names the same code as the
// undecorated name, the decorated names stay inside, and a description made
// through the ordinal's entry equals the one made through the name's.
#include "support/filter_library.h"
#include "vnpdf/filter.h"
#include "vnpdf/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace {

struct Entry {
    WORD ordinal;
    const char* name;
};

const Entry kEntries[] = {
    {1, "DllMain"}, {100, "fltInfo"}, {101, "fltLoad"}, {102, "fltSave"},
    {103, "fltDeletePage"}, {104, "fltPdfFacts"}, {105, "fltRepairFile"},
};

const std::string kData = VN_TEST_DATA_DIR;

// The filter DLL, loaded once for the program as a kernel keeps it.
HMODULE filterModule()
{
    static HMODULE module = LoadLibraryA("vnpdf.dll");
    return module;
}

// pageCount, width and height of page 1 at 100 dpi, through the entry.
std::vector<int32_t> describe(InfoFunction info, const std::string& path)
{
    InfoRequest* request = vnk::createInfoRequest(path.c_str(), 1, 100, 100, 0, vn::test::kernelCaller());
    if (!request)
        return {};
    int32_t result = info(request);
    std::vector<int32_t> answer{result, request->fileInfo->formatCode, request->fileInfo->width,
                                request->fileInfo->height, request->fileInfo->bitsPerPixel,
                                request->fileInfo->pageCount};
    vnk::freeInfoRequest(request);
    return answer;
}

TEST(OrdinalExports, EachOrdinalIsTheNamedEntry)
{
    HMODULE filter = filterModule();
    ASSERT_NE(filter, nullptr);
    for (const Entry& entry : kEntries) {
        FARPROC byOrdinal = GetProcAddress(filter, MAKEINTRESOURCEA(entry.ordinal));
        FARPROC byName = GetProcAddress(filter, entry.name);
        EXPECT_NE(byOrdinal, nullptr) << entry.name;
        EXPECT_EQ(byOrdinal, byName) << entry.name;
        std::string decorated = std::string(entry.name) + (entry.ordinal == 1 ? "@12" : "@4");
        EXPECT_EQ(GetProcAddress(filter, decorated.c_str()), nullptr) << decorated;
        EXPECT_EQ(GetProcAddress(filter, ("_" + decorated).c_str()), nullptr) << decorated;
    }
}

TEST(OrdinalExports, DescriptionsByOrdinalEqualThoseByName)
{
    HMODULE filter = filterModule();
    ASSERT_NE(filter, nullptr);
    auto byOrdinal = reinterpret_cast<InfoFunction>(reinterpret_cast<void*>(GetProcAddress(filter, MAKEINTRESOURCEA(100))));
    auto byName = reinterpret_cast<InfoFunction>(reinterpret_cast<void*>(GetProcAddress(filter, "fltInfo")));
    ASSERT_NE(byOrdinal, nullptr);
    for (const char* file : {"/pdf/ghostscript-two-pages.pdf", "/pdf/qpdf-aes128-object-streams.pdf",
                             "/pdf/damaged-startxref.pdf", "/dsc/../../../samples/sample.ps"}) {
        std::vector<int32_t> a = describe(byOrdinal, kData + file);
        std::vector<int32_t> b = describe(byName, kData + file);
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a, b) << file;
    }
    auto dllMain = reinterpret_cast<DllMainFunction>(reinterpret_cast<void*>(GetProcAddress(filter, MAKEINTRESOURCEA(1))));
    ASSERT_NE(dllMain, nullptr);
    EXPECT_EQ(dllMain(filter, kThreadAttach, nullptr), 1);
}

// A Windows path with a drive letter, backslashes, spaces and parentheses
// is described as its POSIX name is.
TEST(OrdinalExports, DriveLettersBackslashesSpacesAndParentheses)
{
    HMODULE filter = filterModule();
    ASSERT_NE(filter, nullptr);
    auto info = reinterpret_cast<InfoFunction>(reinterpret_cast<void*>(GetProcAddress(filter, MAKEINTRESOURCEA(100))));
    char folder[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
    std::string odd = std::string(folder) + "a folder (1)";
    CreateDirectoryA(odd.c_str(), nullptr);
    std::string copy = odd + "\\two pages (copy).pdf";
    std::string source = "Z:" + kData + "/pdf/ghostscript-two-pages.pdf";
    for (char& c : source)
        if (c == '/')
            c = '\\';
    ASSERT_TRUE(CopyFileA(source.c_str(), copy.c_str(), FALSE));
    EXPECT_EQ(describe(info, copy), describe(info, kData + "/pdf/ghostscript-two-pages.pdf"));
    DeleteFileA(copy.c_str());
    RemoveDirectoryA(odd.c_str());
}

}  // namespace
