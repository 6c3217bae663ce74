#include "pdf/pdf_lexer.h"

#include <cstdlib>
#include <cstring>

#include "pdf/pdf_array.h"
#include "pdf/pdf_string.h"
#include "pdf/shared_text.h"
#include "pdf/stream/pdf_stream.h"
#include "platform/heap.h"

namespace vn {

namespace {

ByteCursor* readyBytesOf(const PdfObject& stream)
{
    return stream.is(ObjectKind::stream) ? stream.streamValue()->readyBytes() : nullptr;
}

bool isDelimiter(int32_t c) { return c >= 0 && c < 128 && delimiterTable[c]; }

// The runtime's default white-space class; NUL is not part of it.
constexpr bool isWhiteByte(int32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The classes of the 256 byte values that the lexer's inner loops test,
// one lookup each.
constexpr uint8_t kWhiteClass = 1;
constexpr uint8_t kNameEndClass = 2;  // a delimiter, or the # of an escape
constexpr uint8_t kDelimiterClass = 4;

struct ByteClasses {
    uint8_t of[256] = {};
};

constexpr ByteClasses makeByteClasses()
{
    ByteClasses classes;
    for (int32_t c = 0; c < 256; ++c) {
        if (isWhiteByte(c))
            classes.of[c] |= kWhiteClass;
        if (c == '#' || (c < 128 && delimiterTable[c]))
            classes.of[c] |= kNameEndClass;
        if (c < 128 && delimiterTable[c])
            classes.of[c] |= kDelimiterClass;
    }
    return classes;
}

constexpr ByteClasses kByteClasses = makeByteClasses();

bool isWhite(int32_t c) { return c >= 0 && c < 256 && (kByteClasses.of[c] & kWhiteClass) != 0; }

bool isDigit(int32_t c) { return c >= '0' && c <= '9'; }

// The length bytes at text (which hold no NUL) as a token's text: the shared
// copy when there is one, else a new one (null when memory is short).
char* ownText(const char* text, int32_t length)
{
    if (const char* shared = sharedText(text, length))
        return const_cast<char*>(shared);
    char* copy = static_cast<char*>(sys::heapAlloc(size_t(length) + 1));
    if (copy) {
        std::memcpy(copy, text, size_t(length));
        copy[length] = '\0';
    }
    return copy;
}

int32_t hexValue(int32_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Collects string bytes in the token buffer and moves them into one growing
// PdfString 128 bytes at a time.
class StringCollector {
public:
    explicit StringCollector(char* buffer) : buffer_(buffer) {}
    ~StringCollector() { PdfString::destroy(string_); }

    void store(int32_t c)
    {
        if (count_ == PdfLexer::kTokenBufferSize) {
            flush();
            count_ = 0;
        }
        buffer_[count_++] = char(c);
    }

    // Makes result the string object (error when memory was short).
    void finish(PdfObject& result)
    {
        if (!string_)
            string_ = PdfString::create(buffer_, count_);
        else
            flush();
        if (failed_) {
            result.setError();
            return;
        }
        result.setString(string_);
        string_ = nullptr;
    }

private:
    void flush()
    {
        if (failed_)
            return;
        if (!string_) {
            string_ = PdfString::create(buffer_, count_);
            failed_ = string_ == nullptr;
        } else {
            failed_ = !string_->appendBytes(buffer_, count_);
        }
    }

    char* buffer_;
    int32_t count_ = 0;
    PdfString* string_ = nullptr;
    bool failed_ = false;
};

}  // namespace

bool PdfLexer::init(PdfObject& streamObject)
{
    // One stream needs no list: its second count is held in single instead.
    streams = nullptr;
    streamIndex = 0;
    current = PdfObject();
    single = PdfObject();
    ready = nullptr;
    ownsStreams = 1;
    if (!streamObject.is(ObjectKind::stream)) {
        streamObject.release();
        return false;
    }
    streamObject.copy(single);
    current = streamObject;
    streamObject.kind = ObjectKind::none;
    current.streamValue()->rewind();
    ready = readyBytesOf(current);
    return true;
}

void PdfLexer::destroy()
{
    current.release();
    single.release();
    ready = nullptr;
    if (ownsStreams)
        PdfArray::destroy(streams);  // releases every element
    streams = nullptr;
}

PdfStream* PdfLexer::currentStream() const
{
    return current.is(ObjectKind::stream) ? current.streamValue() : nullptr;
}

int32_t PdfLexer::readCharSlowly()
{
    while (current.is(ObjectKind::stream)) {
        int32_t c = current.streamValue()->readByte();
        if (c != -1)
            return c;
        current.release();
        ready = nullptr;
        ++streamIndex;
        if (streams && streamIndex < streams->length) {
            streams->get(streamIndex, current);
            if (current.is(ObjectKind::stream))
                current.streamValue()->rewind();
            else
                current.release();
            ready = readyBytesOf(current);
        }
    }
    return -1;
}

int32_t PdfLexer::peekCharSlowly()
{
    if (!current.is(ObjectKind::stream))
        return -1;
    return current.streamValue()->peekByte();
}

void PdfLexer::nextToken(PdfObject& result)
{
    int32_t c;
    for (;;) {
        if (ready) {
            // White space in the ready bytes is passed over in one go.
            const uint8_t* at = ready->bufPtr;
            const uint8_t* end = ready->bufEnd;
            while (at < end && (kByteClasses.of[*at] & kWhiteClass))
                ++at;
            ready->bufPtr = at;
        }
        c = readChar();
        if (c == -1) {
            result.setEof();
            return;
        }
        if (c == '%') {
            do
                c = readChar();
            while (c != -1 && c != '\r' && c != '\n');
            continue;
        }
        if (!isWhite(c))
            break;
    }

    // Names and numbers are most tokens: they are told first.
    if (c == '/') {
        readName(result);
        return;
    }
    if (isDigit(c) || c == '-' || c == '.') {
        readNumber(c, result);
        return;
    }
    switch (c) {
    case '(':
        readLiteralString(result);
        return;
    case ')':
    case '{':
    case '}':
        result.setError();
        return;
    case '<':
        if (peekChar() == '<') {
            readChar();
            result.setCmd(const_cast<char*>(sharedText("<<", 2)));
        } else {
            readHexString(result);
        }
        return;
    case '>':
        if (peekChar() == '>') {
            readChar();
            result.setCmd(const_cast<char*>(sharedText(">>", 2)));
        } else {
            result.setError();
        }
        return;
    case '[':
        result.setCmd(const_cast<char*>(sharedText("[", 1)));
        return;
    case ']':
        result.setCmd(const_cast<char*>(sharedText("]", 1)));
        return;
    default:
        break;
    }
    readKeyword(c, result);
}

void PdfLexer::readLiteralString(PdfObject& result)
{
    StringCollector collector(tokenBuffer);
    int32_t nesting = 1;
    for (;;) {
        int32_t c = readChar();
        if (c == -1)
            break;
        if (c == '(') {
            ++nesting;
        } else if (c == ')') {
            if (--nesting == 0)
                break;
        } else if (c == '\\') {
            c = readChar();
            if (c == -1)
                break;
            switch (c) {
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case '\n':
                continue;
            case '\r':
                if (peekChar() == '\n')
                    readChar();
                continue;
            default:
                if (c >= '0' && c <= '7') {
                    int32_t value = c - '0';
                    for (int32_t digits = 1; digits < 3; ++digits) {
                        int32_t next = peekChar();
                        if (next < '0' || next > '7')
                            break;
                        readChar();
                        value = value * 8 + (next - '0');
                    }
                    c = value & 0xFF;
                }
                break;
            }
        }
        collector.store(c);
    }
    collector.finish(result);
}

void PdfLexer::readHexString(PdfObject& result)
{
    StringCollector collector(tokenBuffer);
    int32_t value = 0;
    int32_t digits = 0;
    for (;;) {
        int32_t c = readChar();
        if (c == -1 || c == '>')
            break;
        if (isWhite(c))
            continue;
        int32_t digit = hexValue(c);
        value = value * 16 + (digit < 0 ? 0 : digit);
        if (++digits == 2) {
            collector.store(value);
            value = 0;
            digits = 0;
        }
    }
    if (digits == 1)
        collector.store(value * 16);
    collector.finish(result);
}

void PdfLexer::readNumber(int32_t first, PdfObject& result)
{
    // The integer digits are kept exactly in whole until it reaches 10^14;
    // from there on the value goes on as a double, one digit at a time,
    // and only a real uses it.
    constexpr int64_t kWide = 100000000000000;
    bool negative = first == '-';
    bool real = first == '.';
    int64_t whole = isDigit(first) ? first - '0' : 0;
    bool wide = false;
    double value = 0;
    if (!real) {
        for (;;) {
            int32_t digit;
            if (ready && ready->bufPtr < ready->bufEnd) {
                if (!isDigit(*ready->bufPtr))
                    break;
                digit = *ready->bufPtr++ - '0';
            } else {
                if (!isDigit(peekChar()))
                    break;
                digit = readChar() - '0';
            }
            if (wide) {
                value = value * 10 + digit;
            } else if (whole < 429496729) {
                // Still within 32 bits after this digit: the cheaper product.
                whole = int64_t(uint32_t(whole) * 10u + uint32_t(digit));
            } else {
                whole = whole * 10 + digit;
                if (whole >= kWide) {
                    wide = true;
                    value = double(whole);
                }
            }
        }
        if (peekChar() == '.') {
            readChar();
            real = true;
        }
    }
    if (!real) {
        // Integers saturate rather than wrap, so that an absurd offset never
        // turns into a plausible small one; only a 32-bit word written
        // unsigned (permission flags with the high bit set, as some writers
        // give "P") stands for its signed value.
        int32_t integer = INT32_MAX;
        if (!wide && whole <= INT32_MAX)
            integer = int32_t(whole);
        else if (!wide && !negative && whole <= int64_t(UINT32_MAX))
            integer = int32_t(uint32_t(whole));
        result.setInteger(negative ? -integer : integer);
        return;
    }
    if (!wide)
        value = double(whole);
    double scale = 0.1;
    while (isDigit(peekChar())) {
        value += (readChar() - '0') * scale;
        scale *= 0.1;
    }
    result.setReal(negative ? -value : value);
}

const uint8_t* PdfLexer::readyRunEnd(uint8_t stopClass, int32_t most) const
{
    if (!ready)
        return nullptr;
    const uint8_t* at = ready->bufPtr;
    const uint8_t* end = ready->bufEnd - at > most ? at + most : ready->bufEnd;
    while (at < end && !(kByteClasses.of[*at] & stopClass))
        ++at;
    return at < ready->bufEnd && (kByteClasses.of[*at] & kDelimiterClass) ? at : nullptr;
}

void PdfLexer::readName(PdfObject& result)
{
    // A name that ends within the ready bytes, shorter than the token buffer
    // and without # escapes, is taken from them directly.
    if (const uint8_t* at = readyRunEnd(kNameEndClass, kTokenBufferSize - 1)) {
        int32_t length = int32_t(at - ready->bufPtr);
        const char* text = reinterpret_cast<const char*>(ready->bufPtr);
        if (std::memchr(text, 0, size_t(length)) == nullptr) {
            ready->bufPtr = at;
            result.setName(ownText(text, length));
            return;
        }
    }
    int32_t count = 0;
    for (;;) {
        int32_t c = peekChar();
        if (c == -1 || isDelimiter(c))
            break;
        readChar();
        if (c == '#' && hexValue(peekChar()) >= 0) {
            int32_t high = hexValue(readChar());
            int32_t low = hexValue(readChar());
            c = high * 16 + (low < 0 ? 0 : low);
        }
        if (count == kTokenBufferSize - 1)
            break;
        tokenBuffer[count++] = char(c);
    }
    tokenBuffer[count] = '\0';
    // A #00 escape ends the text there.
    result.setName(ownText(tokenBuffer, int32_t(std::strlen(tokenBuffer))));
}

void PdfLexer::readKeyword(int32_t first, PdfObject& result)
{
    int32_t count = 0;
    tokenBuffer[count++] = char(first);
    // A keyword that ends within the ready bytes, short enough for the
    // token buffer, is copied from them in one go.
    if (const uint8_t* at = readyRunEnd(kDelimiterClass, kTokenBufferSize - 2)) {
        std::memcpy(tokenBuffer + count, ready->bufPtr, size_t(at - ready->bufPtr));
        count += int32_t(at - ready->bufPtr);
        ready->bufPtr = at;
        tokenBuffer[count] = '\0';
        finishKeyword(result);
        return;
    }
    for (;;) {
        int32_t c = peekChar();
        if (c == -1 || isDelimiter(c))
            break;
        readChar();
        if (count == kTokenBufferSize - 1)
            break;
        tokenBuffer[count++] = char(c);
    }
    tokenBuffer[count] = '\0';
    finishKeyword(result);
}

void PdfLexer::finishKeyword(PdfObject& result)
{
    // The first byte tells whether the text may be one of the three words.
    const char first = tokenBuffer[0];
    if (first == 't' && std::strcmp(tokenBuffer, "true") == 0)
        result.setBoolean(true);
    else if (first == 'f' && std::strcmp(tokenBuffer, "false") == 0)
        result.setBoolean(false);
    else if (first == 'n' && std::strcmp(tokenBuffer, "null") == 0)
        result.setNull();
    else
        result.setCmd(ownText(tokenBuffer, int32_t(std::strlen(tokenBuffer))));
}

}  // namespace vn
