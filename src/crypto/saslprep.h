// SASLprep (the stringprep profile for user names and passwords), as the
// AES-256 revisions of the standard security handler prepare passwords.
// The profile's tables and normalisation are GNU libidn's, loaded at the
// first call; without it every text is refused.
#pragma once

#include <cstdint>

namespace vn {

// Prepares the UTF-8 text of length bytes with stored-query rules
// (unassigned code points pass): non-ASCII spaces map to space, characters
// mapped to nothing go, NFKC normalises, prohibited characters and bidi
// violations refuse. Writes at most capacity bytes of the result to out and
// answers how many; -1 when the text is not UTF-8 (a NUL byte included) or
// the profile refuses it, or memory is short, and out is then untouched.
// Every working copy this side of the library is wiped before it is freed.
int32_t saslPrep(const uint8_t* text, int32_t length, uint8_t* out, int32_t capacity);

// True when the length bytes are well-formed UTF-8: shortest forms only, no
// surrogates, nothing above U+10FFFF, and no NUL.
bool isUtf8Text(const uint8_t* text, int32_t length);

}  // namespace vn
