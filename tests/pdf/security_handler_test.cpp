// Stream decryption of the security handler: RC4 and AES-128 object keys,
// AES-256 with the file key, and what damaged AES data comes to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/aes.h"
#include "crypto/md5.h"
#include "crypto/rc4.h"
#include "pdf/security_handler.h"

namespace vn {
namespace {

SecurityHandler handler(CryptMethod method, int32_t keyLength)
{
    // Fields not set here are zero. The key bytes count up from 0x10, so a length of 5 gives 10 11
    // 12 13 14; the tests go up to 32 bytes.
    SecurityHandler h = {};
    h.streamMethod = method;
    h.keyLength = keyLength;
    for (int32_t i = 0; i < keyLength; ++i)
        h.fileKey[i] = uint8_t(0x10 + i);
    return h;
}

// The object key as the format defines it, computed here independently.
std::vector<uint8_t> objectKey(const SecurityHandler& h, int32_t num, int32_t gen, bool aes)
{
    // The file key is followed by three bytes of the object number and two of the generation, low
    // byte first. Object 70000 (0x11170), generation 2, adds 70 11 01 02 00.
    std::vector<uint8_t> input(h.fileKey, h.fileKey + h.keyLength);
    for (uint8_t b : {uint8_t(num), uint8_t(num >> 8), uint8_t(num >> 16), uint8_t(gen), uint8_t(gen >> 8)})
        input.push_back(b);
    // The salt makes the AES key differ from the RC4 key of the same object.
    if (aes)
        input.insert(input.end(), {'s', 'A', 'l', 'T'});
    uint8_t digest[16];
    md5(input.data(), input.size(), digest);
    // RC4 keys are five bytes longer than the file key, up to 16: lengths 5, 7 and 16 give 10, 12
    // and 16.
    size_t length = aes ? 16 : std::min<size_t>(size_t(h.keyLength) + 5, 16);
    return std::vector<uint8_t>(digest, digest + length);
}

// IV || AES-CBC of plain, which is a whole number of blocks.
std::vector<uint8_t> aesData(const uint8_t* key, size_t keyLength, const std::string& plain)
{
    std::vector<uint8_t> out(16 + plain.size());
    // The vector is not all zeros, so a reader that failed to apply it would get a wrong first
    // block.
    for (int i = 0; i < 16; ++i)
        out[size_t(i)] = uint8_t(i * 7);
    // No padding is added here; the caller's text already includes it, which lets a case encrypt
    // malformed padding.
    EXPECT_TRUE(aesCbcEncrypt(key, keyLength, out.data(), reinterpret_cast<const uint8_t*>(plain.data()),
                              out.data() + 16, plain.size()));
    return out;
}

// The data is taken by value because decryption works in place; the returned length then says how
// much of the buffer counts.
std::string decrypted(const SecurityHandler& h, int32_t num, int32_t gen, std::vector<uint8_t> data)
{
    int32_t length = h.decryptStream(num, gen, data.data(), int32_t(data.size()));
    return std::string(reinterpret_cast<const char*>(data.data()), size_t(length));
}

TEST(SecurityHandler, Rc4UsesTheObjectKeyOfItsLength)
{
    for (int32_t keyLength : {5, 7, 16}) {
        SecurityHandler h = handler(CryptMethod::rc4, keyLength);
        std::string text = "1 0 2 5 << /Type /Page >>";
        // An object number above 65535 brings the third number byte into the key.
        std::vector<uint8_t> key = objectKey(h, 70000, 2, false);
        std::vector<uint8_t> data(text.begin(), text.end());
        // RC4 is its own inverse, so the same call serves to encrypt.
        rc4(key.data(), key.size(), data.data(), data.data(), data.size());
        EXPECT_EQ(decrypted(h, 70000, 2, data), text) << keyLength;
    }
}

TEST(SecurityHandler, AesDataAndItsDamage)
{
    SecurityHandler aes128 = handler(CryptMethod::aesV2, 16);
    SecurityHandler aes256 = handler(CryptMethod::aesV3, 32);
    std::vector<uint8_t> key128 = objectKey(aes128, 12, 0, true);
    const std::string text = "0123456789abcdef-and more";  // 25 bytes
    struct Case {
        const char* what;
        std::string plain;  // as encrypted, padding included
        size_t cut;         // bytes taken off the end of the encrypted data
        std::string expected;
    };
    // Text and seven padding bytes make 32, or 48 with the vector. Cutting 5 leaves 27 bytes after
    // the vector, one whole block of 16; cutting 32 leaves just the vector, and cutting 40 only 8
    // bytes of it.
    const Case cases[] = {
        {"seven bytes of padding", text + std::string(7, '\x07'), 0, text},
        {"a whole block of padding", text.substr(0, 16) + std::string(16, '\x10'), 0, text.substr(0, 16)},
        {"padding that does not read as PKCS#5 is kept", text + "\x01\x02\x03\x04\x05\x06\x07", 0,
         text + "\x01\x02\x03\x04\x05\x06\x07"},
        {"a pad value past the block is kept", text.substr(0, 16) + std::string(16, '\x20'), 0,
         text.substr(0, 16) + std::string(16, '\x20')},
        {"a torn last block is cut", text + std::string(7, '\x07'), 5, text.substr(0, 16)},
        {"nothing but the vector", text + std::string(7, '\x07'), 32, ""},
        {"less than the vector", text + std::string(7, '\x07'), 40, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const SecurityHandler* h : {&aes128, &aes256}) {
            bool small = h == &aes128;
            // AES-256 takes the file key directly, with no key per object.
            std::vector<uint8_t> data = aesData(small ? key128.data() : h->fileKey, small ? 16 : 32, c.plain);
            data.resize(data.size() - c.cut);
            EXPECT_EQ(decrypted(*h, 12, 0, data), c.expected) << (small ? "AES-128" : "AES-256");
        }
    }
}

TEST(SecurityHandler, UnknownFiltersReadAsEmptyAndNoneAsStored)
{
    // Three bytes are no whole AES block, so "abc" can only come back if the data is left alone.
    std::vector<uint8_t> data = {'a', 'b', 'c'};
    EXPECT_EQ(decrypted(handler(CryptMethod::none, 16), 1, 0, data), "abc");
    EXPECT_EQ(decrypted(handler(CryptMethod::unknown, 16), 1, 0, data), "");
}

}  // namespace
}  // namespace vn
