// Checks of the tool's arguments before they reach the filter, and the words
// that name a failure's cause beside the filter's result code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vntool {

// Resolutions the tool passes on, in dots per inch.
constexpr int32_t kMinResolution = 1;
constexpr int32_t kMaxResolution = 10000;

// A whole decimal number from low to high, the whole text: true, or false
// after printing "vnpdf: OPTION takes ...".
bool readNumber(const char* option, const char* text, int32_t low, int32_t high, int32_t* value);

// A resolution X or X,Y (Y = X when no comma), each from kMinResolution to
// kMaxResolution: true, or false after printing what option takes.
bool readResolution(const char* option, const char* text, int32_t* x, int32_t* y);

// A bit depth, the whole text one of the count values of allowed: true, or
// false after printing "vnpdf: OPTION takes A, B or C, not ...".
bool readDepth(const char* option, const char* text, const int32_t* allowed, size_t count, int32_t* value);
template <size_t count>
bool readDepth(const char* option, const char* text, const int32_t (&allowed)[count], int32_t* value)
{
    return readDepth(option, text, allowed, count, value);
}

// "A, B or C" of the count values.
std::string depthList(const int32_t* values, size_t count);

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

// Why the kernel's PNG reader refused the picture file, beyond its code: the
// kind of file it is when it is no PNG file, or the kernel's cap that the
// PNG picture is past; "" when there is nothing more to say.
std::string pictureCause(const char* name);

// Why a file of that name cannot be created or written, as far as the tool
// can tell (its folder is missing or closed to writing, the name is a folder),
// or "".
std::string outputCause(const char* name);

}  // namespace vntool
