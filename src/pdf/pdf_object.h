// The tagged PDF value: one datum (number, string, name, array, dictionary,
// stream, reference) or one of the lexer's and parser's markers. Objects are
// plain values copied bit for bit; copy gives the caller a value to release,
// and adding an object to a container moves it in.
#pragma once

#include <cstdint>
#include <cstring>

namespace vn {

struct PdfString;
struct PdfArray;
struct PdfDictionary;
class PdfStream;

enum class ObjectKind : int32_t {
    boolean = 0,
    integer = 1,
    real = 2,
    string = 3,      // owns its PdfString
    name = 4,        // owns its text, without the slash
    null = 5,
    array = 6,       // one count of a shared PdfArray
    dictionary = 7,  // one count of a shared PdfDictionary
    stream = 8,      // one count of a shared PdfStream
    ref = 9,
    cmd = 10,        // owns its keyword text
    error = 11,
    eof = 12,
    none = 13,
};

struct PdfRef {
    int32_t num;
    int32_t gen;
};

struct PdfObject {
    ObjectKind kind = ObjectKind::none;
    union Payload {
        int32_t integer;  // boolean (0 or 1) and integer
        double real;
        PdfString* string;
        char* text;  // name and cmd
        PdfArray* array;
        PdfDictionary* dictionary;
        PdfStream* stream;
        PdfRef ref;
    } payload = {0};

    // Each setter overwrites kind and payload without releasing what was
    // there; the object must hold nothing of its own when it is set.
    PdfObject& setBoolean(bool flag);
    PdfObject& setInteger(int32_t value);
    PdfObject& setReal(double value);
    // Takes ownership of the string; a null string gives kind error.
    PdfObject& setString(PdfString* string);
    // Take ownership of the text (from duplicateText or malloc); a null text
    // gives kind error.
    PdfObject& setName(char* text);
    PdfObject& setCmd(char* text);
    PdfObject& setNull();
    // A new empty container with one count; kind error when memory is short.
    PdfObject& setNewArray();
    PdfObject& setNewDictionary();
    // Takes over the caller's count of the stream; a null stream gives kind error.
    PdfObject& setStream(PdfStream* stream);
    PdfObject& setRef(int32_t num, int32_t gen);
    PdfObject& setError();
    PdfObject& setEof();

    // A copy the caller owns and must release. result must hold nothing.
    // When memory for a copied string or text is short, result is an error.
    void copy(PdfObject& result) const;
    // A copy, or for a ref the object it names in the thread's current
    // cross-reference table (null when unresolved). Not recursive.
    void fetch(PdfObject& result) const;
    // Gives up what the object owns; the kind becomes none. Harmless twice.
    void release()
    {
        if (ownsPayload())
            releasePayload();
        kind = ObjectKind::none;
        payload.integer = 0;
    }

    bool is(ObjectKind k) const { return kind == k; }
    // The kinds that own text or hold a count of a shared container.
    bool ownsPayload() const
    {
        constexpr uint32_t owning = 1u << int32_t(ObjectKind::string) | 1u << int32_t(ObjectKind::name) |
                                    1u << int32_t(ObjectKind::array) | 1u << int32_t(ObjectKind::dictionary) |
                                    1u << int32_t(ObjectKind::stream) | 1u << int32_t(ObjectKind::cmd);
        return uint32_t(kind) < 32 && (owning >> uint32_t(kind) & 1) != 0;
    }
    bool isNumber() const { return kind == ObjectKind::integer || kind == ObjectKind::real; }
    bool matchesCmd(const char* text) const
    {
        return kind == ObjectKind::cmd && payload.text[0] == text[0] && std::strcmp(payload.text, text) == 0;
    }
    bool matchesName(const char* text) const
    {
        return kind == ObjectKind::name && payload.text[0] == text[0] && std::strcmp(payload.text, text) == 0;
    }

    // Payload readers: the caller has tested the kind.
    bool booleanValue() const { return payload.integer != 0; }
    int32_t integerValue() const { return payload.integer; }
    double realValue() const { return payload.real; }
    // integer or real as a double
    double numberValue() const;
    PdfString* stringValue() const { return payload.string; }
    const char* nameText() const { return payload.text; }
    const char* cmdText() const { return payload.text; }
    PdfArray* arrayValue() const { return payload.array; }
    PdfDictionary* dictionaryValue() const { return payload.dictionary; }
    PdfStream* streamValue() const { return payload.stream; }
    int32_t refNumber() const { return payload.ref.num; }
    int32_t refGeneration() const { return payload.ref.gen; }

private:
    // release for the kinds that own something.
    void releasePayload();
};

// Owns one object and releases it when it goes out of scope, for the
// functions that leave on several paths. take() hands the object on (the
// owner then holds nothing).
class OwnedObject {
public:
    OwnedObject() = default;
    ~OwnedObject() { object_.release(); }
    OwnedObject(const OwnedObject&) = delete;
    OwnedObject& operator=(const OwnedObject&) = delete;

    PdfObject& operator*() { return object_; }
    const PdfObject& operator*() const { return object_; }
    PdfObject* operator->() { return &object_; }
    const PdfObject* operator->() const { return &object_; }

    // The object, which the caller now owns.
    PdfObject take()
    {
        PdfObject taken = object_;
        object_ = PdfObject();
        return taken;
    }

private:
    PdfObject object_;
};

// A newly allocated copy of a NUL-terminated text, or null when memory is short.
char* duplicateText(const char* text);

}  // namespace vn
