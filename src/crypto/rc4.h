// RC4 stream cipher. Encrypting and decrypting are the same operation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vn {

// A keyed cipher state; crypt continues the key stream where the last call
// ended. Keys of 1 to 256 bytes; a longer key uses its first 256 bytes, an
// empty one behaves as the single byte 0.
struct Rc4 {
    uint8_t box[256];
    uint8_t i;
    uint8_t j;

    void init(const uint8_t* key, size_t keyLength);
    // in and out may be the same buffer.
    void crypt(const uint8_t* in, uint8_t* out, size_t length);
};

// One run with a fresh key.
void rc4(const uint8_t* key, size_t keyLength, const uint8_t* in, uint8_t* out, size_t length);

}  // namespace vn
