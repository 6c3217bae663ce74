#include "pdf/page_fonts.h"

#include "pdf/pdf_array.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_page.h"
#include "pdf/stream/pdf_stream.h"

#include <cstring>
#include <initializer_list>

namespace vn {

namespace {

// Beyond this many resource dictionaries or fonts, or this deep in forms,
// the page is taken to need them.
constexpr int32_t kMostLooks = 512;
constexpr int32_t kDeepest = 12;

// The 35 base fonts, which the interpreter maps to fonts of its own.
const char* const kBaseFonts[] = {
    "AvantGarde-Book", "AvantGarde-BookOblique", "AvantGarde-Demi", "AvantGarde-DemiOblique",
    "Bookman-Demi", "Bookman-DemiItalic", "Bookman-Light", "Bookman-LightItalic",
    "Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique",
    "Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
    "Helvetica-Narrow", "Helvetica-Narrow-Bold", "Helvetica-Narrow-BoldOblique", "Helvetica-Narrow-Oblique",
    "NewCenturySchlbk-Bold", "NewCenturySchlbk-BoldItalic", "NewCenturySchlbk-Italic", "NewCenturySchlbk-Roman",
    "Palatino-Bold", "Palatino-BoldItalic", "Palatino-Italic", "Palatino-Roman",
    "Symbol", "Times-Bold", "Times-BoldItalic", "Times-Italic", "Times-Roman",
    "ZapfChancery-MediumItalic", "ZapfDingbats",
};

// An object fetched from a reference or copied, released with the holder.
struct Held {
    PdfObject object;
    Held() = default;
    ~Held() { object.release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    const PdfDictionary* dictionary() const
    {
        return object.is(ObjectKind::dictionary) ? object.dictionaryValue() : nullptr;
    }
};

// The dictionary of a dictionary or of a stream's dictionary, or null.
const PdfDictionary* dictionaryOf(const PdfObject& object)
{
    if (object.is(ObjectKind::dictionary))
        return object.dictionaryValue();
    if (object.is(ObjectKind::stream)) {
        const PdfObject& dictionary = object.streamValue()->dictionary();
        return dictionary.is(ObjectKind::dictionary) ? dictionary.dictionaryValue() : nullptr;
    }
    return nullptr;
}

bool isBaseFont(const char* name)
{
    // A subset's name begins with six capitals and a plus sign.
    size_t capitals = 0;
    while (capitals < 6 && name[capitals] >= 'A' && name[capitals] <= 'Z')
        ++capitals;
    if (capitals == 6 && name[6] == '+')
        name += 7;
    for (const char* base : kBaseFonts)
        if (std::strcmp(name, base) == 0)
            return true;
    return false;
}

bool hasFontProgram(const PdfDictionary& font)
{
    Held descriptor;
    font.lookup("FontDescriptor", descriptor.object);
    const PdfDictionary* d = descriptor.dictionary();
    if (!d)
        return false;
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
        Held program;
        d->lookup(key, program.object);
        if (program.object.is(ObjectKind::stream))
            return true;
    }
    return false;
}

struct FontLook {
    int32_t looks = 0;
    bool needs = false;

    bool spent()
    {
        if (++looks > kMostLooks)
            needs = true;
        return needs;
    }

    void resources(const PdfObject& object, int32_t depth);
    void font(const PdfObject& object, int32_t depth);
    // Each value of the named subdictionary, fetched, handed to visit.
    template <typename Visit>
    void eachOf(const PdfDictionary& resources, const char* key, Visit visit)
    {
        Held named;
        resources.lookup(key, named.object);
        const PdfDictionary* entries = named.dictionary();
        for (int32_t i = 0; entries && i < entries->length && !needs; ++i) {
            Held value;
            entries->entries[i].value.fetch(value.object);
            visit(value.object);
        }
    }
    // The resources of a form, tiling pattern or Type 3 font.
    void resourcesOf(const PdfObject& owner, int32_t depth)
    {
        const PdfDictionary* d = dictionaryOf(owner);
        if (!d)
            return;
        Held inner;
        d->lookup("Resources", inner.object);
        resources(inner.object, depth + 1);
    }
};

void FontLook::font(const PdfObject& object, int32_t depth)
{
    const PdfDictionary* font = object.is(ObjectKind::dictionary) ? object.dictionaryValue() : nullptr;
    if (!font) {
        needs = true;
        return;
    }
    Held subtype;
    font->lookup("Subtype", subtype.object);
    if (subtype.object.matchesName("Type3")) {
        resourcesOf(object, depth);
        return;
    }
    if (subtype.object.matchesName("Type0")) {
        Held descendants, first;
        font->lookup("DescendantFonts", descendants.object);
        if (descendants.object.is(ObjectKind::array) && descendants.object.arrayValue()->length > 0)
            descendants.object.arrayValue()->get(0, first.object);
        const PdfDictionary* descendant = first.dictionary();
        needs = !descendant || !hasFontProgram(*descendant);
        return;
    }
    if (hasFontProgram(*font))
        return;
    Held name;
    font->lookup("BaseFont", name.object);
    needs = !name.object.is(ObjectKind::name) || !isBaseFont(name.object.nameText());
}

void FontLook::resources(const PdfObject& object, int32_t depth)
{
    if (spent())
        return;
    if (object.is(ObjectKind::null) || object.is(ObjectKind::none))
        return;
    const PdfDictionary* resources = object.is(ObjectKind::dictionary) ? object.dictionaryValue() : nullptr;
    if (!resources || depth > kDeepest) {
        needs = true;
        return;
    }
    eachOf(*resources, "Font", [&](const PdfObject& value) {
        if (!spent())
            font(value, depth);
    });
    eachOf(*resources, "XObject", [&](const PdfObject& value) {
        const PdfDictionary* d = dictionaryOf(value);
        Held subtype;
        if (d)
            d->lookup("Subtype", subtype.object);
        if (subtype.object.matchesName("Form"))
            resourcesOf(value, depth);
    });
    eachOf(*resources, "Pattern", [&](const PdfObject& value) { resourcesOf(value, depth); });
    eachOf(*resources, "ExtGState", [&](const PdfObject& value) {
        const PdfDictionary* state = value.is(ObjectKind::dictionary) ? value.dictionaryValue() : nullptr;
        if (!state)
            return;
        Held mask;
        state->lookup("SMask", mask.object);
        const PdfDictionary* m = mask.dictionary();
        if (!m)
            return;
        Held group;
        m->lookup("G", group.object);
        resourcesOf(group.object, depth);
    });
}

}  // namespace

bool pageMayNeedSystemFonts(const PdfPage& page)
{
    FontLook look;
    look.resources(page.attributes.resources, 0);
    if (look.needs)
        return true;
    // An annotation that brings its own appearance, or a form field whose
    // appearance the interpreter makes, may draw any font.
    Held annots;
    page.annots.fetch(annots.object);
    if (annots.object.is(ObjectKind::array)) {
        const PdfArray* list = annots.object.arrayValue();
        for (int32_t i = 0; i < list->length; ++i) {
            if (look.spent())
                return true;
            Held annotation;
            list->get(i, annotation.object);
            const PdfDictionary* a = annotation.dictionary();
            if (!a)
                continue;
            Held appearance, field;
            a->lookup("AP", appearance.object);
            a->lookup("FT", field.object);
            if (!appearance.object.is(ObjectKind::null) || !field.object.is(ObjectKind::null))
                return true;
        }
    } else if (!annots.object.is(ObjectKind::null) && !annots.object.is(ObjectKind::none)) {
        return true;
    }
    return false;
}

}  // namespace vn
