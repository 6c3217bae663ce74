// Any bytes as a password through SASLprep: bytes that are no UTF-8 are
// refused, and a result that was not cut is UTF-8 again.
#include <cstdint>
#include <cstdlib>

#include "crypto/saslprep.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Passwords are short; NFKC may make one up to eighteen times longer.
    if (size > 1024)
        size = 1024;
    static uint8_t out[18 * 1024 + 1];
    int32_t length = vn::saslPrep(data, int32_t(size), out, int32_t(sizeof out));
    if (length >= 0 && !vn::isUtf8Text(data, int32_t(size)))
        std::abort();
    if (length >= 0 && length < int32_t(sizeof out) && !vn::isUtf8Text(out, length))
        std::abort();
    uint8_t cut[127];
    int32_t cutLength = vn::saslPrep(data, int32_t(size), cut, int32_t(sizeof cut));
    if (cutLength != (length < 0 ? -1 : (length < 127 ? length : 127)))
        std::abort();
    return 0;
}
