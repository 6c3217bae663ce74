/*
 * Encrypted PDFs are made with qpdf while the tests run and opened with this reader, and the
 * outcome is compared with tables of passwords, open modes and required revisions. The fixture
 * first writes two plain files; a test then encrypts one of them, and may ask qpdf what it really
 * produced before it judges the reader. Later tests damage the encryption dictionary or rewrite
 * its permission word in the finished bytes. The last two tests need no qpdf: one checks password
 * padding directly, the other opens a plain file with passwords.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "pdf/page_query.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_string.h"
#include "pdf/password_check.h"
#include "support/pdf_fixtures.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

namespace vn {
namespace {

using test::OpenedDocument;

// One page of 200 x 100 points, rotated by 90; with an 8-byte file
// identifier, which the encryption keeps as the first one, or without one,
// so that qpdf makes a 16-byte identifier.
std::string basePdf(bool shortId)
{
    // The unequal sides and the rotation come back in the page query test, which expects width
    // 200, height 100 and rotation 90, so swapped sides would show there.
    return test::simplePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 90 >>"},
                           shortId ? "/ID [<0102030405060708> <0102030405060708>]" : "");
}

// GoogleTest makes a new fixture object for each test, so each test has its own folder and base
// files, and file names may repeat between tests.
class EncryptedFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip returns from SetUp at once and keeps the test body from running, so the bodies
        // can rely on qpdf and on both base files.
        if (!test::havePeer("qpdf"))
            GTEST_SKIP() << "qpdf is not installed";
        shortIdBase_ = dir_.write("short-id.pdf", basePdf(true));
        noIdBase_ = dir_.write("no-id.pdf", basePdf(false));
    }

    // qpdf --encrypt with the given arguments, or "" when qpdf refuses.
    std::string encrypt(const std::string& name, const std::string& arguments, bool shortId = false)
    {
        std::string out = dir_.file(name);
        // A shell splits this line, so '' in the arguments becomes an empty password, and the
        // unquoted paths must hold no spaces. With object streams disabled qpdf writes a plain
        // xref table, which the first test looks for.
        std::string command = "qpdf --object-streams=disable --allow-weak-crypto --encrypt " + arguments + " -- " +
                              (shortId ? shortIdBase_ : noIdBase_) + " " + out;
        // Any nonzero result counts as a refusal, even if a file was written. Callers assert that
        // the path is not empty, or qpdf's refusal would look like a failure of the reader.
        if (test::runCommand(command) != 0)
            return "";
        return out;
    }

    // R and P as qpdf reports them.
    static std::pair<int, long> shownEncryption(const std::string& path, const std::string& password)
    {
        std::string text;
        // The error stream joins the output, so the patterns below search both, and the first
        // match of each is taken.
        test::runCommand("qpdf --show-encryption --password='" + password + "' " + path + " 2>&1", &text);
        std::smatch r, p;
        // Both values must be found. The -1 marks the failure, as no table row has that revision;
        // the 0 beside it could not, because some rows expect a permission mask of 0.
        if (!std::regex_search(text, r, std::regex("R = (-?[0-9]+)")) ||
            !std::regex_search(text, p, std::regex("P = (-?[0-9]+)")))
            return {-1, 0};
        return {std::stoi(r[1]), std::stol(p[1])};
    }

    test::TempDir dir_;
    std::string shortIdBase_;
    std::string noIdBase_;
};

// One attempt to open a file. A null password means that none is given, which is not the same as
// an empty one. Mode -1 puts no condition on the permissions, and required revision 0 puts none on
// the revision. Any other required revision in the rows has to equal the file's: a revision 2 file
// opens with 2 and is refused with 3.
struct OpenCase {
    const char* owner;
    const char* user;
    int openMode;
    int requiredRevision;
    bool opens;
};

// One way to encrypt, with the attempts to make on the result. The arguments are shell text for
// encrypt, where the user password stands before the owner password.
struct EncryptedCase {
    const char* what;
    const char* arguments;
    bool shortId;
    int revision;          // as qpdf reports it
    long permissionMask;   // P & (8 | 0x400) as qpdf reports it
    std::vector<OpenCase> opens;
};

// In mode 1 the user password alone is enough only if the permissions allow it. For revision 2 bit
// 8 decides, so the mask 0x400 is refused; for revision 3 either bit will do, so 0x400 and 0x8
// both open and 0 does not. The owner password lifts this limit. It has to be given as the
// owner's, though: in the user's place it opens nothing here. A wrong owner password does no harm
// beside a right user password, but it lifts no limit either.
const EncryptedCase kEncryptedCases[] = {
    {"40-bit",
     "user owner 40",
     false,
     2,
     0x408,
     {
         {nullptr, nullptr, -1, 0, false},
         {nullptr, "user", -1, 0, true},
         {nullptr, "owner", -1, 0, false},  // the owner password given as the user's
         {"owner", nullptr, -1, 0, true},
         {nullptr, "wrong", -1, 0, false},
         {"wrong", "user", -1, 0, true},
         {nullptr, "user", 1, 0, true},
         {nullptr, "user", -1, 2, true},
         {"owner", "user", -1, 3, false},
     }},
    {"40-bit, no modifying",
     "user owner 40 --modify=n",
     true,
     2,
     0x400,
     {
         {nullptr, "user", -1, 0, true},
         {nullptr, "user", 1, 0, false},
         {"owner", nullptr, 1, 0, true},
         {"wrong", "user", 1, 2, false},
     }},
    {"128-bit RC4",
     "user owner 128 --use-aes=n",
     false,
     3,
     0x408,
     {
         {nullptr, nullptr, -1, 0, false},
         {nullptr, "user", -1, 0, true},
         {nullptr, "owner", -1, 0, false},
         {"owner", nullptr, -1, 0, true},
         {nullptr, "user", 1, 0, true},
         {nullptr, "user", -1, 3, true},
         {"owner", "user", -1, 2, false},
         {"owner", "user", 1, 2, false},
     }},
    {"128-bit RC4 with an 8-byte identifier",
     "user owner 128 --use-aes=n",
     true,
     3,
     0x408,
     {
         {nullptr, "user", -1, 0, true},
         {"owner", nullptr, -1, 0, true},
         {nullptr, "wrong", -1, 0, false},
     }},
    {"128-bit RC4, no modifying at all",
     "user owner 128 --use-aes=n --modify=none",
     true,
     3,
     0,
     {
         {nullptr, "user", -1, 0, true},
         {nullptr, "user", 1, 0, false},
         {"owner", nullptr, 1, 0, true},
         {"owner", "user", 1, 3, true},
     }},
    {"128-bit RC4, assembling only",
     "user owner 128 --use-aes=n --modify=assembly",
     false,
     3,
     0x400,
     {
         {nullptr, "user", 1, 0, true},
     }},
    {"128-bit RC4, no assembling",
     "user owner 128 --use-aes=n --assemble=n",
     false,
     3,
     0x8,
     {
         {nullptr, "user", 1, 0, true},
     }},
    {"128-bit RC4, empty user password",
     "'' owner 128 --use-aes=n --modify=none",
     false,
     3,
     0,
     {
         {nullptr, nullptr, -1, 0, true},
         {nullptr, "", -1, 0, true},
         {nullptr, "typed", -1, 0, false},
         {"owner", nullptr, -1, 0, true},
         {nullptr, nullptr, 1, 0, false},
         {"owner", nullptr, 1, 0, true},
     }},
    {"128-bit AES (revision 4, tested as revision 3)",
     "user owner 128 --use-aes=y",
     false,
     4,
     0x408,
     {
         {nullptr, nullptr, -1, 0, false},
         {nullptr, "user", -1, 0, true},
         {"owner", nullptr, -1, 0, true},
         {nullptr, "user", -1, 3, false},
     }},
    {"256-bit AES (revision 6)",
     "user owner 256",
     false,
     6,
     0x408,
     {
         {nullptr, nullptr, -1, 0, false},
         {nullptr, "user", -1, 0, true},
         {nullptr, "owner", -1, 0, false},
         {"owner", nullptr, -1, 0, true},
         {"owner", "user", -1, 0, true},
         {nullptr, "wrong", -1, 0, false},
         {nullptr, "user", -1, 3, false},
     }},
    {"256-bit AES (revision 6), empty user password, no modifying",
     "'' owner 256 --modify=none --assemble=n",
     false,
     6,
     0,
     {
         {nullptr, nullptr, -1, 0, true},
         {nullptr, nullptr, 1, 0, false},
         {"owner", nullptr, 1, 0, true},
     }},
    {"256-bit AES (revision 5, the deprecated form)",
     "user owner 256 --force-R5",
     false,
     5,
     0x408,
     {
         {nullptr, nullptr, -1, 0, false},
         {nullptr, "user", -1, 0, true},
         {"owner", nullptr, -1, 0, true},
     }},
};

TEST_F(EncryptedFiles, OpenOnlyWithAPasswordThatAuthenticates)
{
    int index = 0;
    for (const EncryptedCase& c : kEncryptedCases) {
        std::string path = encrypt("encrypted" + std::to_string(index++) + ".pdf", c.arguments, c.shortId);
        ASSERT_FALSE(path.empty()) << c.what;
        // qpdf has to confirm the file before the reader is judged. Each row encrypts with "owner"
        // as the owner password, so this one word serves the whole table.
        auto [revision, permissions] = shownEncryption(path, "owner");
        ASSERT_EQ(revision, c.revision) << c.what;
        // A P of -4, for example, has both bits set and gives 0x408; with bit 8 cleared, 0x400 is
        // left.
        ASSERT_EQ(permissions & 0x408, c.permissionMask) << c.what;
        // A line of its own reading xref shows a plain cross-reference table rather than a stream,
        // so the attempts below depend on the encryption and not on another file layout.
        ASSERT_NE(test::readFile(path).find("\nxref\n"), std::string::npos) << c.what;
        for (const OpenCase& open : c.opens) {
            // The user password goes first here, while OpenCase lists the owner's first;
            // exchanging the two would still compile.
            OpenedDocument document(path, open.user, open.owner, open.openMode, open.requiredRevision);
            EXPECT_EQ(bool(document->ok), open.opens)
                << c.what << ": owner " << (open.owner ? open.owner : "none") << ", user "
                << (open.user ? open.user : "none") << ", mode " << open.openMode << ", revision "
                << open.requiredRevision;
            // The flag must be set for refused attempts too, so that a caller can tell an
            // encrypted file from a broken one.
            EXPECT_TRUE(document->encrypted) << c.what;
            if (document->ok) {
                EXPECT_EQ(document->pageCount(), 1) << c.what;
            }
        }
    }
}

// queryPdfPage takes a single password and accepts it in either role, so "owner" succeeds here
// although it fails as the user password in the table above. No password where one is needed gives
// kErrorPdfOpen; one that does not match gives kErrorPasswordWrong, the empty string included. A
// wrong password stays an error even when the user password is empty and the file would open with
// none.
TEST_F(EncryptedFiles, PageQueryTellsAWrongPasswordFromAMissingOne)
{
    struct Case {
        const char* arguments;
        const char* password;
        int32_t status;
    };
    const Case cases[] = {
        {"user owner 40", nullptr, kErrorPdfOpen},
        {"user owner 40", "wrong", kErrorPasswordWrong},
        {"user owner 40", "owner", kSuccess},
        {"user owner 40", "user", kSuccess},
        {"user owner 128 --use-aes=n", nullptr, kErrorPdfOpen},
        {"user owner 128 --use-aes=n", "", kErrorPasswordWrong},
        {"user owner 128 --use-aes=n", "user", kSuccess},
        {"'' owner 128 --use-aes=n", nullptr, kSuccess},
        {"user owner 256", "user", kSuccess},
        {"user owner 256", "owner", kSuccess},
        {"user owner 128 --use-aes=y", "owner", kSuccess},
        {"'' owner 40", "wrong", kErrorPasswordWrong},
        {"'' owner 256", "wrong", kErrorPasswordWrong},
        {"user owner 256", nullptr, kErrorPdfOpen},
    };
    int index = 0;
    for (const Case& c : cases) {
        std::string path = encrypt("query" + std::to_string(index++) + ".pdf", c.arguments);
        ASSERT_FALSE(path.empty()) << c.arguments;
        // The result is set anew for each row, so values from an earlier success cannot pass for
        // those of this one.
        PageQueryResult result = {0, 0, 0, -1, 0, 0, 0, 0};
        EXPECT_EQ(queryPdfPage(path.c_str(), &result, 72, 72, 1, c.password, 1), c.status)
            << c.arguments << " with " << (c.password ? c.password : "no password");
        // Width and height are those of the MediaBox: the quarter turn is reported in rotate and
        // does not swap them.
        if (c.status == kSuccess) {
            EXPECT_EQ(result.pageCount, 1);
            EXPECT_FLOAT_EQ(result.width, 200);
            EXPECT_FLOAT_EQ(result.height, 100);
            EXPECT_EQ(result.rotate, 90);
        }
    }
}

// Edits of the same length keep every offset of the file valid.
TEST_F(EncryptedFiles, AMalformedEncryptionDictionaryRefusesTheDocument)
{
    std::string path = encrypt("good.pdf", "user owner 128 --use-aes=n");
    ASSERT_FALSE(path.empty());
    const std::string good = test::readFile(path);
    // Replaces the first match in a copy of the good file and pads with spaces to the old length.
    // Cutting O to 31 bytes turns 69 characters into 67, so two spaces follow. A replacement must
    // not be longer than its match, since resize would cut off its end.
    auto edited = [&](const std::string& pattern, const std::string& replacement) {
        std::smatch match;
        std::string bytes = good;
        EXPECT_TRUE(std::regex_search(good, match, std::regex(pattern))) << pattern;
        std::string text = match.str(0);
        std::string changed = std::regex_replace(text, std::regex(pattern), replacement);
        changed.resize(text.size(), ' ');
        bytes.replace(size_t(match.position(0)), text.size(), changed);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
        bool encrypted;
    };
    // Damage inside the dictionary refuses the document but still reports it as encrypted, even
    // with the right password. An Encrypt reference to a missing object counts as no encryption at
    // all, so that file opens and the flag stays false. The unchanged row shows that the password
    // itself is good.
    const Case cases[] = {
        {"unchanged", good, true, true},
        {"O of 31 bytes", edited("/O <([0-9a-f]{62})[0-9a-f]{2}>", "/O <$1>"), false, true},
        {"U of 31 bytes", edited("/U <([0-9a-f]{62})[0-9a-f]{2}>", "/U <$1>"), false, true},
        {"R a name", edited("/R 3", "/R/3"), false, true},
        {"R missing", edited("/R 3", "/X 3"), false, true},
        {"P a real", edited("/P (-?[0-9]+) ", "/P $1."), false, true},
        {"ID an empty array", edited("/ID \\[<[0-9a-f]+><[0-9a-f]+>\\]", "/ID []"), false, true},
        {"ID of numbers", edited("/ID \\[<[0-9a-f]+><[0-9a-f]+>\\]", "/ID [1 2]"), false, true},
        {"Encrypt unresolvable", edited("/Encrypt [0-9]+ 0 R", "/Encrypt 99 0 R"), true, false},
    };
    for (const Case& c : cases) {
        // The same name is written again for each case; the previous document is already destroyed
        // by then, at the end of its loop pass.
        std::string file = dir_.write("edited.pdf", c.bytes);
        OpenedDocument document(file, "user");
        EXPECT_EQ(bool(document->ok), c.opens) << c.what;
        EXPECT_EQ(bool(document->encrypted), c.encrypted) << c.what;
    }
}

// Some writers give "P" as the unsigned value of its 32 bits. Peers open
// such files with their passwords, and so must this reader: the key and
// the AES-256 "Perms" check take the same 32 bits either way. qpdf writes
// the file in its QDF form, and fix-qdf mends the offsets after the edit.
TEST_F(EncryptedFiles, PermissionsWrittenUnsignedStillOpenTheFile)
{
    if (!test::havePeer("fix-qdf"))
        GTEST_SKIP() << "fix-qdf is not installed";
    for (const char* arguments : {"user owner 40", "user owner 128 --use-aes=n", "user owner 128 --use-aes=y",
                                  "user owner 256"}) {
        std::string signedPath = dir_.file("signed.pdf");
        ASSERT_EQ(test::runCommand("qpdf --qdf --object-streams=disable --allow-weak-crypto --encrypt " +
                                   std::string(arguments) + " -- " + noIdBase_ + " " + signedPath),
                  0)
            << arguments;
        std::string bytes = test::readFile(signedPath);
        std::smatch match;
        // The pattern demands a minus sign, so the test stops if there is no signed value to
        // rewrite.
        ASSERT_TRUE(std::regex_search(bytes, match, std::regex("/P (-[0-9]+)"))) << arguments;
        // The conversion keeps the low 32 bits: -4 becomes 4294967292. The text grows from two
        // characters to ten, which moves all that follows and is why the offsets need mending.
        uint32_t word = uint32_t(std::stol(match[1]));
        bytes.replace(size_t(match.position(0)), size_t(match.length(0)), "/P " + std::to_string(word));
        std::string edited = dir_.write("unsigned-edit.pdf", bytes);
        std::string path = dir_.file("unsigned.pdf");
        ASSERT_EQ(test::runCommand("fix-qdf " + edited + " > " + path), 0) << arguments;
        // qpdf has to open the edited file first; otherwise a refusal by the reader could come
        // from a spoiled edit.
        ASSERT_EQ(test::runCommand("qpdf --password=user --show-npages " + path + " >/dev/null 2>&1"), 0)
            << arguments << ": qpdf does not open it";

        OpenedDocument byUser(path, "user");
        EXPECT_TRUE(byUser->ok) << arguments;
        EXPECT_TRUE(byUser->encrypted) << arguments;
        // The wrong password must still fail, which shows that the unsigned value does not switch
        // the check off.
        OpenedDocument wrong(path, "wrong");
        EXPECT_FALSE(wrong->ok) << arguments;
    }
}

// The buffer is not cleared between the calls, so each one has to fill it completely. A null
// password gives the bare pad. After "abc" the pad starts again from its first byte, not from its
// fourth, and loses its last three bytes. Of the 40 letters only the first kPasswordLength are
// kept, with no pad after them.
TEST(PasswordCheck, PadsPasswordsWithThePadString)
{
    uint8_t padded[kPasswordLength];
    padPassword(nullptr, padded);
    EXPECT_EQ(0, std::memcmp(padded, kPasswordPad, kPasswordLength));
    PdfString* shortPassword = PdfString::create("abc");
    padPassword(shortPassword, padded);
    EXPECT_EQ(0, std::memcmp(padded, "abc", 3));
    EXPECT_EQ(0, std::memcmp(padded + 3, kPasswordPad, kPasswordLength - 3));
    std::string longText(40, 'q');
    PdfString* longPassword = PdfString::create(longText.c_str());
    padPassword(longPassword, padded);
    EXPECT_EQ(0, std::memcmp(padded, longText.data(), kPasswordLength));
    PdfString::destroy(shortPassword);
    PdfString::destroy(longPassword);
}

// Without an Encrypt entry the passwords, the mode and the required revision have nothing to be
// tested against, so even this strict combination must not refuse the file.
TEST(PasswordCheck, AnUnencryptedDocumentOpensWhateverIsGiven)
{
    test::TempDir dir;
    std::string path = dir.write("plain.pdf", basePdf(true));
    OpenedDocument document(path, "user", "owner", 1, 3);
    EXPECT_TRUE(document->ok);
    EXPECT_FALSE(document->encrypted);
}

}  // namespace
}  // namespace vn
