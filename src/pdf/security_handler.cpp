#include "pdf/security_handler.h"

#include <cstdlib>
#include <cstring>

#include "crypto/aes.h"
#include "crypto/md5.h"
#include "crypto/object_key.h"
#include "crypto/rc4.h"
#include "crypto/saslprep.h"
#include "pdf/password_check.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_string.h"
#include "platform/heap.h"
#include "platform/system_services.h"

namespace vn {

namespace {

constexpr int32_t kMaxPasswordBytes = 127;
constexpr int32_t kHashLength = 32;
constexpr int32_t kSaltLength = 8;
constexpr int32_t kUserDataLength = 48;
constexpr int32_t kHashRepeats = 64;
constexpr int32_t kMinimumRounds = 64;
constexpr uint32_t kPermitModify = 0x8;
constexpr uint32_t kPermitAssemble = 0x400;

int32_t aesDecrypt(const uint8_t* key, size_t keyLength, uint8_t* data, int32_t length)
{
    if (length < int32_t(2 * kAesBlockLength))
        return 0;
    int32_t body = (length - int32_t(kAesBlockLength)) / int32_t(kAesBlockLength) * int32_t(kAesBlockLength);
    uint8_t iv[kAesBlockLength];
    std::memcpy(iv, data, kAesBlockLength);
    if (!aesCbcDecrypt(key, keyLength, iv, data + kAesBlockLength, data, size_t(body)))
        return 0;
    // Padding that does not read as PKCS#5 is kept: the data is damaged, and
    // what decrypted is still the best there is.
    int32_t pad = data[body - 1];
    if (pad >= 1 && pad <= int32_t(kAesBlockLength)) {
        bool padded = true;
        for (int32_t i = body - pad; i < body; ++i)
            padded = padded && data[i] == pad;
        if (padded)
            body -= pad;
    }
    return body;
}

bool nameInDictionary(const PdfDictionary& dictionary, const char* key, PdfObject& result)
{
    dictionary.lookup(key, result);
    return result.is(ObjectKind::name);
}

// A password as revisions 5 and 6 take it: its SASLprep form first, then
// the bytes as given when they differ, each cut to 127 bytes. Trying the
// given bytes as well is deliberate: writers that skip SASLprep key their
// files with the bytes their user typed, and this reader took every password
// as its bytes before it prepared them, so every password that opened a
// file still opens it. A password that is not UTF-8, or that the profile
// refuses (prohibited characters, mixed directions), has no prepared form
// and is tried as its bytes alone.
struct Aes256Password {
    uint8_t prepared[kMaxPasswordBytes];
    uint8_t given[kMaxPasswordBytes];
    int32_t preparedLength;  // -1: no prepared form
    int32_t givenLength;

    explicit Aes256Password(const PdfString* password)
    {
        const uint8_t* bytes = password ? reinterpret_cast<const uint8_t*>(password->chars) : nullptr;
        int32_t length = password && bytes ? password->length : 0;
        preparedLength = saslPrep(bytes, length, prepared, kMaxPasswordBytes);
        givenLength = length > kMaxPasswordBytes ? kMaxPasswordBytes : length;
        if (givenLength > 0)
            std::memcpy(given, bytes, size_t(givenLength));
    }
    ~Aes256Password()
    {
        sys::wipeMemory(prepared, sizeof prepared);
        sys::wipeMemory(given, sizeof given);
    }
    Aes256Password(const Aes256Password&) = delete;
    Aes256Password& operator=(const Aes256Password&) = delete;

    // The candidates in the order they are tried; answers how many.
    int32_t candidates(const uint8_t* bytes[2], int32_t lengths[2]) const
    {
        int32_t count = 0;
        if (preparedLength >= 0) {
            bytes[count] = prepared;
            lengths[count++] = preparedLength;
        }
        if (preparedLength != givenLength || std::memcmp(prepared, given, size_t(givenLength)) != 0) {
            bytes[count] = given;
            lengths[count++] = givenLength;
        }
        return count;
    }
};

// One side's test: the hash of the password with the validation salt must
// give the stored hash; the key salt's hash then unwraps the file key.
bool testAndUnwrap(const PdfString* password, const uint8_t* stored, const uint8_t* extra, int32_t extraLength,
                   const uint8_t* wrappedKey, bool revision6, uint8_t fileKey[32], bool& prepared)
{
    Aes256Password candidate(password);
    const uint8_t* bytes[2];
    int32_t lengths[2];
    int32_t count = candidate.candidates(bytes, lengths);
    uint8_t hash[kHashLength];
    bool unwrapped = false;
    for (int32_t i = 0; i < count; ++i) {
        if (!aes256PasswordHash(bytes[i], lengths[i], stored + kHashLength, extra, extraLength, revision6, hash) ||
            std::memcmp(hash, stored, kHashLength) != 0)
            continue;
        static const uint8_t kZeroVector[kAesBlockLength] = {};
        unwrapped = aes256PasswordHash(bytes[i], lengths[i], stored + kHashLength + kSaltLength, extra, extraLength,
                                       revision6, hash) &&
                    aesCbcDecrypt(hash, kHashLength, kZeroVector, wrappedKey, fileKey, kHashLength);
        prepared = unwrapped && bytes[i] == candidate.prepared && count == 2;
        // A password whose validation hash matched is the right one: the
        // other spelling cannot match as well.
        break;
    }
    sys::wipeMemory(hash, sizeof hash);
    return unwrapped;
}

}  // namespace

int32_t SecurityHandler::decryptStream(int32_t num, int32_t gen, uint8_t* data, int32_t length) const
{
    uint8_t key[kMd5DigestLength];
    switch (streamMethod) {
    case CryptMethod::none:
        return length;
    case CryptMethod::rc4: {
        int32_t keyBytes = deriveObjectKey(fileKey, keyLength, num, gen, false, key);
        rc4(key, size_t(keyBytes), data, data, size_t(length));
        return length;
    }
    case CryptMethod::aesV2:
        deriveObjectKey(fileKey, keyLength, num, gen, true, key);
        return aesDecrypt(key, kMd5DigestLength, data, length);
    case CryptMethod::aesV3:
        return aesDecrypt(fileKey, 32, data, length);
    case CryptMethod::unknown:
        break;
    }
    return 0;
}

bool streamCryptMethod(const PdfDictionary& encrypt, int32_t version, CryptMethod& method)
{
    if (version < 4) {
        method = CryptMethod::rc4;
        return true;
    }
    PdfObject filterName;
    PdfObject filters;
    PdfObject filter;
    PdfObject cfm;
    bool known = true;
    method = CryptMethod::none;
    if (nameInDictionary(encrypt, "StmF", filterName) && !filterName.matchesName("Identity")) {
        encrypt.lookup("CF", filters);
        if (filters.is(ObjectKind::dictionary))
            filters.dictionaryValue()->lookup(filterName.nameText(), filter);
        if (filter.is(ObjectKind::dictionary))
            nameInDictionary(*filter.dictionaryValue(), "CFM", cfm);
        if (cfm.matchesName("V2"))
            method = CryptMethod::rc4;
        else if (cfm.matchesName("AESV2"))
            method = CryptMethod::aesV2;
        else if (cfm.matchesName("AESV3"))
            method = CryptMethod::aesV3;
        else if (!cfm.matchesName("None"))
            known = false;
    }
    filterName.release();
    filters.release();
    filter.release();
    cfm.release();
    return known;
}

bool aes256PasswordHash(const uint8_t* password, int32_t passwordLength, const uint8_t salt[8],
                        const uint8_t* extra, int32_t extraLength, bool revision6, uint8_t hash[32])
{
    if (passwordLength < 0 || passwordLength > kMaxPasswordBytes || (extraLength != 0 && extraLength != 48))
        return false;
    uint8_t first[kMaxPasswordBytes + kSaltLength + kUserDataLength];
    std::memcpy(first, password, size_t(passwordLength));
    std::memcpy(first + passwordLength, salt, kSaltLength);
    if (extraLength)
        std::memcpy(first + passwordLength + kSaltLength, extra, size_t(extraLength));
    uint8_t k[64];
    bool hashed = sha2(256, first, size_t(passwordLength + kSaltLength + extraLength), k);
    sys::wipeMemory(first, sizeof first);
    if (!hashed || !revision6) {
        if (hashed)
            std::memcpy(hash, k, kHashLength);
        sys::wipeMemory(k, sizeof k);
        return hashed;
    }

    // The largest block: 127 password bytes, a 64-byte hash and 48 bytes of
    // U, 64 times over; a multiple of the AES block as every one is.
    const size_t largest = size_t(kMaxPasswordBytes + 64 + kUserDataLength) * kHashRepeats;
    uint8_t* block = static_cast<uint8_t*>(sys::heapAlloc(largest));
    uint8_t* encrypted = static_cast<uint8_t*>(sys::heapAlloc(largest));
    bool done = block && encrypted;
    int32_t kLength = 32;
    for (int32_t round = 1; done; ++round) {
        size_t unit = size_t(passwordLength + kLength + extraLength);
        for (int32_t i = 0; i < kHashRepeats; ++i) {
            uint8_t* at = block + unit * size_t(i);
            std::memcpy(at, password, size_t(passwordLength));
            std::memcpy(at + passwordLength, k, size_t(kLength));
            if (extraLength)
                std::memcpy(at + passwordLength + kLength, extra, size_t(extraLength));
        }
        size_t total = unit * kHashRepeats;
        if (!aesCbcEncrypt(k, 16, k + 16, block, encrypted, total)) {
            done = false;
            break;
        }
        int32_t sum = 0;
        for (size_t i = 0; i < 16; ++i)
            sum += encrypted[i];
        static const int32_t kBits[3] = {256, 384, 512};
        int32_t bits = kBits[sum % 3];
        if (!sha2(bits, encrypted, total, k)) {
            done = false;
            break;
        }
        kLength = bits / 8;
        if (round >= kMinimumRounds && int32_t(encrypted[total - 1]) <= round - 32)
            break;
    }
    // The blocks repeat the password; every hash on the way leads to it.
    sys::wipeMemory(block, largest);
    sys::wipeMemory(encrypted, largest);
    std::free(block);
    std::free(encrypted);
    if (done)
        std::memcpy(hash, k, kHashLength);
    sys::wipeMemory(k, sizeof k);
    return done;
}

int32_t permsMismatch(const uint8_t fileKey[32], const uint8_t* perms, int32_t permsLength, int32_t permissions,
                      bool encryptMetadata)
{
    if (!perms || permsLength != int32_t(kAesBlockLength))
        return kPermsAbsent;
    uint8_t plain[kAesBlockLength];
    int32_t mismatch = 0;
    if (!aesEcbDecryptBlock(fileKey, perms, plain) || std::memcmp(plain + 9, "adb", 3) != 0) {
        mismatch = kPermsUndecrypted;
    } else {
        uint32_t stored = uint32_t(plain[0]) | uint32_t(plain[1]) << 8 | uint32_t(plain[2]) << 16 |
                          uint32_t(plain[3]) << 24;
        if (stored != uint32_t(permissions))
            mismatch |= kPermsPermissionsDiffer;
        if (plain[8] != (encryptMetadata ? 'T' : 'F'))
            mismatch |= kPermsMetadataDiffers;
    }
    sys::wipeMemory(plain, sizeof plain);
    return mismatch;
}

bool authenticateAes256(const uint8_t* ownerKey, const uint8_t* userKey, const uint8_t* ownerKeyEnc,
                        const uint8_t* userKeyEnc, int32_t permissions, int32_t revision,
                        const PdfString* ownerPassword, const PdfString* userPassword, int32_t openMode,
                        uint8_t fileKey[32], bool& passwordPrepared)
{
    bool revision6 = revision >= 6;
    passwordPrepared = false;
    if (testAndUnwrap(ownerPassword, ownerKey, userKey, kUserDataLength, ownerKeyEnc, revision6, fileKey,
                      passwordPrepared))
        return true;
    uint32_t allowed = uint32_t(permissions);
    if (openMode == kOpenForModification && (allowed & (kPermitModify | kPermitAssemble)) == 0)
        return false;
    return testAndUnwrap(userPassword, userKey, nullptr, 0, userKeyEnc, revision6, fileKey, passwordPrepared);
}

}  // namespace vn
