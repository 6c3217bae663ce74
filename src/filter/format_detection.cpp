/*
 * Tells file kinds apart by their opening bytes and recognises files that the kernel's or this
 * filter's own writers made. detectFormat reads from the current position, while readFirstBytes
 * first seeks to the start, so a caller using both must rewind in between. The decisions
 * themselves, classifyFirstBytes and isOwnEpsFile, work on bytes already in memory.
 */
#include "filter/format_detection.h"

#include "platform/redirected_io.h"
#include "vnpdf/results.h"
#include "writer/own_file.h"

#include <cstring>

namespace vn {

int32_t classifyFirstBytes(const uint8_t* bytes, uint32_t detectFlags, FileKind* kind)
{
    auto startsWith = [bytes](uint32_t at, const char* text) {
        return std::memcmp(bytes + at, text, std::strlen(text)) == 0;
    };
    // Put together byte by byte, so the bytes C5 D0 D3 C6 match kDosEpsMagic whatever the
    // machine's byte order.
    uint32_t magic = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                     uint32_t(bytes[3]) << 24;
    // The order matters: "%!" also begins every "%!PS-Adobe" file and must be tried after it, and
    // the caller's flag counts only when no signature matched.
    if (startsWith(0, "%PDF-1."))
        *kind = kKindPdf;
    else if (startsWith(0, "%!PS-Adobe") || startsWith(0, "%%!PS-Adobe"))
        // The usual EPS first line has "EPSF" at byte 15; with the doubled
        // percent sign it moves one byte on and the file stays PostScript.
        *kind = startsWith(15, "EPSF") ? kKindEps : kKindPostscript;
    else if (magic == kDosEpsMagic)
        *kind = kKindEps;
    else if (startsWith(0, "%!"))
        *kind = kKindPlainPostscript;
    else if (detectFlags == kDetectAsPostScript)
        *kind = kKindPlainPostscript;
    else
        return kErrorFileRefused;
    return kSuccess;
}

int32_t detectFormat(int32_t file, const FileInfo* info, FileKind* kind)
{
    uint8_t bytes[kDetectLength];
    if (!redirectedReadExact(file, bytes, kDetectLength))
        return kErrorReadFailed;
    return classifyFirstBytes(bytes, info ? info->detectFlags : 0, kind);
}

bool isOwnEpsFile(const char* text, uint32_t length)
{
    if (length > kFirstBytesLength)
        length = kFirstBytesLength;
    int count = 0;
    bool first = true;
    uint32_t i = 0;
    while (i < length) {
        while (i < length && (text[i] == ' ' || text[i] == '\n'))
            ++i;
        uint32_t start = i;
        while (i < length && text[i] != ' ' && text[i] != '\n')
            ++i;
        if (i == start)
            break;
        // The first word is passed over uncounted, whatever it is.
        if (first) {
            first = false;
            continue;
        }
        // Only whole words match: "/picstring" has ten characters and is not counted.
        uint32_t tokenLength = i - start;
        if ((tokenLength == 6 && std::memcmp(text + start, "/dopic", 6) == 0) ||
            (tokenLength == 7 && std::memcmp(text + start, "/picstr", 7) == 0))
            ++count;
    }
    return count == 2;
}

int32_t readFirstBytes(int32_t file, char* text)
{
    if (redirectedSeek(file, 0, kSeekStart) != 0)
        return -1;
    int32_t got = redirectedRead(file, text, kFirstBytesLength);
    if (got < 0 || uint32_t(got) > kFirstBytesLength)
        return -1;
    // With 255 bytes read this writes text[255], so the caller's buffer must hold
    // kFirstBytesLength + 1 characters.
    text[got] = '\0';
    return got;
}

bool isOwnRasterPdf(int32_t file)
{
    // The own-file check compares the header and the stored length; its
    // failures, read errors included, all mean no.
    return checkOwnFile(file) == kSuccess;
}

}  // namespace vn
