// Why the kernel's PNG reader refused a picture file: the kind of file it is
// when it is no PNG file, or the kernel's cap a PNG picture is past.
#include "tool_checks.h"

#include "vnkernel_host.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace vntool {

namespace {

// The length is stored because some signatures hold NUL bytes: strlen would cut "MM\0*" to its
// first two bytes.
struct FileSignature {
    const char* bytes;
    size_t length;
    const char* kind;
};

// The first bytes of picture and document files that are given for a PNG file.
constexpr FileSignature kSignatures[] = {
    {"\xFF\xD8\xFF", 3, "a JPEG file"},
    {"II*\0", 4, "a TIFF file"},
    {"MM\0*", 4, "a TIFF file"},
    {"II+\0", 4, "a BigTIFF file"},
    {"MM\0+", 4, "a BigTIFF file"},
    {"GIF87a", 6, "a GIF file"},
    {"GIF89a", 6, "a GIF file"},
    {"BM", 2, "a BMP file"},
    {"%PDF-", 5, "a PDF file"},
    {"%!", 2, "a PostScript file"},
};
constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Tests the side, then the bitmap, then the decoded samples, and tells only the first cap that is
// passed. A value equal to its cap is within it. Empty when no cap explains the refusal.
std::string capCause(const vnk::PngPictureSize& size)
{
    const std::string pixels = std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels";
    if (size.width > vnk::kPngMaxSide || size.height > vnk::kPngMaxSide)
        return "the picture is " + pixels + ", past the kernel's cap of " + std::to_string(vnk::kPngMaxSide) +
               " pixels a side";
    // The shift by 20 turns bytes into whole MiB, dropping any remainder: 268435456 bytes would
    // read as 256 MiB.
    if (size.bitmapBytes > vnk::kPngMaxBitmapBytes)
        return "the picture is " + pixels + " at " + std::to_string(size.bitsPerPixel) + " bits per pixel, " +
               std::to_string(size.bitmapBytes) + " bytes as a bitmap, past the kernel's cap of " +
               std::to_string(vnk::kPngMaxBitmapBytes) + " bytes (" + std::to_string(vnk::kPngMaxBitmapBytes >> 20) +
               " MiB) for a bitmap";
    if (size.sampleBytes > vnk::kPngMaxSampleBytes)
        return "the picture is " + pixels + " with transparency, " + std::to_string(size.sampleBytes) +
               " bytes of decoded samples, past the kernel's cap of " + std::to_string(vnk::kPngMaxSampleBytes) +
               " bytes for them";
    return "";
}

}  // namespace

// Judges the first bytes before asking the kernel for the picture's size. An empty string means no
// cause was found, as when the file does not open.
std::string pictureCause(const char* name)
{
    FILE* file = std::fopen(name, "rb");
    if (!file)
        return "";
    // Room for the whole PNG signature; an entry in kSignatures longer than this could never
    // match.
    unsigned char head[8] = {};
    size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (got == 0)
        return "the file is empty, not a PNG file";
    if (got < sizeof kPngSignature || std::memcmp(head, kPngSignature, sizeof kPngSignature) != 0) {
        // Comparing got first keeps the zeros that fill head from counting as file content: a file
        // of just "II*" would otherwise match the four bytes of "II*\0".
        for (const FileSignature& signature : kSignatures)
            if (got >= signature.length && std::memcmp(head, signature.bytes, signature.length) == 0)
                return std::string("it is ") + signature.kind + ", not a PNG file";
        return "it is not a PNG file: it does not begin with the PNG signature";
    }
    vnk::PngPictureSize size{};
    // Without a size there is nothing to hold against the caps.
    if (vnk::readPngPictureSize(name, &size) != 1)
        return "";
    return capCause(size);
}

}  // namespace vntool
