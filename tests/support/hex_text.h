// Bytes as hexadecimal text, for comparing digests and key streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vn::test {

inline std::string hexText(const uint8_t* bytes, size_t count, bool upperCase = false)
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, upperCase ? "%02X" : "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

}  // namespace vn::test
