// The pieces of the interpreter's argument vector and command text that the
// render jobs share: the display format, rounding, the include path and the
// file name as a PostScript string.
#pragma once

#include "platform/rounding.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vn {

// Every element of an argument vector has a buffer of this many bytes.
constexpr size_t kArgumentSize = 786;
constexpr size_t kResourceDirectorySize = 260;

// The display format word for a bit depth: little-endian, bottom row first.
uint32_t displayFormatFor(int32_t bitsPerPixel);

// Bits per pixel of the raster the interpreter draws in that format.
int32_t displayBitCountFor(int32_t bitsPerPixel);
// The native 4- or 8-bit palette format the kernel's bitmap has at this
// depth when the interpreter renders the page in 24-bit colour for the
// display device to reduce (the interpreter's own palette output loses
// colours), else 0.
uint32_t reducedPaletteFor(int32_t bitsPerPixel);
// The format the interpreter renders in: 24-bit colour where the page is
// reduced to a palette, else the display format itself.
uint32_t renderedFormatFor(int32_t bitsPerPixel);
// The bits per pixel of that format.
int32_t renderedBitsFor(int32_t bitsPerPixel);

// Anti-aliasing bits: the asked value at 8 bits per pixel or more, else 1.
int32_t alphaBitsFor(int32_t bitsPerPixel, int32_t asked);

// "dir/Lib;dir/Fonts;dir/Resource" from the kernel's resource directory
// (its separators made the interpreter's); empty when the directory is
// empty or the path would not fit its buffer.
std::string includePathFor(const char* resourceDirectory);

// The file name as a PostScript string, "(name)": parentheses and
// backslashes are escaped, and bytes outside printable ASCII written as
// octal escapes, so that no name can end the string early or be read as
// another name.
std::string postScriptStringFor(const char* fileName);

// The command text "(name) run\n" that makes the interpreter run the file,
// the name written as postScriptStringFor writes it.
std::string runCommandFor(const char* fileName);

// True when the interpreter reads path (in its form: absolute, '/' between
// names) as the plain file it names: no folder or file name in it begins
// with '%' or '|', which the interpreter takes for devices and pipes, and
// with SAFER on refuses to read even inside an absolute path.
bool readAsPlainFile(const char* path);

}  // namespace vn
