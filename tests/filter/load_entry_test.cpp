// fltLoad's own checks before it hands the page to a render job.
#include "support/filter_library.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vn::test {
namespace {

struct LoadCase {
    const char* name;
    bool fileExists;
    uint32_t options;
    int32_t formatCode;
    int32_t result;
};

TEST(LoadEntry, ChecksComeInOrder)
{
    const LoadCase cases[] = {
        // The refused option bit is seen before the file is opened.
        {"refused option", false, 0x20000000, 146, kErrorLoadOptionRefused},
        {"refused option, file there", true, 0x20000000 | 0x1, 222, kErrorLoadOptionRefused},
        {"missing file", false, 0, 146, kErrorCreateFailed},
        // Past the checks, the jobs see a request without a bitmap (PostScript)
        // and a file that is no PDF (the PDF job's page query).
        {"other option bits", true, 0x1FFFFFFF, 222, kErrorInvalidRequest},
        {"pdf job", true, 0, 146, kErrorPdfOpen},
        {"postscript job", true, 0, 222, kErrorInvalidRequest},
        {"eps job", true, 0, 16, kErrorInvalidRequest},
    };
    TempDir tmp;
    std::string present = tmp.write("page.ps", "%!PS-Adobe-3.0\nshowpage\n");
    for (const LoadCase& c : cases) {
        FileInfo fileInfo{};
        fileInfo.formatCode = c.formatCode;
        std::string path = c.fileExists ? present : tmp.file("absent.ps");
        LoadRequest* request = vnk::createLoadRequest(path.c_str(), &fileInfo, nullptr, 1, 72, 72, kernelCaller());
        ASSERT_NE(request, nullptr);
        std::memcpy(request->loadOptions + 1160, &c.options, 4);
        EXPECT_EQ(filterLibrary().fltLoad(request), c.result) << c.name;
        vnk::freeLoadRequest(request);
    }
}

TEST(LoadEntry, NoFileNameIsRefused)
{
    FileInfo fileInfo{};
    LoadRequest* request = vnk::createLoadRequest(nullptr, &fileInfo, nullptr, 1, 72, 72, kernelCaller());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(filterLibrary().fltLoad(request), kErrorNoFileName);
    vnk::freeLoadRequest(request);
}

}  // namespace
}  // namespace vn::test
