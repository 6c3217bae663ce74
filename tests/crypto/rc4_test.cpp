/*
 * Checks the RC4 code against published cipher texts and key streams, then checks that one cipher
 * object fed in pieces gives the same bytes as a single call. The cipher XORs its key stream with
 * the data, so zero input shows the stream itself and a second pass with the same key restores the
 * plain text.
 */
#include <gtest/gtest.h>

#include "support/hex_text.h"

#include <cstring>
#include <string>

#include "crypto/rc4.h"

namespace vn {
namespace {

std::string hex(const uint8_t* bytes, size_t count) { return test::hexText(bytes, count, true); }

struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// The classic published examples.
const Vector kVectors[] = {
    {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
    {"Wiki", "pedia", "1021BF0420"},
    {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
};

TEST(Rc4, EncryptsThePublishedExamples)
{
    for (const Vector& vector : kVectors) {
        size_t length = std::strlen(vector.plain);
        // The longest plain text here has 14 bytes; a vector of more than 64 would overrun this
        // buffer.
        uint8_t out[64];
        rc4(reinterpret_cast<const uint8_t*>(vector.key), std::strlen(vector.key),
            reinterpret_cast<const uint8_t*>(vector.plain), out, length);
        EXPECT_EQ(hex(out, length), vector.cipher) << vector.key;
    }
}

// RFC 6229: the key stream of the 40-bit key 0102030405 at offsets 0 and 16,
// and of the 128-bit key 0102...10 at offset 0.
TEST(Rc4, ProducesTheRfc6229KeyStreams)
{
    const uint8_t key40[5] = {1, 2, 3, 4, 5};
    uint8_t zeros[32] = {};
    uint8_t stream[32];
    rc4(key40, sizeof key40, zeros, stream, sizeof stream);
    EXPECT_EQ(hex(stream, 16), "B2396305F03DC027CCC3524A0A1118A8");
    EXPECT_EQ(hex(stream + 16, 16), "6982944F18FC82D589C403A47A0D0919");

    uint8_t key128[16];
    for (int i = 0; i < 16; ++i)
        key128[i] = uint8_t(i + 1);
    rc4(key128, sizeof key128, zeros, stream, 16);
    EXPECT_EQ(hex(stream, 16), "9AC7CC9A609D1EF7B2932899CDE41B97");
}

TEST(Rc4, ContinuesTheKeyStreamAcrossCallsAndInPlace)
{
    const uint8_t key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16};
    // 300 bytes is longer than the 256-byte RC4 state, so the index into it wraps.
    uint8_t data[300];
    for (int i = 0; i < 300; ++i)
        data[i] = uint8_t(i * 7);
    uint8_t whole[300];
    rc4(key, sizeof key, data, whole, sizeof data);

    Rc4 cipher;
    cipher.init(key, sizeof key);
    uint8_t pieces[300];
    std::memcpy(pieces, data, sizeof data);
    // Source and target are the same buffer, and 1 + 150 + 149 makes up the 300 bytes; a state
    // lost between calls would garble what follows the first byte.
    cipher.crypt(pieces, pieces, 1);
    cipher.crypt(pieces + 1, pieces + 1, 150);
    cipher.crypt(pieces + 151, pieces + 151, 149);
    EXPECT_EQ(0, std::memcmp(whole, pieces, sizeof whole));

    uint8_t back[300];
    rc4(key, sizeof key, whole, back, sizeof whole);
    EXPECT_EQ(0, std::memcmp(back, data, sizeof data));
}

}  // namespace
}  // namespace vn
