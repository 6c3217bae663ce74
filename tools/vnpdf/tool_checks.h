// Checks of the tool's arguments before they reach the filter, and the words
// that name a failure's cause beside the filter's result code.
#pragma once

#include <cstdint>
#include <string>

namespace vntool {

// Resolutions the tool passes on, in dots per inch.
constexpr int32_t kMinResolution = 1;
constexpr int32_t kMaxResolution = 10000;

// A whole decimal number from low to high, the whole text: true, or false
// after printing "vnpdf: OPTION takes ...".
bool readNumber(const char* option, const char* text, int32_t low, int32_t high, int32_t* value);

// A name as it stands in messages: backslash, control bytes and bytes above
// 0x7E written as \\, \n, \t, \r or \xHH, so that no name can change what
// the terminal shows.
std::string printableName(const char* name);

// 0 when name may go to the filter: a regular file, or nothing there (the
// filter then names the failure). Otherwise 2 after printing why.
int checkInputFile(const char* name);

// The name to hand the filter: a bare name of a file in the working folder
// becomes its absolute path, so that the filter reads it in place instead of
// copying it; any other name stays as it is.
std::string filterFileName(const char* name);

// Why call failed with code on the file name, beyond the code's meaning, or
// "" when there is nothing more to say.
std::string failureCause(const char* call, int32_t code, const char* name);

}  // namespace vntool
