/*
 * Decides whether a password opens an encrypted document and, if so, hands the file key to the
 * cross-reference table. The gate reads the trailer's "Encrypt" dictionary and picks the MD5 and
 * RC4 tests or the AES-256 ones by its "R". In the former, the owner password only decrypts O into
 * a candidate user password, which then takes the same test as a user password, so both ways end
 * in a key made by the same derivation. A handler is filled along the way and reaches the table
 * only on success; otherwise it is freed.
 */
#include "pdf/password_check.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "crypto/md5.h"
#include "crypto/rc4.h"
#include "pdf/pdf_array.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_string.h"
#include "pdf/security_handler.h"
#include "platform/heap.h"
#include "platform/system_services.h"
#include "vnpdf/permissions.h"

namespace vn {

// Besides filling short passwords, this is the known plaintext of the user test: revision 2
// expects U to decrypt to it, and the later tests hash it with the file identifier.
const uint8_t kPasswordPad[kPasswordLength] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A,
};

namespace {

constexpr int32_t kKeyRounds = 50;
// Counts the pass with the unchanged key too: the round masks run from 0 to 19.
constexpr int32_t kCipherRounds = 20;

// What the tests of one file share. The pointers are borrowed, so the objects they come from must
// outlive every test; both keys must have 32 readable bytes, as no length travels with them.
struct EncryptionInput {
    const uint8_t* ownerKey;
    const uint8_t* userKey;
    int32_t permissions;
    const PdfString* fileId;
    // Revision 2 ignores this and uses 5 bytes throughout.
    int32_t keyLength;      // bytes of the revision 3 file key: 16, or "Length" / 8
    bool skipMetadata;      // revision 4 with "EncryptMetadata" false
};

// The file key of a padded user password: MD5 over the password, O, P (least
// significant byte first) and the file identifier; revision 3 hashes it again
// 50 times.
void fileKey(const EncryptionInput& input, const uint8_t padded[kPasswordLength], bool revision3,
             uint8_t key[kMd5DigestLength])
{
    uint32_t p = uint32_t(input.permissions);
    // Shifting an unsigned copy fixes the byte order on any machine: permissions of -4 are
    // 0xFFFFFFFC and are hashed as FC FF FF FF.
    uint8_t permissions[4] = {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
    Md5 digest;
    digest.init();
    digest.update(padded, kPasswordLength);
    digest.update(input.ownerKey, kPasswordLength);
    digest.update(permissions, 4);
    digest.update(input.fileId->chars, size_t(input.fileId->length));
    // These four bytes must come after the identifier, since MD5 depends on the order of its
    // input; a file that leaves its metadata unencrypted gets another key through them.
    if (input.skipMetadata) {
        static const uint8_t kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        digest.update(kNoMetadata, 4);
    }
    digest.final(key);
    // Each round hashes only the first keyLength bytes but writes all 16, so a 5-byte key gives a
    // different result from a 16-byte one even in its first 5 bytes.
    if (revision3)
        for (int32_t i = 0; i < kKeyRounds; ++i)
            md5(key, size_t(input.keyLength), key);
}

// Derives the key of one RC4 pass by flipping the same bits in every byte. Only length bytes of
// out are written, and the callers hand RC4 that same length. A mask of 0 gives the key itself, 19
// flips with 0x13.
void xorKey(const uint8_t* key, size_t length, uint8_t mask, uint8_t* out)
{
    for (size_t i = 0; i < length; ++i)
        out[i] = key[i] ^ mask;
}

// On success key holds the file key.
bool userTest(const EncryptionInput& input, const uint8_t padded[kPasswordLength], bool revision3,
              uint8_t key[kMd5DigestLength])
{
    fileKey(input, padded, revision3, key);
    if (!revision3) {
        uint8_t check[kPasswordLength];
        // RC4 is its own inverse, so running U through it with the right key must give back the
        // pad string, all 32 bytes of it.
        rc4(key, 5, input.userKey, check, kPasswordLength);
        return std::memcmp(check, kPasswordPad, kPasswordLength) == 0;
    }
    uint8_t hash[kMd5DigestLength];
    Md5 digest;
    digest.init();
    digest.update(kPasswordPad, kPasswordLength);
    digest.update(input.fileId->chars, size_t(input.fileId->length));
    digest.final(hash);
    size_t length = size_t(input.keyLength);
    // This is the pass for mask 0, which needs no round key; the loop therefore starts at 1 and
    // brings the total to 20.
    rc4(key, length, hash, hash, kMd5DigestLength);
    for (int32_t i = 1; i < kCipherRounds; ++i) {
        uint8_t roundKey[kMd5DigestLength];
        xorKey(key, length, uint8_t(i), roundKey);
        rc4(roundKey, length, hash, hash, kMd5DigestLength);
    }
    // Only the first 16 bytes of U carry the encrypted hash, so the other 16 are left out of the
    // comparison.
    return std::memcmp(hash, input.userKey, kMd5DigestLength) == 0;
}

// The user password that the owner password recovers from O.
void recoverUserPassword(const EncryptionInput& input, const uint8_t paddedOwner[kPasswordLength], bool revision3,
                         uint8_t candidate[kPasswordLength])
{
    uint8_t key[kMd5DigestLength];
    // No identifier or permissions enter the owner's key: it depends on the padded owner password
    // alone.
    md5(paddedOwner, kPasswordLength, key);
    if (!revision3) {
        rc4(key, 5, input.ownerKey, candidate, kPasswordLength);
        return;
    }
    size_t length = size_t(input.keyLength);
    for (int32_t i = 0; i < kKeyRounds; ++i)
        md5(key, length, key);
    // The passes work in place, so O is copied first and the caller's bytes stay as they are.
    std::memcpy(candidate, input.ownerKey, kPasswordLength);
    // Runs through the same masks, 19 down to 0. Each pass XORs in the key stream of its round
    // key, so with the right owner password the 20 passes cancel those that made O. A wrong
    // password gives plain noise, which userTest then refuses.
    for (int32_t i = kCipherRounds - 1; i >= 0; --i) {
        uint8_t roundKey[kMd5DigestLength];
        xorKey(key, length, uint8_t(i), roundKey);
        rc4(roundKey, length, candidate, candidate, kPasswordLength);
    }
}

}  // namespace

void padPassword(const PdfString* password, uint8_t padded[kPasswordLength])
{
    // An absent password counts as length 0, and the test before the copy keeps its null pointer
    // from being read. A password of 3 bytes is followed by the first 29 pad bytes; one of 32 or
    // more leaves no room for padding.
    int32_t length = password ? password->length : 0;
    if (length > kPasswordLength)
        length = kPasswordLength;
    if (length > 0)
        std::memcpy(padded, password->chars, size_t(length));
    std::memcpy(padded + length, kPasswordPad, size_t(kPasswordLength - length));
}

namespace {

// key is written even by a test that fails, so it means something only when the answer is true.
bool authenticateWithKey(const EncryptionInput& input, const PdfString* ownerPassword, const PdfString* userPassword,
                         int32_t openMode, int32_t requiredRevision, int32_t revision, uint8_t key[kMd5DigestLength])
{
    // A requiredRevision of 0 or less accepts every revision.
    if (requiredRevision >= 1 && requiredRevision != revision)
        return false;
    bool revision3 = revision != 2;
    uint8_t paddedOwner[kPasswordLength];
    uint8_t paddedUser[kPasswordLength];
    padPassword(ownerPassword, paddedOwner);
    padPassword(userPassword, paddedUser);

    uint8_t candidate[kPasswordLength];
    // Nothing tells here whether the owner password was right; that shows only when the recovered
    // candidate passes the user test.
    recoverUserPassword(input, paddedOwner, revision3, candidate);
    bool accepted = userTest(input, candidate, revision3, key);
    if (!accepted) {
        uint32_t allowed = uint32_t(input.permissions);
        // The assemble bit counts only from revision 3; under revision 2 the modify bit alone
        // decides.
        bool mayChange = (allowed & kPermitModify) != 0 || (revision3 && (allowed & kPermitAssemble) != 0);
        // The permission is checked before the user test, so a correct user password is still
        // refused when the document is to be modified and neither right is granted. The owner test
        // above asks for no permission.
        accepted = (openMode != kOpenForModification || mayChange) && userTest(input, paddedUser, revision3, key);
    }
    sys::wipeMemory(paddedOwner, sizeof paddedOwner);
    sys::wipeMemory(paddedUser, sizeof paddedUser);
    sys::wipeMemory(candidate, sizeof candidate);
    return accepted;
}

}  // namespace

bool authenticatePassword(const uint8_t ownerKey[kPasswordLength], const uint8_t userKey[kPasswordLength],
                          int32_t permissions, const PdfString& fileId, const PdfString* ownerPassword,
                          const PdfString* userPassword, int32_t openMode, int32_t requiredRevision, int32_t revision)
{
    // Fixed to the 16-byte key with metadata encrypted; the key found is dropped, as only the
    // answer is wanted.
    EncryptionInput input = {ownerKey, userKey, permissions, &fileId, int32_t(kMd5DigestLength), false};
    uint8_t key[kMd5DigestLength];
    return authenticateWithKey(input, ownerPassword, userPassword, openMode, requiredRevision, revision, key);
}

namespace {

// An entry that is missing or of another kind gives the fallback.
int32_t integerEntry(const PdfDictionary& dictionary, const char* key, int32_t fallback)
{
    OwnedObject value;
    dictionary.lookup(key, *value);
    return value->is(ObjectKind::integer) ? value->integerValue() : fallback;
}

// The bytes of a string whose length lies within the bounds, or null. The tests read fixed lengths
// without checking again, so the lower bound is what keeps them inside the string. The pointer is
// borrowed from object.
const uint8_t* stringBytes(const PdfObject& object, int32_t atLeast, int32_t atMost)
{
    if (!object.is(ObjectKind::string) || !object.stringValue())
        return nullptr;
    int32_t length = object.stringValue()->length;
    if (length < atLeast || length > atMost)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(object.stringValue()->chars);
}

// The MD5 and RC4 revisions 2 to 4. The tests run with the 16-byte key
// first; a revision 3 or 4 file whose "Length" names a shorter key is then
// tried with that one.
bool openStandard(const PdfDictionary& dictionary, const PdfObject& owner, const PdfObject& user,
                  const PdfObject& permissions, const PdfObject& firstId, const PdfString* ownerPassword,
                  const PdfString* userPassword, int32_t openMode, int32_t requiredRevision, int32_t revision,
                  SecurityHandler& handler)
{
    const uint8_t* ownerKey = stringBytes(owner, kPasswordLength, kPasswordLength);
    const uint8_t* userKey = stringBytes(user, kPasswordLength, kPasswordLength);
    if (!ownerKey || !userKey || !permissions.is(ObjectKind::integer) || !firstId.is(ObjectKind::string) ||
        !firstId.stringValue())
        return false;
    OwnedObject metadata;
    dictionary.lookup("EncryptMetadata", *metadata);
    bool skipMetadata = revision >= 4 && metadata->is(ObjectKind::boolean) && !metadata->booleanValue();
    int32_t lengthBits = integerEntry(dictionary, "Length", 40);
    // A "Length" in bits must be a multiple of 8 from 40 to 128: 64 names 8 bytes, while 100 or
    // 256 falls back to 5.
    int32_t namedLength = lengthBits >= 40 && lengthBits <= 128 && lengthBits % 8 == 0 ? lengthBits / 8 : 5;
    // From version 4 on "Length" is not consulted; naming 16 bytes here also rules out the second
    // try below.
    if (handler.version >= 4)
        namedLength = int32_t(kMd5DigestLength);

    EncryptionInput input = {ownerKey, userKey, permissions.integerValue(), firstId.stringValue(),
                             int32_t(kMd5DigestLength), skipMetadata};
    uint8_t key[kMd5DigestLength];
    bool accepted =
        authenticateWithKey(input, ownerPassword, userPassword, openMode, requiredRevision, revision, key);
    // Revision 2 gains nothing from a second try, since its tests use 5 bytes whatever keyLength
    // says.
    if (!accepted && revision != 2 && namedLength != int32_t(kMd5DigestLength)) {
        input.keyLength = namedLength;
        accepted = authenticateWithKey(input, ownerPassword, userPassword, openMode, requiredRevision, revision, key);
    }
    if (!accepted)
        return false;
    // The length stored is that of the try that succeeded, and just that many bytes of key are
    // kept.
    handler.keyLength = revision == 2 ? 5 : input.keyLength;
    std::memcpy(handler.fileKey, key, size_t(handler.keyLength));
    return true;
}

bool openAes256(const PdfDictionary& dictionary, const PdfObject& owner, const PdfObject& user,
                const PdfObject& permissions, const PdfString* ownerPassword, const PdfString* userPassword,
                int32_t openMode, int32_t requiredRevision, int32_t revision, SecurityHandler& handler)
{
    if (requiredRevision >= 1 && requiredRevision != revision)
        return false;
    OwnedObject ownerEnc;
    OwnedObject userEnc;
    dictionary.lookup("OE", *ownerEnc);
    dictionary.lookup("UE", *userEnc);
    // O and U hold 48 bytes; some writers pad them to 127.
    const uint8_t* ownerKey = stringBytes(owner, 48, 127);
    const uint8_t* userKey = stringBytes(user, 48, 127);
    const uint8_t* ownerKeyEnc = stringBytes(*ownerEnc, 32, 32);
    const uint8_t* userKeyEnc = stringBytes(*userEnc, 32, 32);
    bool prepared = false;
    // The null tests come first, so a missing or wrongly sized string refuses before anything is
    // computed. The file key is written straight into the handler, which the gate frees on
    // refusal.
    bool accepted = ownerKey && userKey && ownerKeyEnc && userKeyEnc && permissions.is(ObjectKind::integer) &&
                    authenticateAes256(ownerKey, userKey, ownerKeyEnc, userKeyEnc, permissions.integerValue(),
                                       revision, ownerPassword, userPassword, openMode, handler.fileKey, prepared);
    if (!accepted)
        return false;
    handler.keyLength = 32;
    handler.passwordPrepared = prepared ? 1 : 0;
    // A "Perms" that disagrees is only reported: the password has already
    // proved itself by unwrapping the file key, and the dictionary's "P"
    // and "EncryptMetadata" stay the ones that count.
    OwnedObject perms;
    OwnedObject metadata;
    dictionary.lookup("Perms", *perms);
    dictionary.lookup("EncryptMetadata", *metadata);
    const uint8_t* permsBytes = stringBytes(*perms, 0, INT32_MAX);
    // Metadata counts as encrypted unless the entry is a boolean false.
    bool encryptMetadata = !metadata->is(ObjectKind::boolean) || metadata->booleanValue();
    handler.permsChecked = 1;
    handler.permsMismatch = permsMismatch(handler.fileKey, permsBytes, permsBytes ? perms->stringValue()->length : 0,
                                          permissions.integerValue(), encryptMetadata);
    return true;
}

}  // namespace

bool passwordGate(XrefTable& table, const PdfString* ownerPassword, const PdfString* userPassword, int32_t openMode,
                  int32_t requiredRevision)
{
    // Cleared first, so a table used before does not keep an old answer when the file turns out
    // not to be encrypted.
    table.encrypted = 0;
    if (!table.trailer.is(ObjectKind::dictionary))
        return true;
    const PdfDictionary& trailer = *table.trailer.dictionaryValue();
    OwnedObject encrypt;
    trailer.lookup("Encrypt", *encrypt);
    if (!encrypt->is(ObjectKind::dictionary))
        return true;
    // Set before any test, so it stays 1 when the password is refused.
    table.encrypted = 1;

    const PdfDictionary& dictionary = *encrypt->dictionaryValue();
    OwnedObject revision;
    OwnedObject owner;
    OwnedObject user;
    OwnedObject permissions;
    OwnedObject ids;
    OwnedObject firstId;
    dictionary.lookup("R", *revision);
    dictionary.lookup("O", *owner);
    dictionary.lookup("U", *user);
    dictionary.lookup("P", *permissions);
    trailer.lookup("ID", *ids);
    if (ids->is(ObjectKind::array) && ids->arrayValue()->length >= 1)
        ids->arrayValue()->get(0, *firstId);

    // Zeroed memory leaves the fields that only one branch sets, such as permsChecked, at 0 in the
    // other.
    SecurityHandler* handler = static_cast<SecurityHandler*>(sys::heapCalloc(1, sizeof(SecurityHandler)));
    // Without an integer revision there is no telling which tests apply.
    bool accepted = false;
    if (handler && revision->is(ObjectKind::integer)) {
        handler->revision = revision->integerValue();
        handler->version = integerEntry(dictionary, "V", 0);
        bool known = streamCryptMethod(dictionary, handler->version, handler->streamMethod);
        // An unknown stream method refuses here before the password is tried, unlike in the branch
        // below.
        if (handler->revision == 5 || handler->revision == 6)
            accepted = known && openAes256(dictionary, *owner, *user, *permissions, ownerPassword, userPassword,
                                           openMode, requiredRevision, handler->revision, *handler);
        else
            accepted = openStandard(dictionary, *owner, *user, *permissions, *firstId, ownerPassword, userPassword,
                                    openMode, requiredRevision, handler->revision, *handler);
        // A filter this reader cannot decrypt still lets the document open;
        // its encrypted streams then read as empty.
        if (accepted && !known)
            handler->streamMethod = CryptMethod::unknown;
    }
    if (accepted) {
        // The table owns its handler, so the previous one goes before the new one takes its place.
        std::free(table.security);
        table.security = handler;
    } else {
        std::free(handler);
    }
    return accepted;
}

}  // namespace vn
