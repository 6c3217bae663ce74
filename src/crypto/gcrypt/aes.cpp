// AES and SHA-2 through libgcrypt, for the builds that link it in place of
// libcrypto (the Windows build: the distribution ships it for mingw).
#include "crypto/aes.h"

#include <gcrypt.h>

#include <cstring>

namespace vn {

namespace {

// The library must be initialised once before its first use; the version
// check does that, and is itself safe to call from several threads.
bool libraryReady()
{
    static const bool ready = [] {
        if (!gcry_check_version(GCRYPT_VERSION))
            return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}

int cbcAlgorithm(size_t keyLength)
{
    if (keyLength == 16)
        return GCRY_CIPHER_AES128;
    if (keyLength == 32)
        return GCRY_CIPHER_AES256;
    return 0;
}

bool runCipher(int algorithm, int mode, const uint8_t* key, size_t keyLength, const uint8_t* iv, const uint8_t* in,
               uint8_t* out, size_t length, bool encrypt)
{
    if (!algorithm || length % kAesBlockLength != 0 || !libraryReady())
        return false;
    if (length == 0)
        return true;
    gcry_cipher_hd_t cipher;
    if (gcry_cipher_open(&cipher, algorithm, mode, 0) != 0)
        return false;
    bool done = gcry_cipher_setkey(cipher, key, keyLength) == 0 &&
                (!iv || gcry_cipher_setiv(cipher, iv, kAesBlockLength) == 0);
    if (done) {
        // In place when in and out are the same buffer.
        gcry_error_t answer = in == out ? (encrypt ? gcry_cipher_encrypt(cipher, out, length, nullptr, 0)
                                                   : gcry_cipher_decrypt(cipher, out, length, nullptr, 0))
                                        : (encrypt ? gcry_cipher_encrypt(cipher, out, length, in, length)
                                                   : gcry_cipher_decrypt(cipher, out, length, in, length));
        done = answer == 0;
    }
    gcry_cipher_close(cipher);
    return done;
}

}  // namespace

bool aesCbcDecrypt(const uint8_t* key, size_t keyLength, const uint8_t iv[kAesBlockLength], const uint8_t* in,
                   uint8_t* out, size_t length)
{
    return runCipher(cbcAlgorithm(keyLength), GCRY_CIPHER_MODE_CBC, key, keyLength, iv, in, out, length, false);
}

bool aesCbcEncrypt(const uint8_t* key, size_t keyLength, const uint8_t iv[kAesBlockLength], const uint8_t* in,
                   uint8_t* out, size_t length)
{
    return runCipher(cbcAlgorithm(keyLength), GCRY_CIPHER_MODE_CBC, key, keyLength, iv, in, out, length, true);
}

bool aesEcbDecryptBlock(const uint8_t key[32], const uint8_t in[kAesBlockLength], uint8_t out[kAesBlockLength])
{
    return runCipher(GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_ECB, key, 32, nullptr, in, out, kAesBlockLength, false);
}

bool sha2(int32_t bits, const void* data, size_t length, uint8_t* digest)
{
    int algorithm;
    switch (bits) {
    case 256: algorithm = GCRY_MD_SHA256; break;
    case 384: algorithm = GCRY_MD_SHA384; break;
    case 512: algorithm = GCRY_MD_SHA512; break;
    default: return false;
    }
    if (!libraryReady())
        return false;
    gcry_md_hash_buffer(algorithm, digest, data, length);
    return true;
}

}  // namespace vn
