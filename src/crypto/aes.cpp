/*
 * Runs AES and the SHA-2 digests through function pointers taken from libcrypto. Each public call
 * first asks crypto() for the filled table and answers false when there is none. The three AES
 * calls then meet in runCipher, which makes a fresh cipher context for each run, so no key or
 * chaining state passes from one call to the next. The table is the only shared data, and it is
 * only read once its pointer is published. Failures inside the library go through libraryFailed,
 * refused arguments do not.
 */
#include "crypto/aes.h"

#include <climits>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "crypto/system_library.h"
#include "platform/heap.h"

namespace vn {

namespace {

// Loaded at its first use rather than with the filter: most files are not
// encrypted with AES, and loading the library costs a process more time
// than describing a small file does.
constexpr char kCryptoLibrary[] = "libcrypto.so.3";

// decltype takes the signatures from the OpenSSL headers without using the functions themselves,
// so these fields make no link-time reference to the library.
struct Crypto {
    decltype(&EVP_CIPHER_CTX_new) newContext;
    decltype(&EVP_CIPHER_CTX_free) freeContext;
    decltype(&EVP_CipherInit_ex) init;
    decltype(&EVP_CIPHER_CTX_set_padding) setPadding;
    decltype(&EVP_CipherUpdate) update;
    decltype(&EVP_CipherFinal_ex) finish;
    decltype(&EVP_aes_128_cbc) aes128Cbc;
    decltype(&EVP_aes_256_cbc) aes256Cbc;
    decltype(&EVP_aes_256_ecb) aes256Ecb;
    decltype(&SHA256) sha256;
    decltype(&SHA384) sha384;
    decltype(&SHA512) sha512;
    decltype(&ERR_clear_error) clearError;
};

const Crypto* loadCrypto()
{
    // Filled under the loader's lock, before the pointer to it is published.
    static Crypto crypto;
    SystemLibrary library(kCryptoLibrary);
    // All names must be found, since callers use the pointers unchecked. On a miss the library is
    // unloaded by its holder's destructor; pointers already stored are then stale, but null is
    // answered and the next attempt fills them again.
    bool found = library.resolve("EVP_CIPHER_CTX_new", crypto.newContext) &&
                 library.resolve("EVP_CIPHER_CTX_free", crypto.freeContext) &&
                 library.resolve("EVP_CipherInit_ex", crypto.init) &&
                 library.resolve("EVP_CIPHER_CTX_set_padding", crypto.setPadding) &&
                 library.resolve("EVP_CipherUpdate", crypto.update) &&
                 library.resolve("EVP_CipherFinal_ex", crypto.finish) &&
                 library.resolve("EVP_aes_128_cbc", crypto.aes128Cbc) &&
                 library.resolve("EVP_aes_256_cbc", crypto.aes256Cbc) &&
                 library.resolve("EVP_aes_256_ecb", crypto.aes256Ecb) && library.resolve("SHA256", crypto.sha256) &&
                 library.resolve("SHA384", crypto.sha384) && library.resolve("SHA512", crypto.sha512) &&
                 library.resolve("ERR_clear_error", crypto.clearError);
    return found && library.keep() ? &crypto : nullptr;
}

// The library's functions, or null when it cannot be loaded.
const Crypto* crypto()
{
    static std::atomic<const Crypto*> loaded{nullptr};
    static SpinLock lock = {0};
    return loadOnce(loaded, lock, loadCrypto);
}

// With sound arguments the library fails only when its memory runs out; its
// error queue is emptied, since it holds blocks until the thread ends.
bool libraryFailed(const Crypto& library)
{
    library.clearError();
    sys::noteOutOfMemory();
    // Always false, so a caller can return it directly or put it after ||.
    return false;
}

const EVP_CIPHER* cbcCipher(const Crypto& library, size_t keyLength)
{
    // Other lengths, such as the 24 bytes of AES-192, give null, which runCipher refuses before it
    // makes a context.
    if (keyLength == 16)
        return library.aes128Cbc();
    if (keyLength == 32)
        return library.aes256Cbc();
    return nullptr;
}

bool runCipher(const Crypto& library, const EVP_CIPHER* cipher, const uint8_t* key, const uint8_t* iv,
               const uint8_t* in, uint8_t* out, size_t length, int encrypt)
{
    // Without padding only whole blocks can be run: 32 bytes pass, 20 do not. The upper limit is
    // there because EVP_CipherUpdate takes its length as an int.
    if (!cipher || length % kAesBlockLength != 0 || length > size_t(INT_MAX))
        return false;
    EVP_CIPHER_CTX* context = library.newContext();
    if (!context)
        return libraryFailed(library);
    int written = 0;
    int tail = 0;
    // Padding is on by default and must go off before the data: encryption would add a block, and
    // decryption would hold back the last one and check it for padding. An empty run skips update
    // and only finishes.
    bool done = library.init(context, cipher, nullptr, key, iv, encrypt) == 1 &&
                library.setPadding(context, 0) == 1 &&
                (length == 0 || library.update(context, out, &written, in, int(length)) == 1) &&
                library.finish(context, out + written, &tail) == 1;
    // Freed before done is looked at, so both outcomes release the context and the key schedule in
    // it.
    library.freeContext(context);
    if (!done)
        return libraryFailed(library);
    return size_t(written + tail) == length;
}

bool runCbc(const uint8_t* key, size_t keyLength, const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t length,
            int encrypt)
{
    const Crypto* library = crypto();
    return library && runCipher(*library, cbcCipher(*library, keyLength), key, iv, in, out, length, encrypt);
}

}  // namespace

bool aesCbcDecrypt(const uint8_t* key, size_t keyLength, const uint8_t iv[kAesBlockLength], const uint8_t* in,
                   uint8_t* out, size_t length)
{
    return runCbc(key, keyLength, iv, in, out, length, 0);
}

bool aesCbcEncrypt(const uint8_t* key, size_t keyLength, const uint8_t iv[kAesBlockLength], const uint8_t* in,
                   uint8_t* out, size_t length)
{
    return runCbc(key, keyLength, iv, in, out, length, 1);
}

bool aesEcbDecryptBlock(const uint8_t key[32], const uint8_t in[kAesBlockLength], uint8_t out[kAesBlockLength])
{
    const Crypto* library = crypto();
    // ECB has no chaining, hence the null iv.
    return library && runCipher(*library, library->aes256Ecb(), key, nullptr, in, out, kAesBlockLength, 0);
}

bool sha2(int32_t bits, const void* data, size_t length, uint8_t* digest)
{
    const Crypto* library = crypto();
    if (!library)
        return false;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // The one-shot digests fetch their method and context from the heap.
    switch (bits) {
    case 256:
        // SHA256 answers the digest pointer, which reads as true, or null on failure.
        return library->sha256(bytes, length, digest) || libraryFailed(*library);
    case 384:
        return library->sha384(bytes, length, digest) || libraryFailed(*library);
    case 512:
        return library->sha512(bytes, length, digest) || libraryFailed(*library);
    default:
        return false;
    }
}

}  // namespace vn
