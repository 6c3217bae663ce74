// The system's random source, one form per platform: count bytes drawn
// afresh; false when the system gives none.
#pragma once

#include <cstdint>

namespace vn::sys {

bool systemRandomBytes(void* bytes, uint32_t count);

}  // namespace vn::sys
