// The keywords and names that nearly every PDF repeats throughout, kept once
// in a static table. Tokens with one of these texts point into it instead of
// owning a copy: release never frees such a text and copy shares it, so the
// lexer allocates nothing for them.
#pragma once

#include <cstdint>

namespace vn {

// The shared copy of the length bytes at text, or null when they are not
// one of the shared texts.
const char* sharedText(const char* text, int32_t length);

// True when text points into the shared table.
bool isSharedText(const char* text);

// Frees a name, keyword or key text unless it is shared; null is ignored.
void releaseText(char* text);

}  // namespace vn
