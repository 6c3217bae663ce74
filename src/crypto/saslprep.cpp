/*
 * Checks a text strictly as UTF-8 and then passes it through libidn's SASLprep profile. saslPrep
 * calls isUtf8Text before it loads or copies anything, so what reaches the library has no NUL that
 * would end it early. The profile function, once found, is kept in a static slot for later calls;
 * the working copies live only within one call.
 */
#include "crypto/saslprep.h"

#include <cstdlib>
#include <cstring>

#include <stringprep.h>

#include "crypto/system_library.h"
#include "platform/heap.h"
#include "platform/system_services.h"

namespace vn {

bool isUtf8Text(const uint8_t* text, int32_t length)
{
    if (length < 0 || (length > 0 && !text))
        return false;
    int32_t i = 0;
    while (i < length) {
        uint8_t lead = text[i];
        if (lead == 0)
            return false;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int32_t extra;
        uint32_t lowest;
        uint32_t code;
        // C0 and C1 could only begin overlong forms, and F5 upwards only values above U+10FFFF, so
        // neither has a branch.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            lowest = 0x80;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            lowest = 0x800;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            lowest = 0x10000;
            code = lead & 0x07u;
        } else {
            return false;
        }
        // The lead byte counts too: with 2 bytes left and extra 2, the last one is missing.
        if (length - i <= extra)
            return false;
        for (int32_t k = 1; k <= extra; ++k) {
            uint8_t next = text[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            // E2 82 AC gives 2, then 0x82, then 0x20AC.
            code = code << 6 | (next & 0x3Fu);
        }
        // Catches what the lead ranges let through: E0 80 80 is below 0x800, ED A0 80 is the
        // surrogate D800, F4 90 80 80 is 0x110000.
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

namespace {

// Loaded at its first use, as libcrypto is (see aes.cpp).
constexpr char kStringprepLibrary[] = "libidn.so.12";

using StringprepProfile = decltype(stringprep_profile);

StringprepProfile* loadProfile()
{
#ifdef VN_STRINGPREP_LINKED
    // The Windows build links the library in.
    return &stringprep_profile;
#else
    StringprepProfile* profile = nullptr;
    SystemLibrary library(kStringprepLibrary);
    // Without keep() the holder's destructor would unload the library and leave profile pointing
    // at code that is gone.
    return library.resolve("stringprep_profile", profile) && library.keep() ? profile : nullptr;
#endif
}

}  // namespace

int32_t saslPrep(const uint8_t* text, int32_t length, uint8_t* out, int32_t capacity)
{
    static std::atomic<StringprepProfile*> loaded{nullptr};
    static SpinLock lock = {0};
    if (capacity < 0 || !isUtf8Text(text, length))
        return -1;
    StringprepProfile* stringprepProfile = loadOnce(loaded, lock, loadProfile);
    if (!stringprepProfile)
        return -1;
    // The library takes a terminated text and gives one back from malloc.
    char* terminated = static_cast<char*>(sys::heapAlloc(size_t(length) + 1));
    if (!terminated)
        return -1;
    if (length > 0)
        std::memcpy(terminated, text, size_t(length));
    terminated[length] = '\0';
    char* prepared = nullptr;
    // Flags 0: unassigned code points are allowed, as for a stored query.
    int status = stringprepProfile(terminated, &prepared, "SASLprep", Stringprep_profile_flags(0));
    sys::wipeMemory(terminated, size_t(length) + 1);
    std::free(terminated);
    int32_t written = -1;
    if (status == STRINGPREP_MALLOC_ERROR)
        sys::noteOutOfMemory();
    if (status == STRINGPREP_OK && prepared) {
        size_t preparedLength = std::strlen(prepared);
        // A longer result is cut to capacity bytes; no terminator is written.
        written = preparedLength < size_t(capacity) ? int32_t(preparedLength) : capacity;
        if (written > 0)
            std::memcpy(out, prepared, size_t(written));
        sys::wipeMemory(prepared, preparedLength);
    }
    std::free(prepared);
    return written;
}

}  // namespace vn
