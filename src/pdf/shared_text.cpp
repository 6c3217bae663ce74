#include "pdf/shared_text.h"

#include <cstdlib>
#include <functional>

namespace vn {

namespace {

// Every shared text, each ending with its NUL.
constexpr char kTexts[] =
    "<<\0>>\0[\0]\0R\0obj\0endobj\0stream\0endstream\0"
    "Type\0Subtype\0Page\0Pages\0Kids\0Count\0Parent\0MediaBox\0CropBox\0BleedBox\0TrimBox\0ArtBox\0"
    "Rotate\0Resources\0Contents\0Annots\0Group\0StructParents\0Tabs\0"
    "Font\0ProcSet\0PDF\0Text\0ImageB\0ImageC\0ImageI\0XObject\0ExtGState\0ColorSpace\0Pattern\0Shading\0"
    "Length\0Filter\0DecodeParms\0FlateDecode\0DCTDecode\0Predictor\0Columns\0"
    "BaseFont\0Encoding\0FirstChar\0LastChar\0Widths\0FontDescriptor\0ToUnicode\0Type1\0TrueType\0"
    "Width\0Height\0BitsPerComponent\0Image\0Form\0BBox\0Matrix\0"
    "Annot\0Link\0Rect\0Border\0A\0S\0URI\0Dest\0"
    "ObjStm\0N\0First\0XRef\0W\0Index\0Size\0Prev\0Root\0Info\0ID\0"
    "Catalog\0Outlines\0Metadata\0Names\0DeviceRGB\0DeviceGray\0DeviceCMYK\0";

constexpr int32_t kSlots = 512;  // a power of two, well above the texts' count

// The length and three of the bytes tell the shared texts well apart.
constexpr uint32_t hashOf(const char* text, int32_t length)
{
    return uint32_t(length) * 97u + uint8_t(text[0]) * 31u + uint8_t(text[length - 1]) * 7u +
           uint8_t(text[length / 2]);
}

constexpr int32_t lengthOf(const char* text)
{
    int32_t length = 0;
    while (text[length])
        ++length;
    return length;
}

// Open addressing: each slot holds the offset of a text in kTexts plus one
// (0 for an empty slot) and the text's length.
struct Slot {
    uint16_t offset = 0;
    uint16_t length = 0;
};

struct SlotTable {
    Slot slots[kSlots] = {};
};

constexpr SlotTable buildTable()
{
    SlotTable table;
    for (int32_t at = 0; at < int32_t(sizeof(kTexts)) - 1;) {
        int32_t length = lengthOf(kTexts + at);
        uint32_t slot = hashOf(kTexts + at, length) & (kSlots - 1);
        while (table.slots[slot].offset)
            slot = (slot + 1) & (kSlots - 1);
        table.slots[slot].offset = uint16_t(at + 1);
        table.slots[slot].length = uint16_t(length);
        at += length + 1;
    }
    return table;
}

constexpr SlotTable kTable = buildTable();

}  // namespace

const char* sharedText(const char* text, int32_t length)
{
    if (length <= 0 || length > 16)
        return nullptr;
    for (uint32_t slot = hashOf(text, length) & (kSlots - 1); kTable.slots[slot].offset;
         slot = (slot + 1) & (kSlots - 1)) {
        const char* candidate = kTexts + kTable.slots[slot].offset - 1;
        if (kTable.slots[slot].length != length)
            continue;
        int32_t same = 0;
        while (same < length && candidate[same] == text[same])
            ++same;
        if (same == length)
            return candidate;
    }
    return nullptr;
}

bool isSharedText(const char* text)
{
    std::less_equal<const char*> atOrBefore;
    return atOrBefore(kTexts, text) && std::less<const char*>()(text, kTexts + sizeof(kTexts));
}

void releaseText(char* text)
{
    if (text && !isSharedText(text))
        std::free(text);
}

}  // namespace vn
