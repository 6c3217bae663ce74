// Line assembly: the buffered input cut into lines at CR, LF or CR LF, with
// the embedded data of "%%BeginData:", "%%BeginBinary:" and
// "%%BeginDocument:" kept away from the section handlers.
#include "dsc/dsc_internal.h"
#include "dsc/dsc_values.h"

#include <cstring>

namespace vn {

namespace {

// Without a line end, this many pending bytes make a line of their own.
constexpr uint32_t kForcedLineLength = 4096;
// The part of a "%%BeginData:" or "%%BeginBinary:" line that is examined.
constexpr uint32_t kDataLineWindow = 259;
constexpr char kCtrlZ = 0x1A;

uint32_t streamOffset(const DscScanner* scanner, uint32_t index)
{
    uint64_t offset = uint64_t(scanner->dataOffset) + index;
    return offset > UINT32_MAX ? UINT32_MAX : uint32_t(offset);
}

bool sameWordIgnoringCase(const char* word, const char* expected)
{
    for (; *word && *expected; ++word, ++expected) {
        char a = *word >= 'a' && *word <= 'z' ? char(*word - 'a' + 'A') : *word;
        char b = *expected >= 'a' && *expected <= 'z' ? char(*expected - 'a' + 'A') : *expected;
        if (a != b)
            return false;
    }
    return *word == 0 && *expected == 0;
}

// A CR that ended the last line and an LF that arrives with the next chunk
// are one line end. The ends recorded for that line move past the LF, so
// that the record does not depend on where the input was cut.
void dropSplitLineFeed(DscScanner* scanner)
{
    if (!scanner->lastWasCr || scanner->dataIndex >= scanner->dataLength)
        return;
    scanner->lastWasCr = 0;
    if (scanner->buffer[scanner->dataIndex] != '\n')
        return;
    uint32_t previousEnd = streamOffset(scanner, scanner->dataIndex);
    ++scanner->dataIndex;
    if (previousEnd == UINT32_MAX)
        return;
    uint32_t* ends[] = {&scanner->endComments, &scanner->endPreview, &scanner->endDefaults, &scanner->endProlog,
                        &scanner->endSetup,    &scanner->endTrailer,
                        scanner->pageCount && scanner->pages ? &scanner->pages[scanner->pageCount - 1].end : nullptr};
    for (uint32_t* end : ends) {
        if (end && *end == previousEnd)
            *end = previousEnd + 1;
    }
}

// The count and unit of a "%%BeginData:" line. Answers false when the reply
// to a missing count gave up.
bool watchBeginData(DscScanner* scanner)
{
    char text[kDataLineWindow + 1];
    uint32_t n = scanner->lineLength < kDataLineWindow ? scanner->lineLength : kDataLineWindow;
    std::memcpy(text, scanner->line, n);
    text[n] = 0;

    const char* words[3] = {nullptr, nullptr, nullptr};
    int found = 0;
    char* p = text + 12;
    while (*p && found < 3) {
        while (*p == ' ' || *p == '\r' || *p == '\n')
            ++p;
        if (!*p)
            break;
        words[found++] = p;
        while (*p && *p != ' ' && *p != '\r' && *p != '\n')
            ++p;
        if (*p)
            *p++ = 0;
    }
    if (!words[0]) {
        if (dscLineMessage(scanner, kDscMessageValueMissing) == kDscReplyGiveUp)
            return false;
        return true;
    }
    int32_t count = readDecimal(words[0], uint32_t(std::strlen(words[0])));
    bool lines = words[2] && sameWordIgnoringCase(words[2], "Lines");
    // A count below 1 hides nothing: a negative one would hide the rest of
    // the stream.
    if (count > 0) {
        if (lines) {
            if (scanner->skipLines == 0)
                scanner->skipLines = uint32_t(count) + 1;
        } else if (scanner->skipBytes == 0) {
            scanner->skipBytes = uint32_t(count);
        }
    }
    return true;
}

// Notes embedded data that starts or ends at the line about to be
// delivered. Answers false when the line must not be delivered.
bool watchEmbeddedData(DscScanner* scanner)
{
    if (scanner->lineLength < 2 || scanner->line[0] != '%' || scanner->line[1] != '%')
        return true;
    if (dscLineBegins(scanner, "%%EndDocument")) {
        if (scanner->embeddedDepth > 0)
            --scanner->embeddedDepth;
    } else if (dscLineBegins(scanner, "%%BeginData:")) {
        return watchBeginData(scanner);
    } else if (dscLineBegins(scanner, "%%BeginBinary:")) {
        if (scanner->skipBytes == 0) {
            uint32_t n = scanner->lineLength < kDataLineWindow ? scanner->lineLength : kDataLineWindow;
            int32_t count = readDecimal(scanner->line + 14, n - 14);
            if (count > 0)
                scanner->skipBytes = uint32_t(count);
        }
    } else if (dscLineBegins(scanner, "%%BeginDocument:")) {
        if (scanner->embeddedDepth < INT32_MAX)
            ++scanner->embeddedDepth;
    }
    return true;
}

}  // namespace

uint32_t dscLineEnd(const DscScanner* scanner) { return streamOffset(scanner, scanner->dataIndex); }

uint32_t dscLineStart(const DscScanner* scanner)
{
    uint32_t end = dscLineEnd(scanner);
    return end >= scanner->lineLength ? end - scanner->lineLength : 0;
}

bool dscTextBegins(const char* text, uint32_t length, const char* keyword)
{
    size_t n = std::strlen(keyword);
    return length >= n && std::memcmp(text, keyword, n) == 0;
}

bool dscLineBegins(const DscScanner* scanner, const char* keyword)
{
    return scanner->line && dscTextBegins(scanner->line, scanner->lineLength, keyword);
}

bool dscIsBlank(char c) { return c == ' ' || c == '\t'; }
bool dscIsLineEnd(char c) { return c == '\r' || c == '\n'; }

uint32_t dscAvailable(const DscScanner* scanner, uint32_t position)
{
    return position < scanner->lineLength ? scanner->lineLength - position : 0;
}

bool nextLine(DscScanner* scanner)
{
    for (;;) {
        dropSplitLineFeed(scanner);
        if (scanner->skipBytes) {
            uint32_t pending = scanner->dataLength - scanner->dataIndex;
            uint32_t n = scanner->skipBytes < pending ? scanner->skipBytes : pending;
            scanner->dataIndex += n;
            scanner->skipBytes -= n;
            if (scanner->skipBytes) {
                scanner->lineLength = 0;
                return false;
            }
        }
        if (scanner->dataIndex >= scanner->dataLength) {
            scanner->lineLength = 0;
            return false;
        }
        if (scanner->lineEnded) {
            ++scanner->lineNumber;
            if (scanner->skipLines)
                --scanner->skipLines;
        }
        scanner->lineEnded = 0;

        const char* data = scanner->buffer;
        uint32_t start = scanner->dataIndex;
        uint32_t limit = scanner->dataLength;
        uint32_t end = 0;
        bool sawCtrlZ = false;
        bool found = false;
        for (uint32_t p = start; p < limit; ++p) {
            if (data[p] == '\r') {
                found = true;
                if (p + 1 < limit && data[p + 1] == '\n') {
                    end = p + 2;
                } else {
                    end = p + 1;
                    scanner->lastWasCr = 1;
                }
                break;
            }
            if (data[p] == '\n') {
                found = true;
                end = p + 1;
                break;
            }
            if (data[p] == kCtrlZ)
                sawCtrlZ = true;
        }
        if (!found) {
            // A Ctrl-Z ends the line at the end of what is buffered; so does
            // a run too long for the buffer.
            if (!sawCtrlZ && limit - start < kForcedLineLength) {
                scanner->lineLength = 0;
                return false;
            }
            end = limit;
        }
        scanner->lineEnded = found || sawCtrlZ;
        scanner->line = data + start;
        scanner->lineLength = end - start;
        scanner->dataIndex = end;
        if (scanner->skipLines)
            continue;
        return watchEmbeddedData(scanner);
    }
}

}  // namespace vn
