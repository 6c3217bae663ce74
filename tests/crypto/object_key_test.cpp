// Object keys against digests computed apart (Python's hashlib) from the
// same file key, object 70000 and generation 2.
#include <gtest/gtest.h>

#include <string>

#include "crypto/object_key.h"
#include "support/hex_text.h"

namespace vn {
namespace {

TEST(ObjectKey, TheDigestOfKeyNumberGenerationAndSaltCutToItsLength)
{
    struct Case {
        int32_t keyLength;
        bool aesSalt;
        int32_t length;
        const char* key;
    };
    // Without salt a 5-byte key expects 5 + 5 = 10 bytes, while 16 + 5 = 21 stops at the 16 bytes
    // of a digest; with salt both key lengths expect 16.
    const Case cases[] = {
        {5, false, 10, "ad3c270c86482de45512"},
        {16, false, 16, "4aa771d30ea82b8e472d7648d4ffb726"},
        {16, true, 16, "fed3ca95edd5af17c44751566f95512b"},
        {5, true, 16, "8ad2f4f3193385ee13b33120b3a0e473"},
    };
    uint8_t fileKey[32];
    for (int32_t i = 0; i < 32; ++i)
        fileKey[i] = uint8_t(0x10 + i);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keyLength) + (c.aesSalt ? " with salt" : ""));
        uint8_t key[kMd5DigestLength];
        // Object 70000 is 0x11170, so the number needs a third byte.
        int32_t length = deriveObjectKey(fileKey, c.keyLength, 70000, 2, c.aesSalt, key);
        // Stops here on a wrong length, which would otherwise size the read of key below.
        ASSERT_EQ(length, c.length);
        EXPECT_EQ(test::hexText(key, size_t(length)), c.key);
    }
}

}  // namespace
}  // namespace vn
