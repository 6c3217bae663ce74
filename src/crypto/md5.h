// MD5 message digest (RFC 1321). Byte order is fixed by the algorithm, not by
// the machine, so the digest is the same on every platform.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vn {

constexpr size_t kMd5DigestLength = 16;

// An incremental digest: init, any number of updates, then final. After final
// the context must be initialised again before further use.
struct Md5 {
    uint32_t state[4];
    uint64_t byteCount;  // bytes hashed so far
    uint8_t block[64];   // a partial input block

    void init();
    void update(const void* data, size_t length);
    void final(uint8_t digest[kMd5DigestLength]);
};

// The digest of one byte run.
void md5(const void* data, size_t length, uint8_t digest[kMd5DigestLength]);

}  // namespace vn
