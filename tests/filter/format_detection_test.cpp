// Sorting files by their first bytes, and refusing the kernel's own EPS files.
#include "filter/format_detection.h"
#include "support/filter_library.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vn::test {
namespace {

// Exercises the recognition of files at three levels: the byte classifier alone, detectFormat() on
// an open file, and fltInfo and fltLoad as a host calls them. It also covers isOwnEpsFile(), the
// test for EPS files that both entries must refuse. padded() lengthens a text to at least 100
// bytes and never shortens it, so that the classifier, which takes no length, has bytes to read
// and files pass the 64-byte minimum.
std::string padded(std::string start, char fill = ' ')
{
    start.resize(std::max<size_t>(start.size(), 100), fill);
    return start;
}

struct DetectCase {
    std::string bytes;
    uint32_t detectFlags;
    int32_t result;
    FileKind kind;
};

TEST(DetectFormat, FirstMatchingRuleDecides)
{
    // A PDF 2.0 header is refused by default but passes as plain PostScript under
    // kDetectAsPostScript, as does the Hello text; adding 1 to the flags brings the refusal back.
    // In refused rows the kind is a filler that is not compared.
    const DetectCase cases[] = {
        {padded("%PDF-1.4\n"), 0, kSuccess, kKindPdf},
        {padded("%PDF-2.0\n"), 0, kErrorFileRefused, kKindPdf},
        {padded("%PDF-2.0\n"), kDetectAsPostScript, kSuccess, kKindPlainPostscript},
        {padded("%!PS-Adobe-3.0 EPSF-3.0\n"), 0, kSuccess, kKindEps},
        {padded("%!PS-Adobe-3.0\n"), 0, kSuccess, kKindPostscript},
        // With the doubled percent sign "EPSF" stands one byte later: PostScript.
        {padded("%%!PS-Adobe-3.0 EPSF-3.0\n"), 0, kSuccess, kKindPostscript},
        {padded(std::string("\xC5\xD0\xD3\xC6", 4) + "anything"), 0, kSuccess, kKindEps},
        {padded("%!\nwhatever"), 0, kSuccess, kKindPlainPostscript},
        {padded("Hello, this is text"), 0, kErrorFileRefused, kKindPdf},
        {padded("Hello, this is text"), kDetectAsPostScript, kSuccess, kKindPlainPostscript},
        {padded("Hello"), kDetectAsPostScript | 1, kErrorFileRefused, kKindPdf},
    };
    for (const DetectCase& c : cases) {
        FileKind kind = kKindPdf;
        EXPECT_EQ(classifyFirstBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.detectFlags, &kind),
                  c.result)
            << c.bytes.substr(0, 24);
        if (c.result == kSuccess) {
            EXPECT_EQ(kind, c.kind) << c.bytes.substr(0, 24);
        }
    }
}

TEST(DetectFormat, FewerThan64BytesIsAReadFailure)
{
    TempDir tmp;
    std::string path = tmp.write("short.pdf", "%PDF-1.4\n" + std::string(54, ' '));  // 63 bytes
    int32_t file = kernelOpen(path.c_str(), 0, 0x100, 0);
    ASSERT_GE(file, 0);
    FileInfo info{};
    FileKind kind;
    // One byte short is reported as a failed read, not as a refused format, although the header
    // itself would match.
    EXPECT_EQ(detectFormat(file, &info, &kind), kErrorReadFailed);
    kernelClose(file, 0);

    InfoRequest* request = vnk::createInfoRequest(path.c_str(), 1, 72, 72, 0, kernelCaller());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(filterLibrary().fltInfo(request), kErrorReadFailed);
    vnk::freeInfoRequest(request);
}

struct OwnEpsCase {
    const char* text;
    bool own;
};

TEST(OwnEpsFile, BothNamesAsTokensMakeTheFileOurOwn)
{
    // The rows fit a count that must be exactly two after the first token: /picstr twice passes
    // without /dopic, while three names fail. In the row with /picstr, /dopic, /picstr, skipping
    // the first leaves two. A carriage return stays part of its token, so /dopic with one attached
    // does not match.
    const OwnEpsCase cases[] = {
        {"%!PS-Adobe-3.0 EPSF-3.0\n/picstr 10 string def\n/dopic { } def\n", true},
        {"%!PS-Adobe-3.0 EPSF-3.0\n/picstr 10 string def\n", false},
        {"%!PS-Adobe-3.0 EPSF-3.0\n/picstr /picstr\n", true},
        {"%!PS-Adobe-3.0 EPSF-3.0\n/picstr /picstr /dopic\n", false},
        // Carriage returns do not separate tokens.
        {"%!PS-Adobe-3.0 EPSF-3.0\r/picstr 1 def\r/dopic\r{ } def\r", false},
        {"%!PS-Adobe-3.0 EPSF-3.0\n/picstr 1 def /dopic\r\n", false},
        // The first token is skipped.
        {"/picstr /dopic\n", false},
        {"/picstr /dopic /picstr\n", true},
        {"", false},
    };
    for (const OwnEpsCase& c : cases)
        EXPECT_EQ(isOwnEpsFile(c.text, uint32_t(std::strlen(c.text))), c.own) << c.text;

    // Only the first 255 bytes count.
    std::string late = "%!PS-Adobe-3.0 EPSF-3.0\n" + std::string(240, ' ') + "/picstr /dopic\n";
    EXPECT_FALSE(isOwnEpsFile(late.c_str(), uint32_t(late.size())));
}

TEST(OwnEpsFile, IsRefusedByInfoAndLoad)
{
    TempDir tmp;
    std::string path = tmp.write("own.eps", padded("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                                                   "/picstr 3 string def\n/dopic { } def\n"));
    InfoRequest* info = vnk::createInfoRequest(path.c_str(), 1, 72, 72, 0, kernelCaller());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(filterLibrary().fltInfo(info), kErrorFileRefused);
    FileInfo fileInfo{};
    // Filled in by hand because fltInfo refuses the file; 16 is the code that file_info_test.cpp
    // expects for EPS.
    fileInfo.formatCode = 16;
    LoadRequest* load = vnk::createLoadRequest(path.c_str(), &fileInfo, nullptr, 1, 72, 72, kernelCaller());
    ASSERT_NE(load, nullptr);
    // The load request has no bitmap, for which load_entry_test.cpp expects kErrorInvalidRequest
    // on EPS, so this result shows that the own-file check comes first.
    EXPECT_EQ(filterLibrary().fltLoad(load), kErrorFileRefused);
    vnk::freeLoadRequest(load);
    vnk::freeInfoRequest(info);
}

}  // namespace
}  // namespace vn::test
