/*
 * Checks the MD5 code in two ways: against fixed published digests, and against the output of the
 * md5sum program for pseudo-random data of chosen lengths. Both turn the raw digest into hex text,
 * so results compare as strings. The second test also drives a context through init, update and
 * final, in that order, and expects the same digest as the one-call form.
 */
#include <gtest/gtest.h>

#include "support/hex_text.h"

#include <cstdio>
#include <string>
#include <vector>

#include "crypto/md5.h"
#include "support/temp_dir.h"

namespace vn {
namespace {

std::string hex(const uint8_t* bytes, size_t count) { return test::hexText(bytes, count); }

std::string digestOf(const std::string& data)
{
    uint8_t digest[kMd5DigestLength];
    md5(data.data(), data.size(), digest);
    return hex(digest, sizeof digest);
}

struct Vector {
    const char* input;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Vector kRfcVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, MatchesTheRfcTestSuite)
{
    for (const Vector& vector : kRfcVectors)
        EXPECT_EQ(digestOf(vector.input), vector.digest) << '"' << vector.input << '"';
}

// Lengths around the 56- and 64-byte block edges and a long run, each hashed
// in one piece and in uneven pieces, against the system's md5sum.
TEST(Md5, AgreesWithMd5sumAcrossBlockEdges)
{
    if (std::system("command -v md5sum >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "md5sum is not installed";
    test::TempDir dir;
    // The generator state runs on from one length to the next, so the inputs differ in content as
    // well as in size, yet every run repeats them.
    uint32_t state = 12345;
    const size_t lengths[] = {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 65537};
    for (size_t length : lengths) {
        std::string data(length, '\0');
        for (char& c : data) {
            state = state * 1103515245u + 12345u;
            c = char(state >> 16);
        }
        std::string path = dir.write("data", data);
        FILE* pipe = popen(("md5sum " + path).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        // The 33rd byte stays zero and ends the string after the 32 hex digits are read.
        char expected[33] = {};
        ASSERT_EQ(std::fread(expected, 1, 32, pipe), 32u);
        pclose(pipe);

        EXPECT_EQ(digestOf(data), expected) << length << " bytes";

        Md5 context;
        context.init();
        // The steps run 1, 4, 13, 40, 24 and so on, between 1 and 97; for 55 bytes the pieces are
        // 1, 4, 13 and a clipped 37.
        for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 97 + 1)
            context.update(data.data() + at, std::min(step, data.size() - at));
        uint8_t digest[kMd5DigestLength];
        context.final(digest);
        EXPECT_EQ(hex(digest, sizeof digest), expected) << length << " bytes in pieces";
    }
}

}  // namespace
}  // namespace vn
