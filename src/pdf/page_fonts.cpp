/*
 * Decides whether drawing a page might call for a font that is neither embedded in the document
 * nor one of the base fonts. One FontLook walks the page's resources and goes down recursively
 * into forms, patterns, soft masks and Type 3 fonts, carrying a shared count of looks and the
 * verdict. The verdict stops the walk as soon as it turns true, and malformed resources or a spent
 * limit also make it true. The page's annotations are looked at only when the resources gave no
 * reason to say yes.
 */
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

// The dictionary an object is, or null.
const PdfDictionary* dictionaryIn(const PdfObject& object)
{
    return object.is(ObjectKind::dictionary) ? object.dictionaryValue() : nullptr;
}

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
    // The scan stops at the terminating zero, so name[6] is read only after six capitals were
    // found. "ABCDEF+Courier" is compared as "Courier", while "ABC+Courier" is compared whole and
    // matches nothing.
    while (capitals < 6 && name[capitals] >= 'A' && name[capitals] <= 'Z')
        ++capitals;
    if (capitals == 6 && name[6] == '+')
        name += 7;
    for (const char* base : kBaseFonts)
        if (std::strcmp(name, base) == 0)
            return true;
    return false;
}

// A font counts as embedded only when one of the three entries fetches to a stream; a descriptor
// alone, or an entry of another kind, is not enough.
bool hasFontProgram(const PdfDictionary& font)
{
    OwnedObject descriptor;
    font.lookup("FontDescriptor", *descriptor);
    const PdfDictionary* d = dictionaryIn(*descriptor);
    if (!d)
        return false;
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
        OwnedObject program;
        d->lookup(key, *program);
        if (program->is(ObjectKind::stream))
            return true;
    }
    return false;
}

// State of one walk, to be used for one page only, since neither the count nor the verdict is ever
// reset. Resources that lead back to themselves are not recognised as such; the depth and look
// limits are what end the recursion.
struct FontLook {
    int32_t looks = 0;
    bool needs = false;

    // Counts one look and tells whether the walk is over. The first 512 looks pass and the 513th
    // sets needs, so running out reads as a yes.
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
        OwnedObject named;
        resources.lookup(key, *named);
        const PdfDictionary* entries = dictionaryIn(*named);
        for (int32_t i = 0; entries && i < entries->length && !needs; ++i) {
            OwnedObject value;
            entries->entries[i].value.fetch(*value);
            visit(*value);
        }
    }
    // The resources of a form, tiling pattern or Type 3 font.
    void resourcesOf(const PdfObject& owner, int32_t depth)
    {
        const PdfDictionary* d = dictionaryOf(owner);
        if (!d)
            return;
        OwnedObject inner;
        d->lookup("Resources", *inner);
        // The depth grows only here, by one for each owner entered. An owner that states no
        // resources passes on an object that resources() accepts as empty.
        resources(*inner, depth + 1);
    }
};

// Expects needs to be false on entry, which the spent() test before the call ensures: the plain
// assignments below could otherwise turn an earlier yes back into a no.
void FontLook::font(const PdfObject& object, int32_t depth)
{
    const PdfDictionary* font = object.is(ObjectKind::dictionary) ? object.dictionaryValue() : nullptr;
    if (!font) {
        needs = true;
        return;
    }
    OwnedObject subtype;
    font->lookup("Subtype", *subtype);
    // The glyphs of a Type 3 font are content streams of its own, so it needs no font program, and
    // only the fonts its resources name matter.
    if (subtype->matchesName("Type3")) {
        resourcesOf(object, depth);
        return;
    }
    if (subtype->matchesName("Type0")) {
        OwnedObject descendants, first;
        font->lookup("DescendantFonts", *descendants);
        if (descendants->is(ObjectKind::array) && descendants->arrayValue()->length > 0)
            descendants->arrayValue()->get(0, *first);
        const PdfDictionary* descendant = dictionaryIn(*first);
        // The descriptor of a composite font belongs to its descendant, not to the font itself. A
        // base font name does not help here: without an embedded program the answer is yes.
        needs = !descendant || !hasFontProgram(*descendant);
        return;
    }
    if (hasFontProgram(*font))
        return;
    OwnedObject name;
    font->lookup("BaseFont", *name);
    needs = !name->is(ObjectKind::name) || !isBaseFont(name->nameText());
}

void FontLook::resources(const PdfObject& object, int32_t depth)
{
    if (spent())
        return;
    // Absent resources name no fonts, so they are no reason for a yes, unlike an object of a wrong
    // kind below.
    if (object.is(ObjectKind::null) || object.is(ObjectKind::none))
        return;
    const PdfDictionary* resources = object.is(ObjectKind::dictionary) ? object.dictionaryValue() : nullptr;
    // The page's own resources are at depth 0, so twelve levels of nesting are followed and the
    // thirteenth is refused.
    if (!resources || depth > kDeepest) {
        needs = true;
        return;
    }
    // Each font costs a look of its own besides the one for its dictionary, so a single huge font
    // list also runs into the limit.
    eachOf(*resources, "Font", [&](const PdfObject& value) {
        if (!spent())
            font(value, depth);
    });
    eachOf(*resources, "XObject", [&](const PdfObject& value) {
        const PdfDictionary* d = dictionaryOf(value);
        OwnedObject subtype;
        if (d)
            d->lookup("Subtype", *subtype);
        // Images and other kinds of XObject draw no text and are passed over. Without a dictionary
        // subtype stays empty and does not match.
        if (subtype->matchesName("Form"))
            resourcesOf(value, depth);
    });
    // A pattern without resources of its own, as shading patterns are, adds nothing but a look.
    eachOf(*resources, "Pattern", [&](const PdfObject& value) { resourcesOf(value, depth); });
    eachOf(*resources, "ExtGState", [&](const PdfObject& value) {
        const PdfDictionary* state = value.is(ObjectKind::dictionary) ? value.dictionaryValue() : nullptr;
        if (!state)
            return;
        // A soft mask is drawn from the form under "G", which may show text through its own
        // resources. A mask given as a name, such as "None", is no dictionary and is skipped.
        OwnedObject mask;
        state->lookup("SMask", *mask);
        const PdfDictionary* m = dictionaryIn(*mask);
        if (!m)
            return;
        OwnedObject group;
        m->lookup("G", *group);
        resourcesOf(*group, depth);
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
    OwnedObject annots;
    page.annots.fetch(*annots);
    if (annots->is(ObjectKind::array)) {
        const PdfArray* list = annots->arrayValue();
        for (int32_t i = 0; i < list->length; ++i) {
            // Annotations draw on the same count as the resources: after 500 looks there, the
            // thirteenth annotation ends the walk with a yes.
            if (look.spent())
                return true;
            OwnedObject annotation;
            list->get(i, *annotation);
            const PdfDictionary* a = dictionaryIn(*annotation);
            if (!a)
                continue;
            OwnedObject appearance, field;
            a->lookup("AP", *appearance);
            a->lookup("FT", *field);
            // Either entry settles it by being present; the appearance's own fonts are not
            // examined.
            if (!appearance->is(ObjectKind::null) || !field->is(ObjectKind::null))
                return true;
        }
    } else if (!annots->is(ObjectKind::null) && !annots->is(ObjectKind::none)) {
        // A list that is present but not an array cannot be examined, so the answer is yes.
        return true;
    }
    return false;
}

}  // namespace vn
