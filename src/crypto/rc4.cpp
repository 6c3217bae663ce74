/*
 * Shuffles box by the key in init, then lets crypt step through it and xor one key stream byte
 * onto each input byte; init must come first.
 */
#include "crypto/rc4.h"

namespace vn {

void Rc4::init(const uint8_t* key, size_t keyLength)
{
    static const uint8_t kZeroKey = 0;
    // The modulo below needs a length above zero.
    if (keyLength == 0) {
        key = &kZeroKey;
        keyLength = 1;
    }
    if (keyLength > 256)
        keyLength = 256;
    for (int k = 0; k < 256; ++k)
        box[k] = uint8_t(k);
    uint8_t mix = 0;
    for (int k = 0; k < 256; ++k) {
        // A short key repeats: with 5 bytes, step 7 uses key[2].
        mix = uint8_t(mix + box[k] + key[size_t(k) % keyLength]);
        uint8_t swap = box[k];
        box[k] = box[mix];
        box[mix] = swap;
    }
    i = 0;
    j = 0;
}

void Rc4::crypt(const uint8_t* in, uint8_t* out, size_t length)
{
    for (size_t n = 0; n < length; ++n) {
        i = uint8_t(i + 1);
        j = uint8_t(j + box[i]);
        uint8_t swap = box[i];
        box[i] = box[j];
        box[j] = swap;
        out[n] = in[n] ^ box[uint8_t(box[i] + box[j])];
    }
}

void rc4(const uint8_t* key, size_t keyLength, const uint8_t* in, uint8_t* out, size_t length)
{
    Rc4 cipher;
    cipher.init(key, keyLength);
    cipher.crypt(in, out, length);
}

}  // namespace vn
