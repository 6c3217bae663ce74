// AES-256 pages rendered with passwords the reader takes in another spelling
// than the one the file was written with: the interpreter is given the
// bytes that opened the file, so the page renders as Ghostscript renders
// the plain file. (Ghostscript itself takes passwords as their bytes, and a
// wrong one ends its process, so it must never see a spelling it refuses.)
#include "support/filter_library.h"
#include "support/render_support.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <string>

namespace vn::test {
namespace {

const std::string kPrecomposed = "caf\xC3\xA9";  // caf U+00E9
const std::string kDecomposed = "cafe\xCC\x81";  // caf e U+0301

TEST(Aes256PasswordRender, TheInterpreterGetsTheSpellingThatOpenedTheFile)
{
    if (!havePeer("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    TempDir work;
    std::string plain = pdfWrite(flatShapesPostScript(), work.path(), "shapes");
    ASSERT_FALSE(plain.empty());
    auto encrypted = [&](const std::string& name, const std::string& key) {
        std::string out = work.file(name);
        std::string output;
        EXPECT_EQ(runCommand("qpdf --encrypt " + shellQuoted(key) + " owner 256 -- " + shellQuoted(plain) + " " +
                                 shellQuoted(out),
                             &output),
                  0)
            << output;
        return out;
    };
    const std::string written = encrypted("precomposed.pdf", kPrecomposed);
    const std::string unprepared = encrypted("decomposed.pdf", kDecomposed);

    PageRequest plainRequest;
    plainRequest.file = plain;
    plainRequest.xResolution = plainRequest.yResolution = 50;
    FilterPage reference = renderThroughFilter(plainRequest);
    ASSERT_EQ(reference.loadResult, kSuccess);

    struct Case {
        const char* what;
        std::string file;
        std::string password;
        int32_t result;  // of fltInfo, and of fltLoad when fltInfo succeeds
    };
    const Case cases[] = {
        {"written precomposed, given decomposed", written, kDecomposed, kSuccess},
        {"written precomposed, given so", written, kPrecomposed, kSuccess},
        {"written decomposed, given so", unprepared, kDecomposed, kSuccess},
        {"written decomposed, given precomposed", unprepared, kPrecomposed, kErrorPasswordWrong},
        {"a wrong password", written, "cafe", kErrorPasswordWrong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageRequest request = plainRequest;
        request.file = c.file;
        request.password = c.password;
        FilterPage page = renderThroughFilter(request);
        EXPECT_EQ(page.infoResult, c.result);
        if (c.result == kSuccess) {
            ASSERT_EQ(page.loadResult, kSuccess);
            EXPECT_EQ(page.info.width, reference.info.width);
            EXPECT_EQ(pictureDifference(page.bitmap, reference.bitmap), "");
        }
    }
}

}  // namespace
}  // namespace vn::test
