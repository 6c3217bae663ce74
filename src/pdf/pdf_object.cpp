/*
 * Sets, copies and releases the tagged values that the PDF reader passes around. The kind decides
 * which payload member is valid and who owns it: strings and unshared texts belong to one object,
 * while arrays, dictionaries and streams are shared through a count. Setters overwrite without
 * releasing, so an object must hold nothing of its own before it is set or used as a result. Each
 * copy must be matched by one release.
 */
#include "pdf/pdf_object.h"

#include <cstdlib>
#include <cstring>

#include "pdf/current_xref.h"
#include "pdf/pdf_array.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_string.h"
#include "pdf/stream/pdf_stream.h"
#include "pdf/xref_table.h"
#include "pdf/shared_text.h"
#include "platform/heap.h"

namespace vn {

// The count includes the closing NUL. The caller owns the copy, which is null when memory is
// short.
char* duplicateText(const char* text)
{
    size_t count = std::strlen(text) + 1;
    char* copy = static_cast<char*>(sys::heapAlloc(count));
    if (copy)
        std::memcpy(copy, text, count);
    return copy;
}

PdfObject& PdfObject::setBoolean(bool flag)
{
    kind = ObjectKind::boolean;
    payload.integer = flag ? 1 : 0;
    return *this;
}

PdfObject& PdfObject::setInteger(int32_t value)
{
    kind = ObjectKind::integer;
    payload.integer = value;
    return *this;
}

PdfObject& PdfObject::setReal(double value)
{
    kind = ObjectKind::real;
    payload.real = value;
    return *this;
}

// Takes over the string. Null becomes an error object, so the result of an allocation can be
// passed in untested.
PdfObject& PdfObject::setString(PdfString* string)
{
    if (!string)
        return setError();
    kind = ObjectKind::string;
    payload.string = string;
    return *this;
}

// Keeps the pointer itself, so the text must be shared text or a heap copy that this object may
// own.
PdfObject& PdfObject::setName(char* text)
{
    if (!text)
        return setError();
    kind = ObjectKind::name;
    payload.text = text;
    return *this;
}

PdfObject& PdfObject::setCmd(char* text)
{
    if (!text)
        return setError();
    kind = ObjectKind::cmd;
    payload.text = text;
    return *this;
}

PdfObject& PdfObject::setNull()
{
    kind = ObjectKind::null;
    payload.integer = 0;
    return *this;
}

PdfObject& PdfObject::setNewArray()
{
    PdfArray* array = PdfArray::create();
    if (!array)
        return setError();
    kind = ObjectKind::array;
    payload.array = array;
    return *this;
}

// The new dictionary's initial count of 1 becomes this object's hold on it.
PdfObject& PdfObject::setNewDictionary()
{
    PdfDictionary* dictionary = PdfDictionary::create();
    if (!dictionary)
        return setError();
    kind = ObjectKind::dictionary;
    payload.dictionary = dictionary;
    return *this;
}

// Takes over a count the caller already holds; it does not add one.
PdfObject& PdfObject::setStream(PdfStream* stream)
{
    if (!stream)
        return setError();
    kind = ObjectKind::stream;
    payload.stream = stream;
    return *this;
}

// Stores the two numbers only; nothing is looked up until fetch.
PdfObject& PdfObject::setRef(int32_t num, int32_t gen)
{
    kind = ObjectKind::ref;
    payload.ref.num = num;
    payload.ref.gen = gen;
    return *this;
}

PdfObject& PdfObject::setError()
{
    kind = ObjectKind::error;
    payload.integer = 0;
    return *this;
}

PdfObject& PdfObject::setEof()
{
    kind = ObjectKind::eof;
    payload.integer = 0;
    return *this;
}

void PdfObject::copy(PdfObject& result) const
{
    // For a moment both objects hold the same pointers. The switch then gives result its own
    // string or text, or adds a count; without that, two releases would free the same memory.
    result = *this;
    switch (kind) {
    case ObjectKind::string:
        if (payload.string)
            result.setString(PdfString::copyOf(*payload.string));
        break;
    case ObjectKind::name:
    case ObjectKind::cmd:
        // Shared text keeps the pointer already assigned. Other text is duplicated, and if that
        // fails result becomes an error rather than a name with null text.
        if (!isSharedText(payload.text) && !(result.payload.text = duplicateText(payload.text)))
            result.setError();
        break;
    case ObjectKind::array:
        ++payload.array->refCount;
        break;
    case ObjectKind::dictionary:
        ++payload.dictionary->refCount;
        break;
    case ObjectKind::stream:
        ++payload.stream->refCount;
        break;
    default:
        break;
    }
}

void PdfObject::fetch(PdfObject& result) const
{
    // With no current table on this thread, a reference is copied as a reference, so the caller
    // may still receive kind ref.
    if (kind == ObjectKind::ref) {
        if (XrefTable* table = threadCurrentXref()) {
            table->fetch(payload.ref.num, payload.ref.gen, result);
            return;
        }
    }
    copy(result);
}

// Leaves kind and payload as they were, so the object must be reset before it could be released
// again.
void PdfObject::releasePayload()
{
    switch (kind) {
    case ObjectKind::string:
        PdfString::destroy(payload.string);
        break;
    case ObjectKind::name:
    case ObjectKind::cmd:
        releaseText(payload.text);
        break;
    case ObjectKind::array:
        // With two holders the count goes from 2 to 1 and the array lives on; the release that
        // reaches 0 destroys it.
        if (--payload.array->refCount == 0)
            PdfArray::destroy(payload.array);
        break;
    case ObjectKind::dictionary:
        if (--payload.dictionary->refCount == 0)
            PdfDictionary::destroy(payload.dictionary);
        break;
    case ObjectKind::stream:
        if (--payload.stream->refCount == 0)
            payload.stream->destroy();
        break;
    default:
        break;
    }
}

double PdfObject::numberValue() const
{
    // Any kind but integer is read as a real, so the caller must first make sure that this is a
    // number.
    return kind == ObjectKind::integer ? double(payload.integer) : payload.real;
}

}  // namespace vn
