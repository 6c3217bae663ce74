// Whether two names lead to one file, through any link or other name.
#pragma once

namespace vntool {

// True when both names are there and name the same file.
bool sameFile(const char* first, const char* second);

}  // namespace vntool
