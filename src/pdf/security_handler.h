// What an opened encrypted document needs to read its encrypted streams:
// the method of its stream crypt filter and the file key the password
// gate found. Also the AES-256 password tests (revisions 5 and 6).
#pragma once

#include <cstdint>

namespace vn {

struct PdfString;
struct PdfDictionary;

enum class CryptMethod : int32_t {
    none,     // /Identity, /None: the data is stored as it is
    rc4,      // V1, V2, and /V2 crypt filters
    aesV2,    // AES-128 with object keys
    aesV3,    // AES-256 with the file key itself
    unknown,  // a crypt filter this reader does not know: the data reads as empty
};

constexpr int32_t kMaxFileKeyLength = 32;

// What disagrees between the AES-256 "Perms" entry (revisions 5 and 6) and
// the "P" and "EncryptMetadata" entries, bit by bit; such a file still opens.
constexpr int32_t kPermsAbsent = 1;             // no 16-byte "Perms" string
constexpr int32_t kPermsUndecrypted = 2;        // it does not decrypt to "adb" with the file key
constexpr int32_t kPermsPermissionsDiffer = 4;  // its permissions are not "P"
constexpr int32_t kPermsMetadataDiffers = 8;    // its "T" or "F" is not "EncryptMetadata"

struct SecurityHandler {
    CryptMethod streamMethod;
    int32_t version;    // "V"
    int32_t revision;   // "R"
    int32_t keyLength;  // bytes of fileKey in use
    uint8_t fileKey[kMaxFileKeyLength];
    // Revisions 5 and 6: 1 once "Perms" was checked against "P" and
    // "EncryptMetadata", with the kPerms... bits of what disagrees.
    int32_t permsChecked;
    int32_t permsMismatch;
    // 1 when the password opened the file in its SASLprep form and that
    // form differs from its bytes: a reader that takes passwords as their
    // bytes must be given the prepared form.
    int32_t passwordPrepared;

    // Decrypts the data of stream object (num, gen) in place and answers
    // its new length (AES drops the 16-byte vector and the padding); the
    // data of a method none is left as it is. A torn AES block is cut.
    int32_t decryptStream(int32_t num, int32_t gen, uint8_t* data, int32_t length) const;
};

// The stream method an "Encrypt" dictionary of version V names: RC4 below
// V4; from V4 the /CFM of the crypt filter that /StmF names (/Identity or
// no /StmF: none). Unknown filters answer false.
bool streamCryptMethod(const PdfDictionary& encrypt, int32_t version, CryptMethod& method);

// The revision 5 and 6 tests: the owner password against O (with the 48
// bytes of U as its extra data), then the user password against U. On
// success fileKey holds the 32-byte key from OE or UE. ownerKey, userKey
// hold at least 48 bytes, ownerKeyEnc and userKeyEnc 32. Each password is
// tried in its SASLprep form and then as its bytes, each cut to 127 bytes.
// A document opened for modification without its owner password needs
// permission to modify or to assemble. passwordPrepared tells whether the
// prepared form of the password that opened it did, where that differs
// from its bytes.
bool authenticateAes256(const uint8_t* ownerKey, const uint8_t* userKey, const uint8_t* ownerKeyEnc,
                        const uint8_t* userKeyEnc, int32_t permissions, int32_t revision,
                        const PdfString* ownerPassword, const PdfString* userPassword, int32_t openMode,
                        uint8_t fileKey[32], bool& passwordPrepared);

// What disagrees between the 16 bytes of "Perms" (AES-256-ECB with the file
// key: permissions least significant byte first, then at byte 8 "T" or "F"
// for EncryptMetadata, at bytes 9 to 11 "adb") and the dictionary's "P" and
// "EncryptMetadata": 0, or the kPerms... bits. A missing or
// misshapen "Perms" is kPermsAbsent; one that does not decrypt to "adb"
// is kPermsUndecrypted alone, since its other bytes then mean nothing.
int32_t permsMismatch(const uint8_t fileKey[32], const uint8_t* perms, int32_t permsLength, int32_t permissions,
                      bool encryptMetadata);

// The revision 6 hash of password, salt (8 bytes) and extra data (0 or 48
// bytes) into 32 bytes; revision 5 takes the first SHA-256 alone.
bool aes256PasswordHash(const uint8_t* password, int32_t passwordLength, const uint8_t salt[8],
                        const uint8_t* extra, int32_t extraLength, bool revision6, uint8_t hash[32]);

}  // namespace vn
