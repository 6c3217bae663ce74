/*
 * Hashes the file key with the object's number and generation to get that object's own key.
 */
#include "crypto/object_key.h"

namespace vn {

int32_t deriveObjectKey(const uint8_t* fileKey, int32_t keyLength, int32_t num, int32_t gen, bool aesSalt,
                        uint8_t key[kMd5DigestLength])
{
    const uint8_t suffix[9] = {uint8_t(num), uint8_t(num >> 8), uint8_t(num >> 16), uint8_t(gen), uint8_t(gen >> 8),
                               's', 'A', 'l', 'T'};
    Md5 digest;
    digest.init();
    digest.update(fileKey, size_t(keyLength));
    digest.update(suffix, aesSalt ? 9 : 5);
    digest.final(key);
    // A 5-byte file key gives 10 bytes; a 16-byte one would give 21 and is held to 16.
    int32_t length = keyLength + 5;
    return aesSalt || length > int32_t(kMd5DigestLength) ? int32_t(kMd5DigestLength) : length;
}

}  // namespace vn
