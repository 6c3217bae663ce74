// The security state of a save: /P, the keys and their lengths, which
// password O comes from, the own password check on the values, and object 4's
// escaping read back by qpdf and by the filter's own reader.
#include "coded_fixtures.h"

#include "pdf/password_check.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_string.h"
#include "platform/system_services.h"
#include "vnpdf/results.h"
#include "writer/page_writer.h"
#include "writer/security.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

namespace vn::test {
namespace {

const uint8_t kSomeIdentifier[kFileIdentifierLength] = {0x76, 0x6e, 0x70, 0x64, 0x66, 0x2d, 0x72, 0x61,
                                                        0x73, 0x74, 0x65, 0x72, 0x2d, 0x69, 0x64, 0x31};

SecurityState stateFor(const char* user, const char* owner, bool strong, uint32_t permissions = 0,
                       const uint8_t* identifier = kSomeIdentifier)
{
    SaveRequest request{};
    std::strncpy(request.userPassword, user, sizeof request.userPassword - 1);
    std::strncpy(request.ownerPassword, owner, sizeof request.ownerPassword - 1);
    request.strongKey = strong;
    request.permissions = permissions;
    SecurityState state;
    setUpSecurity(state, request, identifier);
    return state;
}

// The own password check on the state's values: owner or user password.
bool opens(const SecurityState& state, const char* ownerPassword, const char* userPassword)
{
    PdfString* id = PdfString::create(reinterpret_cast<const char*>(state.fileIdentifier), kFileIdentifierLength);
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
    EXPECT_EQ(std::string(out, n).substr(0, 13), std::string("\\(\\)\\\\\\r\\n\0ab", 13));
    EXPECT_EQ(n, 32u + 5 * 4);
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
        EXPECT_TRUE(std::regex_search(bytes, std::regex("\ntrailer\n<<\n/Size 12\n/Root 2 0 R\n/Info 1 0 R\n"
                                                        "/Encrypt 4 0 R\n/ID\\[<([0-9a-f]{32})>"
                                                        "<\\1>\\]\n>>\nstartxref\n[0-9]+\n%%EOF\n$")))
            << bytes.substr(bytes.rfind("trailer"));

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

namespace vn::test {
namespace {

// The newest trailer's first /ID string, as its digits.
std::string identifierOf(const std::string& bytes)
{
    size_t at = bytes.rfind("/ID[<");
    return at == std::string::npos ? "" : bytes.substr(at + 5, 2 * kFileIdentifierLength);
}

std::vector<uint8_t> identifierBytes(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Object 4's /U string as the file holds it, escaped.
std::string storedUserValue(const std::string& bytes)
{
    size_t at = bytes.find(")\n/U (");
    size_t end = bytes.find(")\n/P ", at);
    return at == std::string::npos || end == std::string::npos ? "" : bytes.substr(at + 6, end - at - 6);
}

std::string escapedUserValue(const SecurityState& state)
{
    char escaped[64];
    return std::string(escaped, escapeSecurityValue(state.userValue, escaped));
}

// Two files of one picture under the same passwords and permissions: were
// their identifiers equal, so would be their keys, and the known picture of
// one would decrypt the other.
TEST(Security, EveryNewFileHasItsOwnIdentifierAndKeyStreams)
{
    TempDir tmp;
    BitmapHolder picture(makePicture(60, 40, 24, vnk::kRowOrderTopDown));
    for (bool strong : {false, true}) {
        SCOPED_TRACE(strong ? "128-bit" : "40-bit");
        SaveSettings settings;
        settings.userPassword = "reader";
        settings.ownerPassword = "author";
        settings.strong = strong;
        settings.permissions = 0x3C;
        std::string files[2] = {tmp.file("a.pdf"), tmp.file("b.pdf")};
        std::string bytes[2];
        std::string plainImage[2];
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(saveWith(files[i], picture.get(), 24, settings), kSuccess);
            bytes[i] = readFile(files[i]);
            std::string id = identifierOf(bytes[i]);
            EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
            EXPECT_NE(bytes[i].find("/ID[<" + id + "><" + id + ">]\n"), std::string::npos) << "in both strings";
            // The identifier is the key's input: object 4's /U is the one
            // made with it.
            std::vector<uint8_t> identifier = identifierBytes(id);
            ASSERT_EQ(identifier.size(), kFileIdentifierLength);
            SecurityState state = stateFor("reader", "author", strong, 0x3C, identifier.data());
            EXPECT_EQ(storedUserValue(bytes[i]), escapedUserValue(state));
            ASSERT_EQ(runCommand("qpdf --password=reader --show-object=8 --raw-stream-data " + shellQuoted(files[i]),
                                 &plainImage[i]),
                      0)
                << plainImage[i];
        }
        EXPECT_NE(identifierOf(bytes[0]), identifierOf(bytes[1]));
        EXPECT_NE(identifierOf(bytes[0]), "766e7064662d7261737465722d696431") << "the identifier of earlier files";
        EXPECT_EQ(plainImage[0].size(), size_t(60 * 40 * 3));
        EXPECT_TRUE(plainImage[0] == plainImage[1]) << "the same picture";
        // Contents, image and palette: the same plain bytes under other key
        // streams. A stream of a few bytes (the palette stream of a 24-bit
        // page holds one) comes out the same under two key streams now and
        // then (one file in 256 for one byte): only their sizes are compared.
        for (int object : {6, 8, 10}) {
            std::string first = streamData(bytes[0], object);
            std::string second = streamData(bytes[1], object);
            EXPECT_EQ(first.size(), second.size()) << object;
            if (first.size() >= 8) {
                EXPECT_FALSE(first == second) << "object " << object << " has the same stored bytes in both files";
            }
        }
    }
}

bool countingSource(void* bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        static_cast<uint8_t*>(bytes)[i] = uint8_t(i);
    return true;
}

bool failingSource(void*, uint32_t) { return false; }

int drawCount = 0;
bool countedFailingSource(void*, uint32_t)
{
    ++drawCount;
    return false;
}

// Puts the system's random source back at the end of a scope.
struct RandomSourceHolder {
    explicit RandomSourceHolder(sys::RandomSource source) { sys::setRandomSource(source); }
    ~RandomSourceHolder() { sys::setRandomSource(nullptr); }
};

// fltSave's own code in this program, whose random source a test can
// replace (the loaded library's cannot be reached): a new file (page 1),
// or an append (page -1).
int32_t saveHere(const std::string& path, vnk::Bitmap* bitmap, int32_t pageNumber, const char* user,
                 const char* owner, bool strong)
{
    SaveRequest* request = vnk::createSaveRequest(path.c_str(), &bitmap->header, 8, 146, kernelCaller());
    if (!request)
        return -1;
    request->options->pageNumber = pageNumber;
    std::strncpy(request->userPassword, user, sizeof request->userPassword - 1);
    std::strncpy(request->ownerPassword, owner, sizeof request->ownerPassword - 1);
    request->strongKey = strong ? 3 : 0;  // also the revision an update asks for
    int32_t result = savePage(request);
    vnk::freeSaveRequest(request);
    return result;
}

TEST(Security, TheIdentifierComesFromTheSystemsRandomSource)
{
    TempDir tmp;
    BitmapHolder picture(makePicture(16, 8, 8, vnk::kRowOrderTopDown));
    {
        // A known source gives known files again.
        RandomSourceHolder source(countingSource);
        ASSERT_EQ(saveHere(tmp.file("x.pdf"), picture.get(), 1, "reader", "author", true), kSuccess);
        ASSERT_EQ(saveHere(tmp.file("y.pdf"), picture.get(), 1, "reader", "author", true), kSuccess);
        std::string bytes = readFile(tmp.file("x.pdf"));
        EXPECT_TRUE(bytes == readFile(tmp.file("y.pdf")));
        EXPECT_NE(bytes.find("/ID[<000102030405060708090a0b0c0d0e0f><000102030405060708090a0b0c0d0e0f>]\n"),
                  std::string::npos);
        uint8_t counted[kFileIdentifierLength];
        countingSource(counted, kFileIdentifierLength);
        EXPECT_EQ(storedUserValue(bytes), escapedUserValue(stateFor("reader", "author", true, 0, counted)));
        std::string output;
        EXPECT_EQ(runCommand("qpdf --check --password=reader " + shellQuoted(tmp.file("x.pdf")), &output), 0)
            << output;
    }
    {
        // Without randomness no encrypted file is made, and a file that was
        // there stays as it was.
        RandomSourceHolder source(failingSource);
        EXPECT_EQ(saveHere(tmp.file("new.pdf"), picture.get(), 1, "reader", "", false), kErrorCreateFailed);
        EXPECT_FALSE(fileExists(tmp.file("new.pdf")));
        TempDir::writeTo(tmp.file("old.txt"), "old contents");
        EXPECT_EQ(saveHere(tmp.file("old.txt"), picture.get(), 1, "", "author", true), kErrorCreateFailed);
        EXPECT_EQ(readFile(tmp.file("old.txt")), "old contents");
        // A plain file needs none.
        EXPECT_EQ(saveHere(tmp.file("plain.pdf"), picture.get(), 1, "", "", false), kSuccess);
    }
    {
        // An update keeps the file's own identifier and draws nothing.
        RandomSourceHolder source(countedFailingSource);
        drawCount = 0;
        ASSERT_EQ(saveHere(tmp.file("x.pdf"), picture.get(), -1, "reader", "author", true), kSuccess);
        EXPECT_EQ(drawCount, 0);
        std::string bytes = readFile(tmp.file("x.pdf"));
        EXPECT_EQ(identifierOf(bytes), "000102030405060708090a0b0c0d0e0f");
        std::string output;
        EXPECT_EQ(runCommand("qpdf --check --password=reader " + shellQuoted(tmp.file("x.pdf")), &output), 0)
            << output;
        EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace vn::test
