// setBitmapPalette: the colours of a platform palette object become the
// bitmap's colour table.
#include "kernel_counters.h"
#include "vnkernel_host.h"

#include "vnpdf/palette.h"

#include <cstring>

extern "C" int32_t VN_STDCALL setBitmapPalette(KernelBitmap* kernelBitmap, void* palette)
{
    ++vnk::counters::paletteCalls;
    vnk::Bitmap* bitmap = vnk::asBitmap(kernelBitmap);
    const LogicalPalette* source = static_cast<const LogicalPalette*>(palette);
    if (!bitmap || !source || source->version != kLogicalPaletteVersion)
        return 0;
    uint32_t count = source->entryCount > 256 ? 256 : source->entryCount;
    const PaletteEntry* entries = paletteEntries(source);
    std::memset(bitmap->colours, 0, sizeof bitmap->colours);
    for (uint32_t i = 0; i < count; ++i)
        bitmap->colours[i] = vnk::BitmapColour{entries[i].blue, entries[i].green, entries[i].red, 0};
    bitmap->colourCount = int32_t(count);
    vnk::RowDeliveryLog& log = bitmap->deliveryLog;
    if (log.paletteCalls++ == 0)
        log.callsBeforePalette = log.calls;
    return 1;
}
