#include "pdf/plain_page_text.h"

#include <cstring>

#include "pdf/pdf_lexer.h"

namespace vn {

namespace {

// Containers nested deeper than this are left to the parser.
constexpr int32_t kMaxPlainNesting = 32;
// The lexer keeps at most this many bytes of a name or keyword.
constexpr int32_t kLongestText = PdfLexer::kTokenBufferSize - 1;

enum class Token : uint8_t {
    name,
    integer,
    null,
    other,  // a real, a string or a boolean
    arrayOpen,
    arrayClose,
    dictionaryOpen,
    dictionaryClose,
    keyword,
    end,      // the end of the data
    refused,  // not plain, or cut by the end of the bytes at hand
};

struct Lexeme {
    Token kind;
    const uint8_t* text;  // a name without its slash, or a keyword
    int32_t length;
    int64_t value;  // an integer of at most ten digits, without a sign; -1 otherwise
};

constexpr bool isWhite(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
constexpr bool isDelimiter(uint8_t c) { return c < 128 && delimiterTable[c]; }
constexpr bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool sameText(const Lexeme& lexeme, const char* text, int32_t length)
{
    return lexeme.length == length && std::memcmp(lexeme.text, text, size_t(length)) == 0;
}

// The lexer's tokens as far as plain page text needs them, with a look-ahead
// of two as the parser has.
class PlainLexer {
public:
    PlainLexer(const uint8_t* begin, const uint8_t* end, bool endOfData)
        : at_(begin), end_(end), endOfData_(endOfData)
    {
    }

    const Lexeme& peek(int32_t k)
    {
        while (count_ <= k)
            lex(ahead_[(first_ + count_++) % 3]);
        return ahead_[(first_ + k) % 3];
    }

    Lexeme take()
    {
        Lexeme lexeme = peek(0);
        first_ = (first_ + 1) % 3;
        --count_;
        return lexeme;
    }

    const uint8_t* position() const { return at_; }

private:
    // A token cut by the end of the bytes can be told only when the data
    // ends there.
    bool cut() const { return at_ >= end_ && !endOfData_; }
    void lex(Lexeme& out);
    void lexNumber(Lexeme& out);
    void lexWord(Lexeme& out, Token kind);
    bool skipLiteralString();
    bool skipHexString();

    const uint8_t* at_;
    const uint8_t* end_;
    bool endOfData_;
    Lexeme ahead_[3] = {};
    int32_t first_ = 0;
    int32_t count_ = 0;
};

void PlainLexer::lex(Lexeme& out)
{
    out = {Token::refused, nullptr, 0, -1};
    for (;;) {
        while (at_ < end_ && isWhite(*at_))
            ++at_;
        if (at_ >= end_) {
            if (endOfData_)
                out.kind = Token::end;
            return;
        }
        if (*at_ != '%')
            break;
        while (at_ < end_ && *at_ != '\r' && *at_ != '\n')
            ++at_;
        if (at_ < end_)
            ++at_;
    }
    uint8_t c = *at_;
    if (c == '/') {
        ++at_;
        lexWord(out, Token::name);
        return;
    }
    if (isDigit(c) || c == '-' || c == '.') {
        lexNumber(out);
        return;
    }
    switch (c) {
    case '(':
        ++at_;
        if (skipLiteralString())
            out.kind = Token::other;
        return;
    case '<':
        ++at_;
        if (at_ < end_ && *at_ == '<') {
            ++at_;
            out.kind = Token::dictionaryOpen;
        } else if (!cut() && skipHexString()) {
            out.kind = Token::other;
        }
        return;
    case '>':
        ++at_;
        if (at_ < end_ && *at_ == '>') {
            ++at_;
            out.kind = Token::dictionaryClose;
        }
        return;  // a lone ">" is an error token: not plain
    case '[':
        ++at_;
        out.kind = Token::arrayOpen;
        return;
    case ']':
        ++at_;
        out.kind = Token::arrayClose;
        return;
    case ')':
    case '{':
    case '}':
        return;
    default:
        lexWord(out, Token::keyword);
        if (out.kind != Token::keyword)
            return;
        if (sameText(out, "null", 4))
            out.kind = Token::null;
        else if (sameText(out, "true", 4) || sameText(out, "false", 5))
            out.kind = Token::other;
        return;
    }
}

void PlainLexer::lexNumber(Lexeme& out)
{
    bool real = *at_ == '.';
    bool sign = *at_ == '-';
    ++at_;
    int32_t digits = 0;
    int64_t value = 0;
    if (!real) {
        if (!sign) {
            value = at_[-1] - '0';
            digits = 1;
        }
        for (; at_ < end_ && isDigit(*at_); ++digits, ++at_)
            value = digits < 10 ? value * 10 + (*at_ - '0') : value;
        if (at_ < end_ && *at_ == '.') {
            ++at_;
            real = true;
        }
    }
    if (real)
        while (at_ < end_ && isDigit(*at_))
            ++at_;
    if (cut())
        return;
    out.kind = real ? Token::other : Token::integer;
    out.value = !real && !sign && digits <= 10 ? value : -1;
}

void PlainLexer::lexWord(Lexeme& out, Token kind)
{
    const uint8_t* text = at_;
    while (at_ < end_ && !isDelimiter(*at_)) {
        // An escape, or a NUL that ends the parser's copy of the text, makes
        // the text another one than the bytes.
        if (*at_ == '#' || *at_ == '\0')
            return;
        ++at_;
    }
    int32_t length = int32_t(at_ - text);
    if (cut() || length > kLongestText)
        return;
    out = {kind, text, length, -1};
}

bool PlainLexer::skipLiteralString()
{
    int32_t nesting = 1;
    while (at_ < end_) {
        uint8_t c = *at_++;
        if (c == '\\') {
            if (at_ >= end_)
                return false;
            ++at_;  // an escaped byte never opens or closes; octal digits are plain bytes
        } else if (c == '(') {
            ++nesting;
        } else if (c == ')' && --nesting == 0) {
            return true;
        }
    }
    return false;
}

bool PlainLexer::skipHexString()
{
    while (at_ < end_)
        if (*at_++ == '>')
            return true;
    return false;
}

// The kinds a page's "Annots" and "Contents" may have.
enum class ValueKind : uint8_t { reference, array, null, other };

class PlainParser {
public:
    explicit PlainParser(PlainLexer& lexer) : lexer_(lexer) {}

    // One object as the parser would read it; false when it is not plain.
    bool value(int32_t depth, ValueKind& kind, Lexeme& first);
    // The entries of a dictionary whose "<<" was taken, up to and with its
    // ">>". With page set, records what the page's entries say.
    bool entries(int32_t depth, bool page);

    int32_t objects = 0;
    bool typeSeen = false;
    bool isPage = false;
    bool annotsSeen = false;
    bool contentsSeen = false;
    bool contentKindsGood = true;

private:
    PlainLexer& lexer_;
};

bool PlainParser::value(int32_t depth, ValueKind& kind, Lexeme& first)
{
    ++objects;
    first = lexer_.take();
    kind = ValueKind::other;
    switch (first.kind) {
    case Token::name:
    case Token::other:
        return true;
    case Token::null:
        kind = ValueKind::null;
        return true;
    case Token::integer: {
        // Two integers and the keyword R are a reference.
        const Lexeme& second = lexer_.peek(0);
        if (second.kind == Token::integer) {
            const Lexeme& third = lexer_.peek(1);
            if (third.kind == Token::refused)
                return false;
            if (third.kind == Token::keyword && sameText(third, "R", 1)) {
                lexer_.take();
                lexer_.take();
                kind = ValueKind::reference;
            }
        }
        return second.kind != Token::refused;
    }
    case Token::arrayOpen:
        if (depth >= kMaxPlainNesting)
            return false;
        for (;;) {
            Token next = lexer_.peek(0).kind;
            if (next == Token::arrayClose) {
                lexer_.take();
                kind = ValueKind::array;
                return true;
            }
            ValueKind element;
            Lexeme ignored;
            if (next == Token::dictionaryClose || !value(depth + 1, element, ignored))
                return false;
        }
    case Token::dictionaryOpen:
        return depth < kMaxPlainNesting && entries(depth + 1, false);
    default:
        // Keywords, the end, and closing brackets where a value belongs.
        return false;
    }
}

bool PlainParser::entries(int32_t depth, bool page)
{
    for (;;) {
        Lexeme key = lexer_.take();
        if (key.kind == Token::dictionaryClose)
            break;
        // Anything but a name in key position is dropped token by token by
        // the parser, and ends nested containers oddly: not plain.
        if (key.kind != Token::name)
            return false;
        Token next = lexer_.peek(0).kind;
        if (next == Token::dictionaryClose || next == Token::arrayClose)
            return false;
        ValueKind kind;
        Lexeme first;
        if (!value(depth, kind, first))
            return false;
        if (!page)
            continue;
        // The first entry of a key is the one looked up.
        if (!typeSeen && sameText(key, "Type", 4)) {
            typeSeen = true;
            isPage = first.kind == Token::name && sameText(first, "Page", 4);
        } else if (!annotsSeen && sameText(key, "Annots", 6)) {
            annotsSeen = true;
            contentKindsGood = contentKindsGood && kind != ValueKind::other;
        } else if (!contentsSeen && sameText(key, "Contents", 8)) {
            contentsSeen = true;
            contentKindsGood = contentKindsGood && kind != ValueKind::other;
        }
    }
    // A dictionary followed by the keyword "stream" is a stream.
    const Lexeme& after = lexer_.peek(0);
    return after.kind != Token::refused && !(after.kind == Token::keyword && sameText(after, "stream", 6));
}

}  // namespace

bool readPlainPageText(const uint8_t* begin, const uint8_t* end, bool endOfData, bool header, int32_t num,
                       int32_t gen, PlainPageText& result)
{
    result = {begin, 0};
    PlainLexer lexer(begin, end, endOfData);
    PlainParser parser(lexer);
    if (header) {
        Lexeme number = lexer.take();
        Lexeme generation = lexer.take();
        Lexeme keyword = lexer.take();
        if (number.kind != Token::integer || number.value != num || generation.kind != Token::integer ||
            generation.value != gen || keyword.kind != Token::keyword || !sameText(keyword, "obj", 3))
            return false;
        parser.objects += 3;
    }
    if (lexer.take().kind != Token::dictionaryOpen)
        return false;
    ++parser.objects;
    if (!parser.entries(1, true) || !parser.isPage || !parser.contentKindsGood)
        return false;
    result = {lexer.position(), parser.objects};
    return true;
}

}  // namespace vn
