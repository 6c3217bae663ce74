/*
 * Turns a bit depth, a resource folder and a file name into the numbers and texts that the render
 * jobs put in the interpreter's arguments and commands. The depth functions build on
 * displayFormatFor: reducedPaletteFor picks out its palette formats, and the rendered format and
 * bits both follow that answer, so they agree on when a page is drawn in 24 bits. No state is kept
 * between calls.
 */
#include "interp/render_arguments.h"

#include "interp/display_device.h"
#include "platform/system_services.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vn {

namespace {

// Little-endian, bottom row first: the raster's first row in memory is the
// bottom row of the page, the row the kernel takes first.
constexpr uint32_t kFormatBase = kDisplayLittleEndian | kDisplayBottomFirst;

}  // namespace

uint32_t displayFormatFor(int32_t bitsPerPixel)
{
    // The exact tests for 32 and 16 come before the range test, which would otherwise turn both
    // into 24-bit RGB. displayBitCountFor repeats these thresholds and has to change with them.
    if (bitsPerPixel == 32)
        return kFormatBase | kDisplayColoursRgb | kDisplayDepth8 | kDisplayUnusedLast;  // 198788
    if (bitsPerPixel == 16)
        return kFormatBase | kDisplayColoursNative | kDisplayDepth16;  // 204801
    if (bitsPerPixel > 8)
        return kFormatBase | kDisplayColoursRgb | kDisplayDepth8;  // 198660
    if (bitsPerPixel == 8)
        return kFormatBase | kDisplayColoursNative | kDisplayDepth8;  // 198657
    if (bitsPerPixel >= 4)
        return kFormatBase | kDisplayColoursNative | kDisplayDepth4;  // 197633
    return kFormatBase | kDisplayColoursNative | kDisplayDepth1;  // 196865
}

int32_t displayBitCountFor(int32_t bitsPerPixel)
{
    if (bitsPerPixel == 32)
        return 32;
    if (bitsPerPixel == 16)
        return 16;
    if (bitsPerPixel > 8)
        return 24;
    if (bitsPerPixel == 8)
        return 8;
    if (bitsPerPixel >= 4)
        return 4;
    return 1;
}

uint32_t reducedPaletteFor(int32_t bitsPerPixel)
{
    const uint32_t format = displayFormatFor(bitsPerPixel);
    const uint32_t depth = format & kDisplayDepthMask;
    // Both tests are needed: 24-bit RGB also has the depth 8 flag, and the 16-bit and 1-bit
    // formats are native too.
    return (format & kDisplayColoursMask) == kDisplayColoursNative && (depth == kDisplayDepth8 || depth == kDisplayDepth4)
               ? format
               : 0;
}

uint32_t renderedFormatFor(int32_t bitsPerPixel)
{
    return reducedPaletteFor(bitsPerPixel) ? displayFormatFor(24) : displayFormatFor(bitsPerPixel);
}

int32_t renderedBitsFor(int32_t bitsPerPixel) { return reducedPaletteFor(bitsPerPixel) ? 24 : bitsPerPixel; }

// Callers pass the bitmap's depth, so a 4-bit page gets 1 even though it is rendered in 24 bits.
int32_t alphaBitsFor(int32_t bitsPerPixel, int32_t asked) { return bitsPerPixel >= 8 ? asked : 1; }

std::string includePathFor(const char* resourceDirectory)
{
    if (!resourceDirectory || !*resourceDirectory)
        return std::string();
    char directory[kResourceDirectorySize];
    std::snprintf(directory, sizeof directory, "%s", resourceDirectory);
    sys::toInterpreterPath(directory);
    char path[kArgumentSize];
    // The fixed parts take 21 bytes, so a converted directory of 254 bytes gives 783 and fits,
    // while 255 gives 786 and is refused.
    int written = std::snprintf(path, sizeof path, "%s/Lib;%s/Fonts;%s/Resource", directory, directory, directory);
    // The element "-I" + path must fit its buffer too; a cut path would name
    // other folders.
    if (written < 0 || size_t(written) + 2 >= sizeof path)
        return std::string();
    return path;
}

std::string postScriptStringFor(const char* fileName)
{
    std::string text = "(";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(fileName); *p; ++p) {
        if (*p == '(' || *p == ')' || *p == '\\') {
            text += '\\';
            text += char(*p);
        } else if (*p < 0x20 || *p >= 0x7F) {
            char escaped[5];
            // Three digits keep a digit that follows out of the escape: byte 7 before "1" becomes
            // \0071.
            std::snprintf(escaped, sizeof escaped, "\\%03o", *p);
            text += escaped;
        } else {
            text += char(*p);
        }
    }
    return text + ")";
}

bool readAsPlainFile(const char* path)
{
    for (const char* name = path; name; name = std::strchr(name, '/')) {
        // Steps over the slash strchr stopped at; the first name may have none.
        name += *name == '/';
        if (*name == '%' || *name == '|')
            return false;
    }
    return true;
}
std::string runCommandFor(const char* fileName) { return postScriptStringFor(fileName) + " run\n"; }

}  // namespace vn
