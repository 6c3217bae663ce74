#include "pdf/password_check.h"

#include <cstring>

#include "crypto/md5.h"
#include "crypto/rc4.h"
#include "pdf/pdf_array.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_string.h"

namespace vn {

const uint8_t kPasswordPad[kPasswordLength] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A,
};

namespace {

constexpr uint32_t kPermitModify = 0x8;
constexpr uint32_t kPermitAssemble = 0x400;
constexpr int32_t kKeyRounds = 50;
constexpr int32_t kCipherRounds = 20;

struct EncryptionInput {
    const uint8_t* ownerKey;
    const uint8_t* userKey;
    int32_t permissions;
    const PdfString* fileId;
};

// The file key of a padded user password: MD5 over the password, O, P (least
// significant byte first) and the file identifier; revision 3 hashes it again
// 50 times.
void fileKey(const EncryptionInput& input, const uint8_t padded[kPasswordLength], bool revision3,
             uint8_t key[kMd5DigestLength])
{
    uint32_t p = uint32_t(input.permissions);
    uint8_t permissions[4] = {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
    Md5 digest;
    digest.init();
    digest.update(padded, kPasswordLength);
    digest.update(input.ownerKey, kPasswordLength);
    digest.update(permissions, 4);
    digest.update(input.fileId->chars, size_t(input.fileId->length));
    digest.final(key);
    if (revision3)
        for (int32_t i = 0; i < kKeyRounds; ++i)
            md5(key, kMd5DigestLength, key);
}

void xorKey(const uint8_t* key, size_t length, uint8_t mask, uint8_t* out)
{
    for (size_t i = 0; i < length; ++i)
        out[i] = key[i] ^ mask;
}

bool userTest(const EncryptionInput& input, const uint8_t padded[kPasswordLength], bool revision3)
{
    uint8_t key[kMd5DigestLength];
    fileKey(input, padded, revision3, key);
    if (!revision3) {
        uint8_t check[kPasswordLength];
        rc4(key, 5, input.userKey, check, kPasswordLength);
        return std::memcmp(check, kPasswordPad, kPasswordLength) == 0;
    }
    uint8_t hash[kMd5DigestLength];
    Md5 digest;
    digest.init();
    digest.update(kPasswordPad, kPasswordLength);
    digest.update(input.fileId->chars, size_t(input.fileId->length));
    digest.final(hash);
    rc4(key, kMd5DigestLength, hash, hash, kMd5DigestLength);
    for (int32_t i = 1; i < kCipherRounds; ++i) {
        uint8_t roundKey[kMd5DigestLength];
        xorKey(key, kMd5DigestLength, uint8_t(i), roundKey);
        rc4(roundKey, kMd5DigestLength, hash, hash, kMd5DigestLength);
    }
    return std::memcmp(hash, input.userKey, kMd5DigestLength) == 0;
}

// The user password that the owner password recovers from O.
void recoverUserPassword(const EncryptionInput& input, const uint8_t paddedOwner[kPasswordLength], bool revision3,
                         uint8_t candidate[kPasswordLength])
{
    uint8_t key[kMd5DigestLength];
    md5(paddedOwner, kPasswordLength, key);
    if (!revision3) {
        rc4(key, 5, input.ownerKey, candidate, kPasswordLength);
        return;
    }
    for (int32_t i = 0; i < kKeyRounds; ++i)
        md5(key, kMd5DigestLength, key);
    std::memcpy(candidate, input.ownerKey, kPasswordLength);
    for (int32_t i = kCipherRounds - 1; i >= 0; --i) {
        uint8_t roundKey[kMd5DigestLength];
        xorKey(key, kMd5DigestLength, uint8_t(i), roundKey);
        rc4(roundKey, kMd5DigestLength, candidate, candidate, kPasswordLength);
    }
}

}  // namespace

void padPassword(const PdfString* password, uint8_t padded[kPasswordLength])
{
    int32_t length = password ? password->length : 0;
    if (length > kPasswordLength)
        length = kPasswordLength;
    if (length > 0)
        std::memcpy(padded, password->chars, size_t(length));
    std::memcpy(padded + length, kPasswordPad, size_t(kPasswordLength - length));
}

bool authenticatePassword(const uint8_t ownerKey[kPasswordLength], const uint8_t userKey[kPasswordLength],
                          int32_t permissions, const PdfString& fileId, const PdfString* ownerPassword,
                          const PdfString* userPassword, int32_t openMode, int32_t requiredRevision, int32_t revision)
{
    if (requiredRevision >= 1 && requiredRevision != revision)
        return false;
    EncryptionInput input = {ownerKey, userKey, permissions, &fileId};
    bool revision3 = revision != 2;
    uint8_t paddedOwner[kPasswordLength];
    uint8_t paddedUser[kPasswordLength];
    padPassword(ownerPassword, paddedOwner);
    padPassword(userPassword, paddedUser);

    uint8_t candidate[kPasswordLength];
    recoverUserPassword(input, paddedOwner, revision3, candidate);
    if (userTest(input, candidate, revision3))
        return true;

    uint32_t allowed = uint32_t(permissions);
    bool mayChange = (allowed & kPermitModify) != 0 || (revision3 && (allowed & kPermitAssemble) != 0);
    if (openMode == kOpenForModification && !mayChange)
        return false;
    return userTest(input, paddedUser, revision3);
}

bool passwordGate(XrefTable& table, const PdfString* ownerPassword, const PdfString* userPassword, int32_t openMode,
                  int32_t requiredRevision)
{
    table.encrypted = 0;
    if (!table.trailer.is(ObjectKind::dictionary))
        return true;
    const PdfDictionary& trailer = *table.trailer.dictionaryValue();
    PdfObject encrypt;
    trailer.lookup("Encrypt", encrypt);
    if (!encrypt.is(ObjectKind::dictionary)) {
        encrypt.release();
        return true;
    }
    table.encrypted = 1;

    const PdfDictionary& dictionary = *encrypt.dictionaryValue();
    PdfObject revision;
    PdfObject owner;
    PdfObject user;
    PdfObject permissions;
    PdfObject ids;
    PdfObject firstId;
    dictionary.lookup("R", revision);
    dictionary.lookup("O", owner);
    dictionary.lookup("U", user);
    dictionary.lookup("P", permissions);
    trailer.lookup("ID", ids);
    if (ids.is(ObjectKind::array) && ids.arrayValue()->length >= 1)
        ids.arrayValue()->get(0, firstId);

    // Without an integer revision there is no telling which tests apply.
    bool accepted = false;
    if (revision.is(ObjectKind::integer) && owner.is(ObjectKind::string) && owner.stringValue() &&
        owner.stringValue()->length == kPasswordLength && user.is(ObjectKind::string) && user.stringValue() &&
        user.stringValue()->length == kPasswordLength && permissions.is(ObjectKind::integer) &&
        firstId.is(ObjectKind::string) && firstId.stringValue()) {
        accepted = authenticatePassword(reinterpret_cast<const uint8_t*>(owner.stringValue()->chars),
                                        reinterpret_cast<const uint8_t*>(user.stringValue()->chars),
                                        permissions.integerValue(), *firstId.stringValue(), ownerPassword,
                                        userPassword, openMode, requiredRevision, revision.integerValue());
    }
    revision.release();
    owner.release();
    user.release();
    permissions.release();
    ids.release();
    firstId.release();
    encrypt.release();
    return accepted;
}

}  // namespace vn
