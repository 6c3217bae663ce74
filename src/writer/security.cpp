/*
 * Computes the O value, the file key and the U value of the standard security handler from a
 * request's passwords, and derives from the file key the RC4 key of each object. setUpSecurity
 * fills the state in a fixed order, because each result feeds the next. After that, the key,
 * encryption and text functions only read the state.
 */
#include "writer/security.h"

#include "crypto/md5.h"
#include "crypto/object_key.h"
#include "crypto/rc4.h"
#include "pdf/password_check.h"
#include "platform/system_services.h"
#include "vnpdf/permissions.h"
#include "vnpdf/results.h"

#include <cstring>

namespace vn {

namespace {

// Both counts belong to revision 3 of the handler. A reader repeats them exactly, so a file made
// with other counts would not open with its password.
constexpr int32_t kKeyRounds = 50;
constexpr int32_t kCipherRounds = 20;
constexpr size_t kPasswordFieldLength = sizeof(SaveRequest::userPassword);

// The password's bytes up to its NUL (the field may be full), filled up to
// 32 bytes from the pad string.
void padField(const char* field, uint8_t padded[kPasswordLength])
{
    // The pad starts from its first byte wherever the password ends: 5 characters are followed by
    // 27 pad bytes, none by all 32, and 32 or more leave no room for it.
    size_t length = strnlen(field, kPasswordFieldLength);
    if (length > size_t(kPasswordLength))
        length = kPasswordLength;
    std::memcpy(padded, field, length);
    std::memcpy(padded + length, kPasswordPad, kPasswordLength - length);
}

// Hashes the digest's first length bytes back over the digest 50 times. This runs for strong keys,
// where length is 16, the whole digest.
void rehash(uint8_t digest[kMd5DigestLength], size_t length)
{
    for (int32_t i = 0; i < kKeyRounds; ++i)
        md5(digest, length, digest);
}

// Revision 3 encrypts again 19 times, each time under the key XORed with
// the round number.
void cipherRounds(const uint8_t* key, size_t keyLength, uint8_t* bytes, size_t count)
{
    uint8_t roundKey[kMd5DigestLength];
    // Round 0, under the unchanged key, is the caller's own rc4 call, so 1 to 19 here make 20
    // passes in all.
    for (int32_t round = 1; round < kCipherRounds; ++round) {
        for (size_t i = 0; i < keyLength; ++i)
            roundKey[i] = uint8_t(key[i] ^ round);
        rc4(roundKey, keyLength, bytes, bytes, count);
    }
}

void computeOwnerValue(SecurityState& security, const SaveRequest& request)
{
    uint8_t padded[kPasswordLength];
    // Without an owner password the user password takes its place, so O is never made from an
    // empty field while the other is given.
    padField(request.ownerPassword[0] ? request.ownerPassword : request.userPassword, padded);
    uint8_t key[kMd5DigestLength];
    md5(padded, kPasswordLength, key);
    if (security.strong)
        rehash(key, kMd5DigestLength);
    uint8_t user[kPasswordLength];
    padField(request.userPassword, user);
    size_t keyLength = size_t(security.keyLength);
    // O is the padded user password encrypted under the owner's key. A reader given the owner
    // password decrypts it and goes on as if it had the user password. A 40-bit key uses just the
    // first 5 digest bytes.
    rc4(key, keyLength, user, security.ownerValue, kPasswordLength);
    if (security.strong)
        cipherRounds(key, keyLength, security.ownerValue, kPasswordLength);
}

// Needs ownerValue, permissions and fileIdentifier already in place. A reader hashes the same
// inputs in this order, so a change to any of them gives another key.
void computeFileKey(SecurityState& security, const SaveRequest& request)
{
    uint8_t user[kPasswordLength];
    padField(request.userPassword, user);
    uint32_t p = uint32_t(security.permissions);
    // Lowest byte first, whatever the machine's byte order: permissions of -4 give FC FF FF FF.
    const uint8_t permissions[4] = {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
    Md5 digest;
    digest.init();
    digest.update(user, kPasswordLength);
    digest.update(security.ownerValue, kPasswordLength);
    digest.update(permissions, sizeof permissions);
    digest.update(security.fileIdentifier, kFileIdentifierLength);
    digest.final(security.fileKey);
    if (security.strong)
        rehash(security.fileKey, size_t(security.keyLength));
}

void computeUserValue(SecurityState& security)
{
    size_t keyLength = size_t(security.keyLength);
    // Revision 2 encrypts the bare pad string, so U depends on the identifier through the file key
    // alone. Revision 3 encrypts a digest of the pad and the identifier instead.
    if (!security.strong) {
        rc4(security.fileKey, keyLength, kPasswordPad, security.userValue, kPasswordLength);
        return;
    }
    Md5 digest;
    digest.init();
    digest.update(kPasswordPad, kPasswordLength);
    digest.update(security.fileIdentifier, kFileIdentifierLength);
    digest.final(security.userValue);
    rc4(security.fileKey, keyLength, security.userValue, security.userValue, kMd5DigestLength);
    cipherRounds(security.fileKey, keyLength, security.userValue, kMd5DigestLength);
    // The digest fills 16 of the 32 bytes. The rest is filler that readers leave out of their
    // comparison.
    std::memset(security.userValue + kMd5DigestLength, 0, kPasswordLength - kMd5DigestLength);
}

}  // namespace

void clearSecurity(SecurityState& security)
{
    std::memset(&security, 0, sizeof security);
    security.version = 1;
    security.keyLength = 5;
}

void wipeSecurity(SecurityState& security)
{
    sys::wipeMemory(&security, sizeof security);
    // The same resting values as clearSecurity leaves.
    security.version = 1;
    security.keyLength = 5;
}

bool wantsSecurity(const SaveRequest& request) { return request.userPassword[0] || request.ownerPassword[0]; }

int32_t makeFileIdentifier(uint8_t identifier[kFileIdentifierLength])
{
    return sys::randomBytes(identifier, kFileIdentifierLength) ? kSuccess : kErrorCreateFailed;
}

void setUpSecurity(SecurityState& security, const SaveRequest& request,
                   const uint8_t identifier[kFileIdentifierLength])
{
    // The identifier must not point into this state, since clearing comes before the copy below.
    clearSecurity(security);
    if (!wantsSecurity(request))
        return;
    security.enabled = 1;
    std::memcpy(security.fileIdentifier, identifier, kFileIdentifierLength);
    security.strong = request.strongKey ? 1 : 0;
    security.version = security.strong ? 2 : 1;
    security.keyLength = security.strong ? 16 : 5;
    // The fixed bits go in before the key is computed, because the file key hashes the /P value
    // and a reader hashes what the file shows.
    security.permissions = int32_t(request.permissions | kPermissionsFixedBits);
    // O comes first, then the file key that hashes it, then U, which is encrypted under that key.
    computeOwnerValue(security, request);
    computeFileKey(security, request);
    computeUserValue(security);
}

int32_t securityRevision(const SecurityState& security)
{
    return security.strong ? kSecurityRevision128Bit : kSecurityRevision40Bit;
}

uint32_t objectKey(const SecurityState& security, int32_t objectNumber, int32_t generation,
                   uint8_t key[kMaxObjectKeyLength])
{
    static_assert(kMaxObjectKeyLength == kMd5DigestLength, "an object key is one whole digest at most");
    return uint32_t(deriveObjectKey(security.fileKey, security.keyLength, objectNumber, generation, false, key));
}

// RC4 is its own inverse: a second call on the same bytes restores them. A stream passed in pieces
// would restart the key stream at each piece.
void encryptStream(const SecurityState& security, int32_t objectNumber, int32_t generation, uint8_t* bytes,
                   size_t count)
{
    if (!security.enabled)
        return;
    uint8_t key[kMaxObjectKeyLength];
    uint32_t length = objectKey(security, objectNumber, generation, key);
    rc4(key, length, bytes, bytes, count);
}

void fileIdentifierHex(const SecurityState& security, char hex[kIdentifierHexLength + 1])
{
    static const char kDigits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < kFileIdentifierLength; ++i) {
        // High digit first: the byte A7 becomes "a7".
        hex[2 * i] = kDigits[security.fileIdentifier[i] >> 4];
        hex[2 * i + 1] = kDigits[security.fileIdentifier[i] & 15];
    }
    hex[kIdentifierHexLength] = '\0';
}

size_t escapeSecurityValue(const uint8_t value[32], char out[64])
{
    // At worst all 32 bytes need a backslash, which makes 64 characters. No NUL is added and the
    // value may hold zero bytes, so the count is the sole measure of length.
    size_t n = 0;
    for (int i = 0; i < 32; ++i) {
        uint8_t byte = value[i];
        if (byte == '(' || byte == ')' || byte == '\\') {
            out[n++] = '\\';
            out[n++] = char(byte);
        } else if (byte == '\r') {
            // A reader takes a raw carriage return in a literal string for a line feed, which
            // would change the value.
            out[n++] = '\\';
            out[n++] = 'r';
        } else if (byte == '\n') {
            // A line feed stands escaped as well: Ghostscript 10's reader
            // fails to open a file whose U holds two raw line feeds in a row.
            out[n++] = '\\';
            out[n++] = 'n';
        } else {
            out[n++] = char(byte);
        }
    }
    return n;
}

}  // namespace vn
