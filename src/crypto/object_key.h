// The key of one object of an encrypted file under its file key, for RC4
// and for AES-128.
#pragma once

#include <cstdint>

#include "crypto/md5.h"

namespace vn {

// The MD5 digest of the file key's keyLength bytes, the object number (3
// bytes) and generation (2 bytes) least significant first, and with aesSalt
// "sAlT", into key. Answers the key's length: keyLength + 5 bytes at most
// 16, always 16 with aesSalt.
int32_t deriveObjectKey(const uint8_t* fileKey, int32_t keyLength, int32_t num, int32_t gen, bool aesSalt,
                        uint8_t key[kMd5DigestLength]);

}  // namespace vn
