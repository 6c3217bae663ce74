#include "crypto/aes.h"

#include <climits>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "platform/heap.h"

namespace vn {

namespace {

// With sound arguments the library fails only when its memory runs out; its
// error queue is emptied, since it holds blocks until the thread ends.
bool libraryFailed()
{
    ERR_clear_error();
    sys::noteOutOfMemory();
    return false;
}

const EVP_CIPHER* cbcCipher(size_t keyLength)
{
    if (keyLength == 16)
        return EVP_aes_128_cbc();
    if (keyLength == 32)
        return EVP_aes_256_cbc();
    return nullptr;
}

bool runCipher(const EVP_CIPHER* cipher, const uint8_t* key, const uint8_t* iv, const uint8_t* in, uint8_t* out,
               size_t length, int encrypt)
{
    if (!cipher || length % kAesBlockLength != 0 || length > size_t(INT_MAX))
        return false;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context)
        return libraryFailed();
    int written = 0;
    int tail = 0;
    bool done = EVP_CipherInit_ex(context, cipher, nullptr, key, iv, encrypt) == 1 &&
                EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
                (length == 0 || EVP_CipherUpdate(context, out, &written, in, int(length)) == 1) &&
                EVP_CipherFinal_ex(context, out + written, &tail) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!done)
        return libraryFailed();
    return size_t(written + tail) == length;
}

}  // namespace

bool aesCbcDecrypt(const uint8_t* key, size_t keyLength, const uint8_t iv[kAesBlockLength], const uint8_t* in,
                   uint8_t* out, size_t length)
{
    return runCipher(cbcCipher(keyLength), key, iv, in, out, length, 0);
}

bool aesCbcEncrypt(const uint8_t* key, size_t keyLength, const uint8_t iv[kAesBlockLength], const uint8_t* in,
                   uint8_t* out, size_t length)
{
    return runCipher(cbcCipher(keyLength), key, iv, in, out, length, 1);
}

bool aesEcbDecryptBlock(const uint8_t key[32], const uint8_t in[kAesBlockLength], uint8_t out[kAesBlockLength])
{
    return runCipher(EVP_aes_256_ecb(), key, nullptr, in, out, kAesBlockLength, 0);
}

bool sha2(int32_t bits, const void* data, size_t length, uint8_t* digest)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // The one-shot digests fetch their method and context from the heap.
    switch (bits) {
    case 256:
        return SHA256(bytes, length, digest) || libraryFailed();
    case 384:
        return SHA384(bytes, length, digest) || libraryFailed();
    case 512:
        return SHA512(bytes, length, digest) || libraryFailed();
    default:
        return false;
    }
}

}  // namespace vn
