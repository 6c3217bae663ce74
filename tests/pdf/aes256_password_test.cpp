// AES-256 files (revisions 5 and 6) written by qpdf and mutool with
// non-ASCII passwords: every spelling that SASLprep makes equal opens them,
// the bytes the writer used open them, other spellings do not. And the
// "Perms" check, on qpdf files whose entries were edited in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "pdf/pdf_document.h"
#include "support/filter_library.h"
#include "support/pdf_fixtures.h"
#include "support/temp_dir.h"
#include "vnpdf/pdf_facts.h"
#include "vnpdf/results.h"

namespace vn::test {
namespace {

// Spellings of the same few passwords, as UTF-8.
const std::string kNoBreakSpace = "a\xC2\xA0" "b";  // a U+00A0 b
const std::string kEmSpace = "a\xE2\x80\x83" "b";   // a U+2003 b
const std::string kSoftHyphen = "ab\xC2\xAD" "c";   // a b U+00AD c
const std::string kPrecomposed = "caf\xC3\xA9";     // caf U+00E9
const std::string kDecomposed = "cafe\xCC\x81";     // caf e U+0301
const std::string kLigature = "\xEF\xAC\x81" "le";  // U+FB01 l e
const std::string kBidiBroken = "\xD8\xA7" "1";     // U+0627 1: refused by the bidi rule
const std::string kControl = "a\x07" "b";           // U+0007: prohibited
const std::string kLatin1 = "caf\xE9";              // not UTF-8

// A password as hex digits, for the failure messages.
std::string shown(const std::string& password)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out = "<";
    for (unsigned char c : password) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out + ">";
}

std::string onePagePdf()
{
    return simplePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>"});
}

// fltInfo's answer for page 1 with the password.
int32_t describeWith(const std::string& path, const std::string& password)
{
    InfoRequest* request = vnk::createInfoRequest(path.c_str(), 1, 72, 72, 0, kernelCaller());
    EXPECT_NE(request, nullptr);
    EXPECT_LT(password.size(), sizeof request->password);
    std::memset(request->password, 0, sizeof request->password);
    std::memcpy(request->password, password.data(), std::min(password.size(), sizeof request->password - 1));
    int32_t result = filterLibrary().fltInfo(request);
    if (result == kSuccess) {
        EXPECT_EQ(request->fileInfo->width, 300);
        EXPECT_EQ(request->fileInfo->height, 400);
    }
    vnk::freeInfoRequest(request);
    return result;
}

class Aes256Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!havePeer("qpdf"))
            GTEST_SKIP() << "qpdf is not installed";
        base_ = dir_.write("base.pdf", onePagePdf());
    }

    // The base file encrypted by qpdf (user password, owner password, then
    // further options after the key length) or "" when qpdf refuses.
    std::string qpdf(const std::string& name, const std::string& user, const std::string& owner,
                     const std::string& options = "", const std::string& generalOptions = "")
    {
        std::string out = dir_.file(name);
        std::string output;
        int status = runCommand("qpdf " + generalOptions + " --encrypt " + shellQuoted(user) + " " +
                                    shellQuoted(owner) + " 256 " + options + " -- " + shellQuoted(base_) + " " +
                                    shellQuoted(out),
                                &output);
        EXPECT_EQ(status, 0) << output;
        return status == 0 ? out : "";
    }

    std::string mutool(const std::string& name, const std::string& user, const std::string& owner)
    {
        std::string out = dir_.file(name);
        std::string output;
        int status = runCommand("mutool clean -E aes-256 -U " + shellQuoted(user) + " -O " + shellQuoted(owner) +
                                    " " + shellQuoted(base_) + " " + shellQuoted(out),
                                &output);
        EXPECT_EQ(status, 0) << output;
        return status == 0 ? out : "";
    }

    TempDir dir_;
    std::string base_;
};

struct SpellingCase {
    const char* what;
    const char* writer;    // "qpdf", "qpdf-R5", "qpdf-bytes" (--password-mode=bytes) or "mutool"
    std::string key;       // the user password the writer was given; the owner password is "owner"
    std::vector<std::string> opening;
    std::vector<std::string> refused;
};

// The writers take the password's bytes as given, without SASLprep: a file
// written with a prepared password opens with every spelling of it, and one
// written with an unprepared password opens with those very bytes.
const SpellingCase kSpellings[] = {
    {"space: written prepared", "qpdf", "a b", {"a b", kNoBreakSpace, kEmSpace, "owner"}, {"ab", "a  b", "owners"}},
    {"space: written with U+00A0", "qpdf", kNoBreakSpace, {kNoBreakSpace}, {"a b", kEmSpace}},
    {"soft hyphen: written prepared", "qpdf", "abc", {"abc", kSoftHyphen}, {"ab-c", "ab c"}},
    {"soft hyphen: written with it", "qpdf", kSoftHyphen, {kSoftHyphen}, {"abc"}},
    {"accent: written precomposed", "qpdf", kPrecomposed, {kPrecomposed, kDecomposed}, {"cafe", kLatin1}},
    {"accent: written decomposed", "qpdf", kDecomposed, {kDecomposed}, {kPrecomposed}},
    {"ligature: written prepared", "qpdf", "file", {"file", kLigature}, {"fle"}},
    {"ligature: written with it", "qpdf", kLigature, {kLigature}, {"file"}},
    {"revision 5, accent written precomposed", "qpdf-R5", kPrecomposed, {kDecomposed, kPrecomposed}, {"cafe"}},
    {"mutool, accent written precomposed", "mutool", kPrecomposed, {kDecomposed, kPrecomposed}, {"cafe"}},
    {"mutool, space written prepared", "mutool", "a b", {kNoBreakSpace, "a b"}, {"ab"}},
    // Passwords SASLprep refuses, and bytes that are no UTF-8, still open
    // with the bytes as given.
    {"bidi rule broken", "qpdf", kBidiBroken, {kBidiBroken}, {"1"}},
    {"control character", "qpdf", kControl, {kControl}, {"ab"}},
    {"not UTF-8", "qpdf-bytes", kLatin1, {kLatin1}, {kPrecomposed}},
    {"empty", "qpdf", "", {""}, {" ", "a"}},
};

TEST_F(Aes256Files, EverySpellingSaslPrepMakesEqualOpensThroughFileInfo)
{
    const bool haveMutool = havePeer("mutool");
    int index = 0;
    for (const SpellingCase& c : kSpellings) {
        SCOPED_TRACE(c.what);
        std::string name = "spelling" + std::to_string(index++) + ".pdf";
        std::string writer = c.writer;
        std::string path;
        if (writer == "mutool") {
            if (!haveMutool)
                continue;
            path = mutool(name, c.key, "owner");
        } else {
            path = qpdf(name, c.key, "owner", writer == "qpdf-R5" ? "--force-R5" : "",
                        writer == "qpdf-bytes" ? "--password-mode=bytes" : "");
        }
        ASSERT_FALSE(path.empty());
        for (const std::string& password : c.opening)
            EXPECT_EQ(describeWith(path, password), kSuccess) << "password " << shown(password);
        for (const std::string& password : c.refused)
            EXPECT_EQ(describeWith(path, password), kErrorPasswordWrong) << "password " << shown(password);
    }
}

// Longer passwords than fltInfo carries, and owner passwords, through the
// document itself.
TEST_F(Aes256Files, OwnerPasswordsAndTheCutAfterPreparing)
{
    std::string owner = qpdf("owner.pdf", "user", kPrecomposed);
    ASSERT_FALSE(owner.empty());
    for (const std::string& spelling : {kPrecomposed, kDecomposed}) {
        OpenedDocument document(owner, nullptr, spelling.c_str());
        EXPECT_TRUE(document->ok) << shown(spelling);
    }
    {
        OpenedDocument document(owner, nullptr, "cafe");
        EXPECT_FALSE(document->ok);
    }

    // 127 bytes, the most a password keeps. 126 letters and a ligature
    // prepare to 128 bytes, cut to these 127. (qpdf hashes every byte of a
    // longer password it is given, so the file is written with exactly 127.)
    const std::string letters(126, 'a');
    std::string longKey = qpdf("long.pdf", letters + "f", "owner");
    ASSERT_FALSE(longKey.empty());
    for (const std::string& spelling : {letters + "f", letters + "fi", letters + "\xEF\xAC\x81", letters + "fx"}) {
        OpenedDocument document(longKey, spelling.c_str());
        EXPECT_TRUE(document->ok) << spelling.size() << " bytes";
    }
    for (const std::string& spelling : {letters + "g", letters}) {
        OpenedDocument document(longKey, spelling.c_str());
        EXPECT_FALSE(document->ok) << spelling.size() << " bytes";
    }
}

// The same length keeps every offset of the file valid.
std::string edited(const std::string& bytes, const std::string& pattern, const std::string& replacement)
{
    std::smatch match;
    EXPECT_TRUE(std::regex_search(bytes, match, std::regex(pattern))) << pattern;
    if (match.empty())
        return bytes;
    std::string text = match.str(0);
    std::string changed = std::regex_replace(text, std::regex(pattern), replacement);
    changed.resize(text.size(), ' ');
    std::string out = bytes;
    out.replace(size_t(match.position(0)), text.size(), changed);
    return out;
}

TEST_F(Aes256Files, PermsThatDisagreeAreReportedAndTheFileStillOpens)
{
    std::string plain = qpdf("perms.pdf", "user", "owner", "", "--qdf");
    std::string clear = qpdf("perms-clear.pdf", "user", "owner", "--cleartext-metadata", "--qdf");
    std::string r5 = qpdf("perms-r5.pdf", "user", "owner", "--force-R5", "--qdf");
    ASSERT_FALSE(plain.empty() || clear.empty() || r5.empty());
    const std::string good = readFile(plain);
    const std::string goodClear = readFile(clear);
    ASSERT_NE(good.find("/P -4 /Perms <"), std::string::npos) << "qpdf wrote another layout";
    ASSERT_NE(goodClear.find("/EncryptMetadata false"), std::string::npos);

    // Flipping any bit of the single block garbles all sixteen bytes.
    auto flipped = [](std::string bytes) {
        size_t at = bytes.find("/Perms <") + 8;
        bytes[at] = bytes[at] == '0' ? '1' : '0';
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        int32_t mismatch;
    };
    const Case cases[] = {
        {"as written", good, 0},
        {"metadata in clear, as written", goodClear, 0},
        {"revision 5, as written", readFile(r5), 0},
        {"a bit of Perms flipped", flipped(good), kPdfPermsUndecrypted},
        {"P changed", edited(good, "/P -4 ", "/P -8 "), kPdfPermsPermissionsDiffer},
        {"P changed on revision 5", edited(readFile(r5), "/P -4 ", "/P -3 "), kPdfPermsPermissionsDiffer},
        {"EncryptMetadata turned true", edited(goodClear, "/EncryptMetadata false", "/EncryptMetadata true"),
         kPdfPermsMetadataDiffers},
        {"EncryptMetadata false added", edited(good, "/Filter /Standard /Length 256", "/EncryptMetadata false"),
         kPdfPermsMetadataDiffers},
        {"EncryptMetadata and P both", edited(edited(goodClear, "/EncryptMetadata false", "/EncryptMetadata true"),
                                              "/P -4 ", "/P -8 "),
         kPdfPermsMetadataDiffers | kPdfPermsPermissionsDiffer},
        {"Perms missing", edited(good, "/Perms <", "/Permx <"), kPdfPermsAbsent},
        {"Perms of 15 bytes", edited(good, "/Perms <([0-9a-f]{30})[0-9a-f]{2}>", "/Perms <$1>"), kPdfPermsAbsent},
        {"Perms a number", edited(good, "/Perms <[0-9a-f]{32}>", "/Perms 16"), kPdfPermsAbsent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir_.write("edited.pdf", c.bytes);
        PdfFactsRequest facts{};
        facts.fileName = path.c_str();
        std::strcpy(facts.password, "user");
        ASSERT_EQ(fltPdfFacts(&facts), kSuccess);
        EXPECT_EQ(facts.permsChecked, 1);
        EXPECT_EQ(facts.permsMismatch, c.mismatch);
        EXPECT_EQ(facts.pageCount, 1);
        EXPECT_EQ(describeWith(path, "user"), kSuccess);
        EXPECT_EQ(describeWith(path, "other"), kErrorPasswordWrong);
    }
}

TEST_F(Aes256Files, PermsAreCheckedOnlyForRevisionsFiveAndSix)
{
    std::string aes128 = dir_.file("aes128.pdf");
    ASSERT_EQ(runCommand("qpdf --encrypt user owner 128 --use-aes=y -- " + shellQuoted(base_) + " " +
                         shellQuoted(aes128)),
              0);
    for (const std::string& path : {aes128, base_}) {
        PdfFactsRequest facts{};
        facts.fileName = path.c_str();
        std::strcpy(facts.password, "user");
        ASSERT_EQ(fltPdfFacts(&facts), kSuccess) << path;
        EXPECT_EQ(facts.permsChecked, 0) << path;
        EXPECT_EQ(facts.permsMismatch, 0) << path;
    }
}

}  // namespace
}  // namespace vn::test
