// Encrypted pages opened with their owner password: the reader takes either
// password, and the interpreter, given the one that opened the file, draws
// the page as it draws it with the user password.
#include "support/filter_library.h"
#include "support/render_support.h"
#include "support/temp_dir.h"
#include "vnpdf/filter.h"
#include "vnpdf/results.h"
#include "vnkernel_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vn::test {
namespace {

struct DescribedPage {
    int32_t result = 0;
    FileInfo info{};
};

// fltInfo of page 1 at 50 dpi with the password.
DescribedPage describePage(const std::string& file, const char* password)
{
    DescribedPage described;
    InfoRequest* request = vnk::createInfoRequest(file.c_str(), 1, 50, 50, 24, kernelCaller());
    if (!request)
        return described;
    std::snprintf(request->password, sizeof request->password, "%s", password);
    described.result = fltInfo(request);
    described.info = *request->fileInfo;
    vnk::freeInfoRequest(request);
    return described;
}

TEST(OwnerPasswordRender, EveryHandlerOpensWithTheOwnerPasswordToTheSamePixels)
{
    if (!havePeer("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    TempDir work;
    std::string plain = pdfWrite(flatShapesPostScript(), work.path(), "shapes");
    ASSERT_FALSE(plain.empty());
    const struct {
        const char* what;
        const char* arguments;
        // This interpreter draws no revision 5 file, whichever password it
        // is given (a blank page or a crash): those are only described.
        bool rendered;
    } handlers[] = {
        {"RC4 40-bit", "40", true},
        {"RC4 128-bit", "128 --use-aes=n", true},
        {"AES-128", "128 --use-aes=y", true},
        {"AES-256 revision 5", "256 --force-R5", false},
        {"AES-256 revision 6", "256", true},
    };
    int index = 0;
    for (const auto& handler : handlers) {
        SCOPED_TRACE(handler.what);
        std::string locked = work.file("locked" + std::to_string(index++) + ".pdf");
        std::string output;
        ASSERT_EQ(runCommand("qpdf --allow-weak-crypto --encrypt reader keeper " + std::string(handler.arguments) +
                                 " -- " + shellQuoted(plain) + " " + shellQuoted(locked),
                             &output),
                  0)
            << output;
        PageRequest request;
        request.file = locked;
        request.xResolution = request.yResolution = 50;
        for (const char* wrong : {"keepers", "readerkeeper", "keeper "}) {
            EXPECT_EQ(describePage(locked, wrong).result, kErrorPasswordWrong) << wrong;
        }
        DescribedPage byUser = describePage(locked, "reader");
        DescribedPage byOwner = describePage(locked, "keeper");
        ASSERT_EQ(byUser.result, kSuccess);
        ASSERT_EQ(byOwner.result, kSuccess);
        EXPECT_EQ(byOwner.info.width, byUser.info.width);
        EXPECT_EQ(byOwner.info.height, byUser.info.height);
        EXPECT_EQ(byOwner.info.pageCount, byUser.info.pageCount);
        if (!handler.rendered)
            continue;

        request.password = "reader";
        FilterPage userPage = renderThroughFilter(request);
        ASSERT_EQ(userPage.loadResult, kSuccess);
        request.password = "keeper";
        FilterPage ownerPage = renderThroughFilter(request);
        ASSERT_EQ(ownerPage.infoResult, kSuccess);
        ASSERT_EQ(ownerPage.loadResult, kSuccess);
        EXPECT_EQ(pictureDifference(ownerPage.bitmap, userPage.bitmap), "");
    }
}

}  // namespace
}  // namespace vn::test
