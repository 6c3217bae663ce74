// setBitmapPalette: the colours of a platform palette object become the
// bitmap's colour table.
#include "kernel_counters.h"
#include "vnkernel_host.h"

#include "vnpdf/palette.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

// Replaces a bitmap's colour table with up to 256 palette entries, reordered to blue, green, red,
// and records the call in the bitmap's delivery log. A refused bitmap or palette returns 0 and
// leaves the table as it was.
extern "C" int32_t VN_STDCALL setBitmapPalette(KernelBitmap* kernelBitmap, void* palette)
{
    ++vnk::counters::paletteCalls;
    vnk::Bitmap* bitmap = vnk::asBitmap(kernelBitmap);
#ifdef _WIN32
    // A GDI palette: its entries are asked of the system.
    PALETTEENTRY entries[256];
    uint32_t count = bitmap && palette ? GetPaletteEntries(static_cast<HPALETTE>(palette), 0, 256, entries) : 0;
    if (count == 0)
        return 0;
#else
    const LogicalPalette* source = static_cast<const LogicalPalette*>(palette);
    if (!bitmap || !source || source->version != kLogicalPaletteVersion)
        return 0;
    uint32_t count = source->entryCount > 256 ? 256 : source->entryCount;
    const PaletteEntry* entries = paletteEntries(source);
#endif
    // Clears old colours, so entries past a shorter palette become zero.
    std::memset(bitmap->colours, 0, sizeof bitmap->colours);
    for (uint32_t i = 0; i < count; ++i)
#ifdef _WIN32
        bitmap->colours[i] = vnk::BitmapColour{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
#else
        bitmap->colours[i] = vnk::BitmapColour{entries[i].blue, entries[i].green, entries[i].red, 0};
#endif
    bitmap->colourCount = int32_t(count);
    vnk::RowDeliveryLog& log = bitmap->deliveryLog;
    // The old count is 0 only on the first call, so later palettes do not overwrite the number of
    // calls logged before it.
    if (log.paletteCalls++ == 0)
        log.callsBeforePalette = log.calls;
    return 1;
}
