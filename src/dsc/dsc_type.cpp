// Recognition of the stream type from its first bytes: a Ctrl-D, a PJL
// preamble, the DOS EPS binary header, "%PDF-", and the "%!PS-Adobe" line.
#include "dsc/dsc_internal.h"

#include <cstring>

namespace vn {

namespace {

constexpr unsigned char kDosEpsMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
constexpr uint32_t kDosEpsHeaderLength = 30;
constexpr char kPjlExit[] = "\x1b%-12345X";
constexpr uint32_t kPjlExitLength = 9;
constexpr uint32_t kEpsfPosition = 14;

uint32_t pending(const DscScanner* scanner) { return scanner->dataLength - scanner->dataIndex; }

const unsigned char* first(const DscScanner* scanner)
{
    return reinterpret_cast<const unsigned char*>(scanner->buffer) + scanner->dataIndex;
}

uint32_t readLe32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Passes one PJL line. Answers 0 when the next line begins with "%" (the PJL
// part is over), kDscNeedMore otherwise.
int32_t passPjlLine(DscScanner* scanner)
{
    const char* data = scanner->buffer;
    uint32_t p = scanner->dataIndex;
    uint32_t limit = scanner->dataLength;
    while (p < limit && !dscIsLineEnd(data[p]))
        ++p;
    while (p < limit && p + 1 < limit && dscIsLineEnd(data[p + 1]))
        ++p;
    if (limit - p < 2) {
        // What was passed is PJL either way; dropping it keeps a long PJL
        // line from filling the buffer for good. The line end stays.
        scanner->dataIndex = p;
        return kDscNeedMore;
    }
    scanner->dataIndex = p + 1;
    if (data[p + 1] == '%') {
        scanner->skipPjl = 0;
        return kDscOk;
    }
    return kDscNeedMore;
}

// Decodes the DOS EPS header at the first unconsumed byte and arranges for
// line reading to resume at the PostScript part.
int32_t takeDosEpsHeader(DscScanner* scanner)
{
    const unsigned char* p = first(scanner);
    DscEpsHeader* header = static_cast<DscEpsHeader*>(dscAllocate(scanner, sizeof(DscEpsHeader)));
    if (!header)
        return kDscNoMemory;
    header->psBegin = readLe32(p + 4);
    header->psLength = readLe32(p + 8);
    header->wmfBegin = readLe32(p + 12);
    header->wmfLength = readLe32(p + 16);
    header->tiffBegin = readLe32(p + 20);
    header->tiffLength = readLe32(p + 24);
    header->checksum = uint32_t(p[28] | p[29] << 8);
    scanner->epsHeader = header;

    uint64_t psEnd = uint64_t(header->psBegin) + header->psLength;
    scanner->epsPsEnd = psEnd > UINT32_MAX ? UINT32_MAX : uint32_t(psEnd);
    scanner->lineNumber = 0;
    scanner->dataIndex += kDosEpsHeaderLength;
    // A PostScript part said to start inside the header starts right after it.
    scanner->skipBytes = header->psBegin > kDosEpsHeaderLength ? header->psBegin - kDosEpsHeaderLength : 0;
    return kDscOk;
}

int32_t readHeaderLine(DscScanner* scanner)
{
    if (!nextLine(scanner))
        return kDscNeedMore;
    const char* line = scanner->line;
    uint32_t length = scanner->lineLength;
    uint32_t start = 0;
    while (start < length && dscIsBlank(line[start]))
        ++start;
    scanner->versionLine = poolText(scanner, line + start, length - start);
    if (!dscLineBegins(scanner, "%!PS-Adobe")) {
        scanner->section = kDscSectionComments;
        return kDscStop;
    }
    scanner->isDsc = 1;
    scanner->beginComments = dscLineStart(scanner);
    uint32_t p = kEpsfPosition;
    while (p < length && dscIsBlank(line[p]))
        ++p;
    if (dscTextBegins(line + (p < length ? p : length), dscAvailable(scanner, p), "EPSF-"))
        scanner->isEps = 1;
    // Scanning goes on without the version line when it could not be kept.
    scanner->section = kDscSectionComments;
    return scanner->versionLine ? int32_t(kDscIdHeader) : kDscNoMemory;
}

}  // namespace

int32_t detectStreamType(DscScanner* scanner)
{
    for (;;) {
        // Bytes still to be skipped (the part of a DOS EPS file before its
        // PostScript) are never examined.
        if (scanner->skipBytes) {
            uint32_t n = scanner->skipBytes < pending(scanner) ? scanner->skipBytes : pending(scanner);
            scanner->dataIndex += n;
            scanner->skipBytes -= n;
            if (scanner->skipBytes)
                return kDscNeedMore;
        }
        if (pending(scanner) == 0)
            return kDscNeedMore;
        if (scanner->skipPjl) {
            int32_t passed = passPjlLine(scanner);
            if (passed != kDscOk)
                return passed;
            if (pending(scanner) == 0)
                return kDscNeedMore;
        }
        if (first(scanner)[0] == 0x04) {
            ++scanner->dataIndex;
            scanner->hadCtrlD = 1;
            if (pending(scanner) == 0)
                return kDscNeedMore;
        }
        if (first(scanner)[0] == 0x1B) {
            if (pending(scanner) < kPjlExitLength)
                return kDscNeedMore;
            if (std::memcmp(first(scanner), kPjlExit, kPjlExitLength) == 0) {
                scanner->dataIndex += kPjlExitLength;
                scanner->skipPjl = 1;
                scanner->hadPjl = 1;
                continue;
            }
        }
        // Only the first binary header of a stream counts.
        if (first(scanner)[0] == kDosEpsMagic[0] && !scanner->epsHeader) {
            uint32_t n = pending(scanner) < 4 ? pending(scanner) : 4;
            if (std::memcmp(first(scanner), kDosEpsMagic, n) == 0) {
                if (pending(scanner) < kDosEpsHeaderLength)
                    return kDscNeedMore;
                int32_t taken = takeDosEpsHeader(scanner);
                if (taken != kDscOk)
                    return taken;
                continue;
            }
        }
        break;
    }
    if (pending(scanner) < 2)
        return kDscNeedMore;
    const char* p = scanner->buffer + scanner->dataIndex;
    if (p[0] == '%' && p[1] == 'P') {
        if (pending(scanner) < 5)
            return kDscNeedMore;
        if (std::memcmp(p, "%PDF-", 5) == 0) {
            scanner->isPdf = 1;
            scanner->section = kDscSectionComments;
            return kDscOk;
        }
    }
    return readHeaderLine(scanner);
}

}  // namespace vn
