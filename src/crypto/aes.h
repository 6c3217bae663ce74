// AES in CBC and ECB mode and the SHA-2 digests, as the newer standard
// security handler needs them. The work is done by OpenSSL's libcrypto,
// loaded at the first call; without it every call answers false.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vn {

constexpr size_t kAesBlockLength = 16;

// CBC decryption without padding of length bytes (a multiple of 16) with a
// 16- or 32-byte key; in and out may be the same buffer. False when the
// library refuses (a bad key length or length).
bool aesCbcDecrypt(const uint8_t* key, size_t keyLength, const uint8_t iv[kAesBlockLength], const uint8_t* in,
                   uint8_t* out, size_t length);
// CBC encryption without padding, same rules.
bool aesCbcEncrypt(const uint8_t* key, size_t keyLength, const uint8_t iv[kAesBlockLength], const uint8_t* in,
                   uint8_t* out, size_t length);
// One block decrypted in ECB mode with a 32-byte key.
bool aesEcbDecryptBlock(const uint8_t key[32], const uint8_t in[kAesBlockLength], uint8_t out[kAesBlockLength]);

// SHA-256, SHA-384 or SHA-512 (bits 256, 384, 512) of one byte run into
// digest, which holds bits / 8 bytes. False for other sizes.
bool sha2(int32_t bits, const void* data, size_t length, uint8_t* digest);

}  // namespace vn
