// The palette object that the platform layer creates for a display device and
// that the kernel's setBitmapPalette reads: a logical palette record, a
// header followed by entryCount entries. Whoever creates it owns it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#pragma pack(push, 1)

struct PaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t flags;      // 0 for the palettes of the display device
};

// entryCount PaletteEntry records follow the header directly.
struct LogicalPalette {
    uint16_t version;   // kLogicalPaletteVersion
    uint16_t entryCount;
};

#pragma pack(pop)

}  // extern "C"

static_assert(sizeof(PaletteEntry) == 4, "a palette entry is four bytes");
static_assert(sizeof(LogicalPalette) == 4, "the palette header is four bytes");

constexpr uint16_t kLogicalPaletteVersion = 0x300;

// Bytes of a palette record with count entries.
constexpr size_t logicalPaletteSize(uint32_t count) { return sizeof(LogicalPalette) + size_t(count) * sizeof(PaletteEntry); }

inline PaletteEntry* paletteEntries(LogicalPalette* palette) { return reinterpret_cast<PaletteEntry*>(palette + 1); }
inline const PaletteEntry* paletteEntries(const LogicalPalette* palette)
{
    return reinterpret_cast<const PaletteEntry*>(palette + 1);
}
