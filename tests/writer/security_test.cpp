// The security state of a save: /P, the keys and their lengths, which
// password O comes from, the own password check on the values, and object 4's
// escaping read back by qpdf and by the filter's own reader.
#include "coded_fixtures.h"

#include "pdf/password_check.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_string.h"
#include "vnpdf/results.h"
#include "writer/security.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vn::test {
namespace {

SecurityState stateFor(const char* user, const char* owner, bool strong, uint32_t permissions = 0)
{
    SaveRequest request{};
    std::strncpy(request.userPassword, user, sizeof request.userPassword - 1);
    std::strncpy(request.ownerPassword, owner, sizeof request.ownerPassword - 1);
    request.strongKey = strong;
    request.permissions = permissions;
    SecurityState state;
    setUpSecurity(state, request);
    return state;
}

// The own password check on the state's values: owner or user password.
bool opens(const SecurityState& state, const char* ownerPassword, const char* userPassword)
{
    PdfString* id = PdfString::create(reinterpret_cast<const char*>(kFileIdentifier), kFileIdentifierLength);
    PdfString* owner = ownerPassword ? PdfString::create(ownerPassword) : nullptr;
    PdfString* user = userPassword ? PdfString::create(userPassword) : nullptr;
    bool accepted = authenticatePassword(state.ownerValue, state.userValue, state.permissions, *id, owner, user, 0,
                                         0, state.strong ? 3 : 2);
    PdfString::destroy(id);
    PdfString::destroy(owner);
    PdfString::destroy(user);
    return accepted;
}

TEST(Security, NoPasswordMeansNoEncryption)
{
    SecurityState state = stateFor("", "", true, 0x3C);
    EXPECT_EQ(state.enabled, 0);
    EXPECT_EQ(state.version, 1);
    EXPECT_EQ(state.keyLength, 5);
}

TEST(Security, PermissionsVersionsAndKeyLengths)
{
    struct Case {
        bool strong;
        uint32_t permissions;
        int32_t p;
        int32_t version;
        int32_t keyLength;
        uint32_t objectKeyLength;
    };
    const Case cases[] = {
        {false, 0, -3904, 1, 5, 10},
        {true, 0, -3904, 2, 16, 16},
        {false, 0x4, -3900, 1, 5, 10},
        {true, 0xF3C, -4, 2, 16, 16},
        {false, 0xFFFFFFFF, -1, 1, 5, 10},
    };
    for (const Case& c : cases) {
        SecurityState state = stateFor("u", "o", c.strong, c.permissions);
        EXPECT_EQ(state.enabled, 1);
        EXPECT_EQ(state.permissions, c.p);
        EXPECT_EQ(state.version, c.version);
        EXPECT_EQ(state.keyLength, c.keyLength);
        EXPECT_EQ(securityRevision(state), c.strong ? 3 : 2);
        uint8_t key[kMaxObjectKeyLength];
        EXPECT_EQ(objectKey(state, 7, 0, key), c.objectKeyLength);
        uint8_t other[kMaxObjectKeyLength];
        objectKey(state, 9, 0, other);
        EXPECT_NE(std::memcmp(key, other, c.objectKeyLength), 0) << "each object has its own key";
    }
}

TEST(Security, WhichPasswordOpensWhat)
{
    for (bool strong : {false, true}) {
        SCOPED_TRACE(strong ? "128-bit" : "40-bit");
        SecurityState both = stateFor("reader", "author", strong);
        EXPECT_TRUE(opens(both, nullptr, "reader"));
        EXPECT_TRUE(opens(both, "author", nullptr));
        EXPECT_FALSE(opens(both, nullptr, nullptr));
        EXPECT_FALSE(opens(both, "reader2", "author2"));

        // Only an owner password: the file opens without a password.
        SecurityState ownerOnly = stateFor("", "author", strong);
        EXPECT_EQ(ownerOnly.enabled, 1);
        EXPECT_TRUE(opens(ownerOnly, nullptr, nullptr));
        EXPECT_TRUE(opens(ownerOnly, "author", nullptr));

        // Only a user password: O comes from the user password, as if it were
        // the owner's too.
        SecurityState userOnly = stateFor("reader", "", strong);
        SecurityState userAsOwner = stateFor("reader", "reader", strong);
        EXPECT_EQ(std::memcmp(userOnly.ownerValue, userAsOwner.ownerValue, 32), 0);
        EXPECT_TRUE(opens(userOnly, "reader", nullptr));

        // Beyond 32 bytes a password is cut.
        const char* longer = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
        SecurityState cut = stateFor(longer, "", strong);
        SecurityState first32 = stateFor(std::string(longer, 32).c_str(), "", strong);
        EXPECT_EQ(std::memcmp(cut.fileKey, first32.fileKey, 16), 0);
        EXPECT_EQ(std::memcmp(cut.ownerValue, first32.ownerValue, 32), 0);
        EXPECT_TRUE(opens(cut, nullptr, std::string(longer, 32).c_str()));
    }
}

TEST(Security, EscapingKeepsEveryByte)
{
    uint8_t value[32];
    for (int i = 0; i < 32; ++i)
        value[i] = uint8_t("()\\\r\n\0ab"[i % 8]);
    char out[64];
    size_t n = escapeSecurityValue(value, out);
    EXPECT_EQ(std::string(out, n).substr(0, 12), std::string("\\(\\)\\\\\\r\n\0ab", 12));
    EXPECT_EQ(n, 32u + 4 * 4);
}

bool hasByte(const uint8_t value[32], uint8_t byte) { return std::memchr(value, byte, 32) != nullptr; }

// A password whose O value holds a carriage return and one of the escaped
// characters, so that object 4 shows every escape.
std::string passwordWithEscapes(bool strong)
{
    for (int i = 0; i < 100000; ++i) {
        std::string candidate = "owner" + std::to_string(i);
        SecurityState state = stateFor("", candidate.c_str(), strong);
        if (hasByte(state.ownerValue, '\r') &&
            (hasByte(state.ownerValue, '(') || hasByte(state.ownerValue, ')') || hasByte(state.ownerValue, '\\')))
            return candidate;
    }
    return "";
}

TEST(Security, ObjectFourWithEscapesOpensInQpdfAndInTheOwnReader)
{
    TempDir tmp;
    for (bool strong : {false, true}) {
        std::string owner = passwordWithEscapes(strong);
        ASSERT_FALSE(owner.empty());
        SecurityState state = stateFor("", owner.c_str(), strong);
        BitmapHolder picture(makePicture(16, 8, 8, vnk::kRowOrderTopDown));
        SaveSettings settings;
        settings.ownerPassword = owner.c_str();
        settings.strong = strong;
        std::string path = tmp.file(strong ? "strong.pdf" : "weak.pdf");
        ASSERT_EQ(saveWith(path, picture.get(), 8, settings), kSuccess);

        std::string bytes = readFile(path);
        char escaped[64];
        size_t n = escapeSecurityValue(state.ownerValue, escaped);
        std::string object4 = std::string("4 0 obj\n<<\n/Filter /Standard\n/R ") + (strong ? "3" : "2") + "\n/O (" +
                              std::string(escaped, n) + ")\n/U (";
        EXPECT_NE(bytes.find(object4), std::string::npos);
        EXPECT_NE(bytes.find(std::string("/P -3904 /V ") + (strong ? "2 /Length 128" : "1 /Length 40") +
                             "\n>>\nendobj\n"),
                  std::string::npos);
        EXPECT_NE(bytes.find("/Encrypt 4 0 R\n/ID[<" + std::string(kFileIdentifierHex) +
                             "><00000000000000000000000000000000>]\n>>\nstartxref\n"),
                  std::string::npos);

        std::string output;
        EXPECT_EQ(runCommand("qpdf --check " + shellQuoted(path), &output), 0) << output;
        EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
        EXPECT_EQ(runCommand("qpdf --show-encryption --password=" + shellQuoted(owner) + " " + shellQuoted(path),
                             &output),
                  0);
        EXPECT_NE(output.find("Supplied password is owner password"), std::string::npos) << output;

        PdfString* ownerText = PdfString::create(owner.c_str());
        PdfDocument* document = PdfDocument::open(PdfString::create(path.c_str()), ownerText, nullptr, 1, 0);
        ASSERT_NE(document, nullptr);
        EXPECT_TRUE(document->ok);
        PdfDocument::destroy(document);
        PdfString::destroy(ownerText);
    }
}

}  // namespace
}  // namespace vn::test
