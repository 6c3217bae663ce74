/*
 * Hashes bytes in 64-byte blocks, folding each into a four-word running state. Whole blocks go to
 * the transform straight from the caller's memory; only a remainder is copied into the context, to
 * be completed by the next update. The byte count serves twice, as the message length and, modulo
 * 64, as the fill of that partial block. Finishing feeds the padding through the ordinary update
 * and then writes out the state.
 */
#include "crypto/md5.h"

#include <cstring>

namespace vn {

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr uint8_t kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// count must stay within 1 to 31, since a shift by 32 is undefined; kShift holds 4 to 23.
uint32_t rotateLeft(uint32_t value, uint32_t count) { return (value << count) | (value >> (32 - count)); }

void transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t words[16];
    // Assembling words by shifts makes the result independent of host byte order and lets block
    // sit at any alignment.
    for (int i = 0; i < 16; ++i)
        words[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
                   uint32_t(block[i * 4 + 3]) << 24;

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            // Steps 16, 17 and 18 read words 1, 6 and 11; the odd multiplier makes each group of
            // 16 steps use every word once.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t rotated = rotateLeft(a + f + kSine[i] + words[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void Md5::init()
{
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
    byteCount = 0;
}

void Md5::update(const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Must be read before byteCount advances. With 60 bytes held and 10 arriving, 4 complete the
    // block and 6 start the next.
    size_t filled = size_t(byteCount % 64);
    byteCount += length;
    if (filled) {
        size_t take = 64 - filled < length ? 64 - filled : length;
        std::memcpy(block + filled, bytes, take);
        bytes += take;
        length -= take;
        if (filled + take < 64)
            return;
        transform(state, block);
    }
    while (length >= 64) {
        transform(state, bytes);
        bytes += 64;
        length -= 64;
    }
    if (length)
        std::memcpy(block, bytes, length);
}

void Md5::final(uint8_t digest[kMd5DigestLength])
{
    // Taken before the padding goes through update, which advances byteCount.
    uint64_t bitCount = byteCount * 8;
    uint8_t padding[72] = {0x80};
    size_t filled = size_t(byteCount % 64);
    // With 3 bytes held the pad is 53, and 3 + 53 + 8 fills one block; with 60 it is 60, filling
    // two. The pad is 1 to 64 bytes, so the 0x80 marker always fits and 72 bytes suffice.
    size_t padLength = filled < 56 ? 56 - filled : 120 - filled;
    for (int i = 0; i < 8; ++i)
        padding[padLength + i] = uint8_t(bitCount >> (8 * i));
    update(padding, padLength + 8);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            digest[i * 4 + k] = uint8_t(state[i] >> (8 * k));
}

void md5(const void* data, size_t length, uint8_t digest[kMd5DigestLength])
{
    Md5 context;
    context.init();
    context.update(data, length);
    context.final(digest);
}

}  // namespace vn
