#include "pdf/plain_page_text.h"

#include <cstring>

#include "pdf/pdf_lexer.h"

namespace vn {

namespace {

// Containers nested deeper than this are left to the parser.
constexpr int32_t kMaxPlainNesting = 32;
// The lexer keeps at most this many bytes of a name or keyword.
constexpr int32_t kLongestText = PdfLexer::kTokenBufferSize - 1;

// The classes of the 256 byte values, one lookup each.
constexpr uint8_t kWhite = 1;      // passed over between tokens
constexpr uint8_t kDelimiter = 2;  // ends a name, a keyword
constexpr uint8_t kDigit = 4;
constexpr uint8_t kNotPlain = 8;   // in a name: an escape, or a NUL that ends the parser's copy of it

struct ByteClasses {
    uint8_t of[256] = {};
};

constexpr ByteClasses makeClasses()
{
    ByteClasses classes;
    for (int32_t c = 0; c < 256; ++c) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
            classes.of[c] |= kWhite;
        if (c < 128 && delimiterTable[c])
            classes.of[c] |= kDelimiter;
        if (c >= '0' && c <= '9')
            classes.of[c] |= kDigit;
        if (c == '#' || c == '\0')
            classes.of[c] |= kNotPlain;
    }
    return classes;
}

constexpr ByteClasses kClasses = makeClasses();

// The kinds of value the page's entries are told by.
enum class ValueKind : uint8_t { reference, array, null, name, other };

// Reads the text as the lexer and parser would, one token after another
// with the parser's look-ahead for references, building nothing. Every
// reader answers false for text it does not take as plain.
class PlainScanner {
public:
    PlainScanner(const uint8_t* begin, const uint8_t* end, bool endOfData)
        : at_(begin), end_(end), endOfData_(endOfData), classes_(kClasses.of)
    {
    }

    bool header(int32_t num, int32_t gen);
    // A dictionary whose "<<" is next; with page set, what the page's own
    // entries say is recorded.
    bool dictionary(int32_t depth, bool page);
    // Past the token that follows a dictionary just read: false when it is
    // the keyword "stream" (the dictionary is then a stream's) or cannot be
    // told.
    bool notStream();

    // White space and comments; false when they run into the end of the
    // bytes at hand.
    bool skipWhite()
    {
        while (at_ < end_ && (classOf(at_) & kWhite))
            ++at_;
        return at_ < end_ && *at_ != '%' ? true : skipComments();
    }
    const uint8_t* position() const { return at_; }

    int32_t objects = 0;
    bool isPage = false;
    bool contentKindsGood = true;

private:
    // The table is reached through the scanner, so that its readers need
    // no global address of their own (each costs a call on i386).
    uint8_t classOf(const uint8_t* at) const { return classes_[*at]; }
    // Bytes ran out where the data may go on.
    bool cut() const { return at_ >= end_ && !endOfData_; }
    bool skipComments();
    // A name after its slash: its text; false when it is not plain.
    bool name(const uint8_t*& text, int32_t& length)
    {
        text = at_;
        while (at_ < end_ && !(classOf(at_) & (kDelimiter | kNotPlain)))
            ++at_;
        length = int32_t(at_ - text);
        return !cut() && (at_ >= end_ || !(classOf(at_) & kNotPlain)) && length <= kLongestText;
    }
    // A number: true with integer telling its kind; false when cut.
    bool number(bool& integer)
    {
        integer = *at_ != '.';
        ++at_;
        if (integer) {
            while (at_ < end_ && (classOf(at_) & kDigit))
                ++at_;
            if (at_ < end_ && *at_ == '.') {
                ++at_;
                integer = false;
            }
        }
        if (!integer)
            while (at_ < end_ && (classOf(at_) & kDigit))
                ++at_;
        return !cut();
    }
    // The keyword at the position and its length, without a check.
    int32_t keywordLength() const;
    bool literalString();
    bool hexString();
    bool value(int32_t depth, ValueKind& kind, const uint8_t*& nameText, int32_t& nameLength);
    // The steps of value: a number (with the integers and R after it that
    // make a reference), the elements of an array after its "[", and the
    // keywords true, false and null.
    bool numberOrReference(ValueKind& kind);
    bool arrayElements(int32_t depth, ValueKind& kind);
    bool keywordValue(ValueKind& kind);

    const uint8_t* at_;
    const uint8_t* end_;
    bool endOfData_;
    const uint8_t* classes_;
};

bool PlainScanner::skipComments()
{
    for (;;) {
        while (at_ < end_ && (classOf(at_) & kWhite))
            ++at_;
        if (at_ >= end_ || *at_ != '%')
            return !cut();
        while (at_ < end_ && *at_ != '\r' && *at_ != '\n')
            ++at_;
        if (at_ < end_)
            ++at_;
    }
}

int32_t PlainScanner::keywordLength() const
{
    const uint8_t* at = at_;
    while (at < end_ && !(classOf(at) & kDelimiter))
        ++at;
    return int32_t(at - at_);
}

bool PlainScanner::literalString()
{
    int32_t nesting = 1;
    while (at_ < end_) {
        uint8_t c = *at_++;
        if (c == '\\') {
            if (at_ >= end_)
                return false;
            ++at_;  // an escaped byte opens and closes nothing; octal digits are plain bytes
        } else if (c == '(') {
            ++nesting;
        } else if (c == ')' && --nesting == 0) {
            return true;
        }
    }
    return false;
}

bool PlainScanner::hexString()
{
    while (at_ < end_)
        if (*at_++ == '>')
            return true;
    return false;
}

bool PlainScanner::header(int32_t num, int32_t gen)
{
    int32_t values[2];
    for (int32_t& field : values) {
        if (!skipWhite() || at_ >= end_)
            return false;
        int64_t read = 0;
        int32_t digits = 0;
        for (; at_ < end_ && (classOf(at_) & kDigit); ++at_, ++digits)
            read = read * 10 + (*at_ - '0');
        // The lexer's integers are numbers of ten digits at most here.
        if (digits == 0 || digits > 10 || read > INT32_MAX || at_ >= end_ || *at_ == '.')
            return false;
        field = int32_t(read);
    }
    if (values[0] != num || values[1] != gen || !skipWhite())
        return false;
    int32_t length = keywordLength();
    if (length != 3 || std::memcmp(at_, "obj", 3) != 0 || at_ + 3 >= end_)
        return false;
    at_ += 3;
    objects += 3;
    return true;
}

bool PlainScanner::value(int32_t depth, ValueKind& kind, const uint8_t*& nameText, int32_t& nameLength)
{
    ++objects;
    kind = ValueKind::other;
    if (!skipWhite() || at_ >= end_)
        return false;
    uint8_t c = *at_;
    if (c == '/') {
        ++at_;
        kind = ValueKind::name;
        return name(nameText, nameLength);
    }
    if ((classOf(at_) & kDigit) || c == '-' || c == '.')
        return numberOrReference(kind);
    // Tested in turn rather than by a switch, whose table would cost every
    // call the global offset table's address on i386.
    if (c == '(') {
        ++at_;
        return literalString();
    }
    if (c == '<') {
        if (at_ + 1 < end_ && at_[1] == '<')
            return depth < kMaxPlainNesting && dictionary(depth + 1, false);
        ++at_;
        return hexString();
    }
    if (c == '[') {
        ++at_;
        return depth < kMaxPlainNesting && arrayElements(depth, kind);
    }
    if (c == 't' || c == 'f' || c == 'n')
        return keywordValue(kind);
    // Keywords, error tokens, and closing brackets where a value belongs.
    return false;
}

bool PlainScanner::numberOrReference(ValueKind& kind)
{
    bool integer;
    if (!number(integer))
        return false;
    if (!integer)
        return true;
    // An integer, an integer and the keyword R make a reference; otherwise
    // the integer stands alone and the text after it is read again as what
    // follows.
    const uint8_t* after = at_;
    bool second = false;
    if (skipWhite() && at_ < end_ && ((classOf(at_) & kDigit) || *at_ == '-' || *at_ == '.') && number(second) &&
        second && skipWhite() && at_ < end_ && *at_ == 'R') {
        int32_t length = keywordLength();
        if (at_ + length >= end_ && !endOfData_)
            return false;
        if (length == 1) {
            ++at_;
            kind = ValueKind::reference;
            return true;
        }
    }
    if (cut())
        return false;
    at_ = after;
    return true;
}

bool PlainScanner::arrayElements(int32_t depth, ValueKind& kind)
{
    for (;;) {
        if (!skipWhite() || at_ >= end_)
            return false;
        if (*at_ == ']') {
            ++at_;
            kind = ValueKind::array;
            return true;
        }
        ValueKind element;
        const uint8_t* text;
        int32_t length;
        if (*at_ == '>' || !value(depth + 1, element, text, length))
            return false;
    }
}

bool PlainScanner::keywordValue(ValueKind& kind)
{
    int32_t length = keywordLength();
    if (at_ + length >= end_ && !endOfData_)
        return false;
    bool null = length == 4 && std::memcmp(at_, "null", 4) == 0;
    if (!null && !(length == 4 && std::memcmp(at_, "true", 4) == 0) &&
        !(length == 5 && std::memcmp(at_, "false", 5) == 0))
        return false;
    at_ += length;
    if (null)
        kind = ValueKind::null;
    return true;
}

bool PlainScanner::dictionary(int32_t depth, bool page)
{
    at_ += 2;  // "<<"
    bool typeSeen = false;
    bool annotsSeen = false;
    bool contentsSeen = false;
    for (;;) {
        if (!skipWhite() || at_ >= end_)
            return false;
        if (*at_ == '>') {
            if (at_ + 1 >= end_ || at_[1] != '>')
                return false;
            at_ += 2;
            break;
        }
        // Anything but a name in key position is dropped token by token by
        // the parser, and ends nested containers oddly: not plain.
        if (*at_ != '/')
            return false;
        ++at_;
        const uint8_t* key;
        int32_t keyLength;
        if (!name(key, keyLength) || !skipWhite() || at_ >= end_ || *at_ == ']' || *at_ == '>')
            return false;
        ValueKind kind;
        const uint8_t* text = nullptr;
        int32_t length = 0;
        if (!value(depth, kind, text, length))
            return false;
        if (!page)
            continue;
        // The first entry of a key is the one looked up.
        if (keyLength == 4 && !typeSeen && std::memcmp(key, "Type", 4) == 0) {
            typeSeen = true;
            isPage = kind == ValueKind::name && length == 4 && std::memcmp(text, "Page", 4) == 0;
        } else if (keyLength == 6 && !annotsSeen && std::memcmp(key, "Annots", 6) == 0) {
            annotsSeen = true;
            contentKindsGood = contentKindsGood && kind != ValueKind::other && kind != ValueKind::name;
        } else if (keyLength == 8 && !contentsSeen && std::memcmp(key, "Contents", 8) == 0) {
            contentsSeen = true;
            contentKindsGood = contentKindsGood && kind != ValueKind::other && kind != ValueKind::name;
        }
    }
    return notStream();
}

bool PlainScanner::notStream()
{
    const uint8_t* after = at_;
    if (!skipWhite())
        return false;
    bool stream = false;
    if (at_ < end_) {
        int32_t length = keywordLength();
        if (at_ + length >= end_ && !endOfData_)
            return false;
        stream = length == 6 && std::memcmp(at_, "stream", 6) == 0;
    }
    at_ = after;
    return !stream;
}

}  // namespace

bool readPlainPageText(const uint8_t* begin, const uint8_t* end, bool endOfData, bool header, int32_t num,
                       int32_t gen, PlainPageText& result)
{
    result = {begin, 0};
    PlainScanner scanner(begin, end, endOfData);
    if (header && !scanner.header(num, gen))
        return false;
    if (!scanner.skipWhite() || end - scanner.position() < 2 || scanner.position()[0] != '<' ||
        scanner.position()[1] != '<')
        return false;
    ++scanner.objects;
    if (!scanner.dictionary(1, true) || !scanner.isPage || !scanner.contentKindsGood)
        return false;
    result = {scanner.position(), scanner.objects};
    return true;
}

}  // namespace vn
