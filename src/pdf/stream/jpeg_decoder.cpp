/*
 * Decodes a baseline JPEG from the source stream into rows of interleaved pixels, one row for each
 * refill. start reads the segments up to the scan, takes the buffers and decodes the first MCU
 * row; refill then works one MCU row ahead of the output, because upsampling a row's last lines
 * needs the first line below them. Each component has two planes, current and next, which swap
 * roles at every MCU row, and a copy of the line above. The entropy decoder's bit state lives in
 * the stream's fields between MCU rows and in a local BitReader while one is decoded. Damage in
 * the header or the first MCU row gives no pixels; later damage ends the output after the last
 * good MCU row.
 */
#include "pdf/stream/jpeg_decoder.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "pdf/stream/jpeg_idct.h"
#include "pdf/stream/jpeg_simd.h"
#include "platform/heap.h"

namespace vn {

namespace {

constexpr int32_t kMarkerSoi = 0xD8;
constexpr int32_t kMarkerSof0 = 0xC0;
constexpr int32_t kMarkerDht = 0xC4;
constexpr int32_t kMarkerDqt = 0xDB;
constexpr int32_t kMarkerDri = 0xDD;
constexpr int32_t kMarkerSos = 0xDA;
constexpr int32_t kMarkerApp0 = 0xE0;
constexpr int32_t kMarkerApp14 = 0xEE;
constexpr int32_t kMarkerRst0 = 0xD0;
constexpr int32_t kMarkerRst7 = 0xD7;
// pendingMarker when the entropy data ran into the source's end.
constexpr int32_t kSourceEnd = 0x100;
// A segment's length word counts its own two bytes, so this is twelve bytes of data.
constexpr int32_t kAdobeLength = 14;

// The natural (row-major) index of each zigzag position.
const uint8_t kNaturalOrder[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

}  // namespace

#ifdef VN_JPEG_SSE2
namespace jpeg {

namespace {

// Relaxed access is enough, since no other data is published through this flag.
std::atomic<bool> simdAllowed{true};

}  // namespace

bool haveSse2()
{
    // Asked of the processor itself, at the first JPEG: the compiler's
    // processor model would be filled in by a constructor of its runtime at
    // every load of the filter, and each question it asks costs a virtual
    // machine an exit.
    static const bool have = [] {
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
        // __get_cpuid answers 0 when the processor does not offer leaf 1, and edx is then not
        // looked at.
        return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE2) != 0;
    }();
    // The processor's answer is kept, but the permission is read at each call, so setJpegSimd also
    // takes effect after the first JPEG.
    return have && simdAllowed.load(std::memory_order_relaxed);
}

}  // namespace jpeg
#endif

void setJpegSimd(bool allowed)
{
#ifdef VN_JPEG_SSE2
    jpeg::simdAllowed.store(allowed, std::memory_order_relaxed);
#else
    (void)allowed;
#endif
}

// Builds canonical codes: within a length they count upwards, and going to the next length doubles
// the code. A lookup entry holds length << 8 | symbol; as a length is at least 1, an entry of 0
// means that no short code matches. values must hold as many symbols as counts add up to, at most
// 256. On failure defined stays 0.
bool JpegHuffmanTable::build(const uint8_t* counts, const uint8_t* values, int32_t valueCount)
{
    defined = 0;
    std::memset(lookup, 0, sizeof lookup);
    std::memcpy(symbols, values, size_t(valueCount));
    int32_t code = 0;
    int32_t k = 0;
    for (int32_t length = 1; length <= 16; ++length) {
        // A symbol's index is its code plus this offset. With two codes of 2 bits and one of 3,
        // the 2-bit codes are 00 and 01; the 3-bit code starts at 2 << 1 = 4 with k = 2, so the
        // offset is -2 and code 100 finds symbol 2.
        valueOffset[length] = k - code;
        int32_t count = counts[length - 1];
        for (int32_t i = 0; i < count; ++i, ++code, ++k) {
            // More codes than the length has room for: no prefix code.
            if (code >= 1 << length)
                return false;
            if (length <= kLookupBits) {
                // A code shorter than the index fills all 2^shift entries that begin with it,
                // whatever bits come after.
                int32_t shift = kLookupBits - length;
                for (int32_t j = 0; j < 1 << shift; ++j)
                    lookup[(code << shift) + j] = uint16_t(length << 8 | values[k]);
            }
        }
        // -1 where a length has no codes, so that the comparison in decode can never succeed
        // there.
        maxCode[length] = count ? code - 1 : -1;
        code <<= 1;
    }
    maxCode[0] = -1;
    maxCode[17] = 0x7FFFFFFF;
    defined = 1;
    return true;
}

JpegDecodingStream::JpegDecodingStream(PdfStream* source) : DecodingStream(source)
{
    // Null pointers let releaseBuffers run whether or not start was ever called.
    for (JpegComponent& component : components) {
        component.current = nullptr;
        component.next = nullptr;
        component.above = nullptr;
    }
    for (uint8_t*& line : upsampled)
        line = nullptr;
    row = nullptr;
    rowLength = 0;
    ended = 0;
}

JpegDecodingStream::~JpegDecodingStream() { releaseBuffers(); }

// Sets each pointer back to null after freeing it, so the destructor can follow a start that has
// already released everything.
void JpegDecodingStream::releaseBuffers()
{
    for (JpegComponent& component : components) {
        std::free(component.current);
        std::free(component.next);
        std::free(component.above);
        component.current = nullptr;
        component.next = nullptr;
        component.above = nullptr;
    }
    for (uint8_t*& line : upsampled) {
        std::free(line);
        line = nullptr;
    }
    std::free(row);
    row = nullptr;
}

StreamKind JpegDecodingStream::kind() const { return StreamKind::jpeg; }

void JpegDecodingStream::start()
{
    // Set first and cleared only at the very end, so every early return below leaves a stream
    // without data.
    ended = 1;
    rowLength = 0;
    releaseBuffers();
    width = 0;
    height = 0;
    componentCount = 0;
    restartInterval = 0;
    adobeSeen = 0;
    adobeTransform = 0;
    bitBuffer = 0;
    bitCount = 0;
    paddingBits = 0;
    pendingMarker = -1;
    for (int32_t i = 0; i < 4; ++i) {
        quantDefined[i] = 0;
        dcTables[i].defined = 0;
        acTables[i].defined = 0;
    }
    // Buffers taken before a failure stay in place until the next start or the destructor frees
    // them.
    if (!readHeader() || !takeBuffers())
        return;
    for (int32_t c = 0; c < componentCount; ++c)
        components[c].dcPredictor = 0;
    restartsLeft = restartInterval;
    mcuRow = 0;
    nextReady = 0;
    nextFailed = 0;
    outputRow = 0;
    if (!decodeMcuRow())
        return;
    // decodeMcuRow writes into next. The swap makes the first MCU row current and leaves the other
    // plane free for the row refill decodes ahead.
    for (int32_t c = 0; c < componentCount; ++c) {
        uint8_t* swap = components[c].current;
        components[c].current = components[c].next;
        components[c].next = swap;
        std::memcpy(components[c].above, components[c].current, size_t(components[c].planeWidth));
    }
    ended = 0;
}

// High byte first; -1 when the source ends in either byte.
int32_t JpegDecodingStream::readWord()
{
    int32_t high = source->readByte();
    int32_t low = high < 0 ? -1 : source->readByte();
    return low < 0 ? -1 : high << 8 | low;
}

// Answers the code of the next marker, or -1 at the source's end. Any run of 0xFF may come before
// the code, and 0xFF followed by 0 is a data byte rather than a marker, so the search goes on.
int32_t JpegDecodingStream::nextMarker()
{
    for (;;) {
        int32_t c = source->readByte();
        if (c < 0)
            return -1;
        if (c != 0xFF)
            continue;
        do
            c = source->readByte();
        while (c == 0xFF);
        if (c < 0)
            return -1;
        if (c != 0)
            return c;
    }
}

// Takes segments in whatever order they come until the scan header. On success the source stands
// at the first byte of the entropy data, so nothing may be read between this and decodeMcuRow.
bool JpegDecodingStream::readHeader()
{
    for (;;) {
        int32_t marker = nextMarker();
        if (marker < 0)
            return false;
        if (marker == kMarkerSos) {
            int32_t length = readWord();
            return length >= 2 && readScan(length - 2);
        }
        if (!readSegment(marker))
            return false;
    }
}

bool JpegDecodingStream::readSegment(int32_t marker)
{
    if (marker == kMarkerSoi)
        return true;
    // Below the APP markers only the segments handled here are accepted, so a progressive frame
    // (0xC2), for one, ends the decoding. Markers from 0xE0 up are skipped by their length unless
    // they hold the Adobe data.
    if (marker != kMarkerSof0 && marker != kMarkerDht && marker != kMarkerDqt && marker != kMarkerDri &&
        marker < kMarkerApp0)
        return false;
    int32_t length = readWord();
    if (length < 2)
        return false;
    length -= 2;
    switch (marker) {
    case kMarkerSof0:
        return readFrame(length);
    case kMarkerDht:
        return readHuffmanTables(length);
    case kMarkerDqt:
        return readQuantTables(length);
    case kMarkerDri: {
        if (length != 2)
            return false;
        int32_t interval = readWord();
        // An interval of 0 means that the data has no restart markers.
        restartInterval = interval < 0 ? 0 : interval;
        return interval >= 0;
    }
    default:
        break;
    }
    if (marker == kMarkerApp14 && length + 2 == kAdobeLength) {
        uint8_t data[kAdobeLength - 2];
        for (uint8_t& b : data) {
            int32_t c = source->readByte();
            if (c < 0)
                return false;
            b = uint8_t(c);
        }
        if (std::memcmp(data, "Adobe", 5) == 0) {
            adobeSeen = 1;
            // The last of the twelve bytes; readScan uses it to choose the colour transform.
            adobeTransform = data[11];
        }
        return true;
    }
    for (int32_t i = 0; i < length; ++i)
        if (source->readByte() < 0)
            return false;
    return true;
}

bool JpegDecodingStream::readFrame(int32_t length)
{
    // componentCount is 0 until a frame is seen, so a second frame is refused.
    if (componentCount != 0 || length < 6)
        return false;
    int32_t precision = source->readByte();
    height = readWord();
    width = readWord();
    componentCount = source->readByte();
    // A height of 0 would come later in a DNL marker, which baseline
    // decoding here does not take.
    if (precision != 8 || height < 1 || width < 1 || componentCount < 1 || componentCount > kMaxComponents ||
        length != 6 + 3 * componentCount) {
        // -1 marks a refused frame: readScan wants at least one component, and loops over the
        // components do nothing.
        componentCount = -1;
        return false;
    }
    maxH = 1;
    maxV = 1;
    for (int32_t c = 0; c < componentCount; ++c) {
        JpegComponent& component = components[c];
        component.id = source->readByte();
        int32_t sampling = source->readByte();
        component.quantTable = source->readByte();
        component.h = sampling >> 4;
        component.v = sampling & 15;
        // Values are checked after all three bytes are read; the -1 of a source that has ended is
        // caught here as well. Table numbers must be 0 to 3, as they index quantTables.
        if (component.id < 0 || sampling < 0 || component.h < 1 || component.h > 4 || component.v < 1 ||
            component.v > 4 || component.quantTable < 0 || component.quantTable > 3) {
            componentCount = -1;
            return false;
        }
        if (component.h > maxH)
            maxH = component.h;
        if (component.v > maxV)
            maxV = component.v;
    }
    // A scan of one component is not interleaved: its MCU is one block
    // whatever the factors say.
    if (componentCount == 1) {
        components[0].h = components[0].v = 1;
        maxH = maxV = 1;
    }
    // makeRow enlarges by whole factors only, so 2 beside 3, for example, is refused.
    for (int32_t c = 0; c < componentCount; ++c)
        if (maxH % components[c].h || maxV % components[c].v) {
            componentCount = -1;
            return false;
        }
    // Rounded up to whole MCUs. With width 100 and maxH 2 there are (100 + 15) / 16 = 7 MCUs; a
    // component with h = 1 then has planes 56 samples wide, of which 50 belong to the image.
    mcusPerRow = (width + 8 * maxH - 1) / (8 * maxH);
    mcuRows = (height + 8 * maxV - 1) / (8 * maxV);
    for (int32_t c = 0; c < componentCount; ++c) {
        JpegComponent& component = components[c];
        component.widthInBlocks = mcusPerRow * component.h;
        component.planeWidth = component.widthInBlocks * 8;
        component.downsampledWidth = (width * component.h + maxH - 1) / maxH;
        component.downsampledHeight = (height * component.v + maxV - 1) / maxV;
    }
    return true;
}

// A segment may hold several tables, each a selector, 16 counts and the symbols. The remaining
// length is checked before each part, so a table cannot run on into the next segment.
bool JpegDecodingStream::readHuffmanTables(int32_t length)
{
    while (length > 0) {
        int32_t selector = source->readByte();
        if (selector < 0 || (selector >> 4) > 1 || (selector & 15) > 3 || length < 17)
            return false;
        uint8_t counts[16];
        int32_t total = 0;
        for (uint8_t& count : counts) {
            int32_t c = source->readByte();
            if (c < 0)
                return false;
            count = uint8_t(c);
            total += c;
        }
        length -= 17;
        // The limit of 256 also keeps the symbols inside values.
        if (total > 256 || total > length)
            return false;
        uint8_t values[256];
        for (int32_t i = 0; i < total; ++i) {
            int32_t c = source->readByte();
            if (c < 0)
                return false;
            values[i] = uint8_t(c);
        }
        length -= total;
        // A high half of 1 selects the AC tables, 0 the DC tables. A later definition under the
        // same number replaces the earlier one.
        JpegHuffmanTable& table = (selector >> 4) ? acTables[selector & 15] : dcTables[selector & 15];
        if (!table.build(counts, values, total))
            return false;
    }
    return length == 0;
}

bool JpegDecodingStream::readQuantTables(int32_t length)
{
    while (length > 0) {
        int32_t selector = source->readByte();
        if (selector < 0 || (selector >> 4) > 1 || (selector & 15) > 3)
            return false;
        bool wide = (selector >> 4) == 1;
        if (length < 1 + 64 * (wide ? 2 : 1))
            return false;
        // The values stay in the zigzag order they arrive in; decodeBlock looks them up by zigzag
        // position.
        for (int32_t k = 0; k < 64; ++k) {
            int32_t value = wide ? readWord() : source->readByte();
            if (value < 0)
                return false;
            quantTables[selector & 15][k] = uint16_t(value);
        }
        quantDefined[selector & 15] = 1;
        length -= 1 + 64 * (wide ? 2 : 1);
    }
    return length == 0;
}

// Accepts only a scan that holds every component of the frame, so one scan is the whole image.
bool JpegDecodingStream::readScan(int32_t length)
{
    int32_t count = source->readByte();
    if (componentCount < 1 || count != componentCount || length != 4 + 2 * count)
        return false;
    int32_t order[kMaxComponents];
    JpegComponent ordered[kMaxComponents];
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = source->readByte();
        int32_t tables = source->readByte();
        if (id < 0 || tables < 0)
            return false;
        int32_t found = -1;
        for (int32_t c = 0; c < componentCount; ++c)
            if (components[c].id == id)
                found = c;
        // A component already named in this scan may not be named again, so order ends up as a
        // permutation of the components.
        for (int32_t j = 0; j < i; ++j)
            if (order[j] == found)
                found = -1;
        if (found < 0)
            return false;
        order[i] = found;
        JpegComponent& component = components[found];
        component.dcTable = tables >> 4;
        component.acTable = tables & 15;
        // Tables must have been defined before the scan; decodeMcuRow uses them without checking
        // again.
        if (component.dcTable > 3 || component.acTable > 3 || !dcTables[component.dcTable].defined ||
            !acTables[component.acTable].defined || !quantDefined[component.quantTable])
            return false;
    }
    int32_t spectralStart = source->readByte();
    int32_t spectralEnd = source->readByte();
    int32_t approximation = source->readByte();
    // Only a scan of all 64 coefficients at full precision is taken.
    if (spectralStart != 0 || spectralEnd != 63 || approximation != 0)
        return false;
    // The scan's order is the order of the blocks in each MCU.
    for (int32_t i = 0; i < count; ++i)
        ordered[i] = components[order[i]];
    // Copied back from a second array, because reordering in place would overwrite components
    // still needed. The channels of the output rows follow this order too.
    for (int32_t i = 0; i < count; ++i)
        components[i] = ordered[i];

    // An Adobe segment decides when there is one. Otherwise three components count as YCbCr only
    // if their ids are 1, 2 and 3 in scan order; four components are then left as they are.
    transform = 0;
    if (adobeSeen)
        transform = adobeTransform != 0 && (componentCount == 3 || componentCount == 4);
    else if (componentCount == 3)
        transform = components[0].id == 1 && components[1].id == 2 && components[2].id == 3;
    return true;
}

bool JpegDecodingStream::takeBuffers()
{
    for (int32_t c = 0; c < componentCount; ++c) {
        JpegComponent& component = components[c];
        // One MCU row of the component: v blocks of eight lines, padded to whole MCUs.
        size_t plane = size_t(component.planeWidth) * size_t(component.v) * 8;
        component.current = static_cast<uint8_t*>(sys::heapAlloc(plane));
        component.next = static_cast<uint8_t*>(sys::heapAlloc(plane));
        component.above = static_cast<uint8_t*>(sys::heapAlloc(size_t(component.planeWidth)));
        // As wide as whole MCUs, because the doubling filters write two outputs for each sample
        // and so may go one past an odd width.
        upsampled[c] = static_cast<uint8_t*>(sys::heapAlloc(size_t(mcusPerRow) * size_t(maxH) * 8 + 8));
        if (!component.current || !component.next || !component.above || !upsampled[c])
            return false;
    }
    rowLength = width * componentCount;
    row = static_cast<uint8_t*>(sys::heapAlloc(size_t(rowLength)));
    if (!row) {
        rowLength = 0;
        return false;
    }
    return true;
}

namespace {

// The entropy decoder's bit buffer, held in locals while an MCU row is
// decoded: the coefficient stores could otherwise alias the stream's fields.
struct BitReader {
    // The low count bits are unread, the oldest of them highest. Spent bits above them are not
    // cleared, so readers mask what they take.
    uint32_t bits;
    int32_t count;
    int32_t padding;  // zero bits put in after a marker or the source's end
    int32_t marker;   // the marker that stopped the entropy data, -1 = none
    PdfStream* source;

    int32_t sourceByte() { return source->readByte(); }

    void fill()
    {
        // Leaves 25 to 32 bits, enough for the longest code or value. A stuffed 0xFF 0 yields the
        // byte 0xFF. Once a marker or the source's end is met, the source is not read again and
        // zero bits are put in and counted, so decodeBlock can tell whether any were used.
        while (count <= 24) {
            int32_t c = 0;
            if (marker >= 0) {
                padding += 8;
            } else {
                c = sourceByte();
                if (c == 0xFF) {
                    int32_t next;
                    do
                        next = sourceByte();
                    while (next == 0xFF);
                    if (next != 0) {
                        marker = next < 0 ? kSourceEnd : next;
                        c = 0;
                        padding += 8;
                    }
                } else if (c < 0) {
                    marker = kSourceEnd;
                    c = 0;
                    padding += 8;
                }
            }
            bits = bits << 8 | uint32_t(c);
            count += 8;
        }
    }

    // A value of size bits (1 to 16), sign-extended as the coder writes it.
    int32_t receive(int32_t size)
    {
        if (count < size)
            fill();
        count -= size;
        // Example with size 3: the bits 101 are 5 and stay 5; the bits 010 are 2, and with the top
        // bit clear 7 is subtracted, giving -5. A size of 0 would shift by -1, so callers must not
        // pass it.
        int32_t value = int32_t((bits >> count) & ((1u << size) - 1));
        // A clear top bit means a negative value: minus 2^size - 1, taken
        // without a branch the data would make unpredictable.
        return value - (((value >> (size - 1)) - 1) & ((1 << size) - 1));
    }

    // Answers the next symbol, or -1 when no code matches. It makes sure of 16 bits first, the
    // longest a code can be, so no further check is needed on the way.
    int32_t decode(const JpegHuffmanTable& table)
    {
        if (count < 16)
            fill();
        uint32_t peek = (bits >> (count - JpegHuffmanTable::kLookupBits)) & ((1u << JpegHuffmanTable::kLookupBits) - 1);
        uint32_t entry = table.lookup[peek];
        if (entry) {
            count -= int32_t(entry >> 8);
            return int32_t(entry & 0xFF);
        }
        // Canonical codes of one length are consecutive, so the first length whose largest code is
        // not below the bits read is the right one.
        for (int32_t length = JpegHuffmanTable::kLookupBits + 1; length <= 16; ++length) {
            int32_t code = int32_t((bits >> (count - length)) & ((1u << length) - 1));
            if (code <= table.maxCode[length]) {
                // Unsigned, so that one comparison refuses a negative index as well as one that is
                // too large.
                uint32_t index = uint32_t(code + table.valueOffset[length]);
                if (index >= 256)
                    return -1;
                count -= length;
                return table.symbols[index];
            }
        }
        return -1;
    }
};

// One block's coefficients, dequantised, in natural order into
// coefficients (all zero on entry); answers the highest zigzag index set,
// or -1 when the data is bad.
int32_t decodeBlock(BitReader& reader, const JpegHuffmanTable& dc, const JpegHuffmanTable& ac,
                    const uint16_t* quant, int32_t& dcPredictor, int32_t* __restrict coefficients)
{
    int32_t size = reader.decode(dc);
    // Refuses sizes above 11, which also keeps receive within its range.
    if (size < 0 || size > 11)
        return -1;
    // The DC value is coded as the difference from the same component's previous block; a size of
    // 0 means no change and has no bits after it.
    int32_t predictor = dcPredictor + (size ? reader.receive(size) : 0);
    // Valid data keeps the predictor within 11 bits; damaged data must not
    // let it grow without bound.
    predictor = predictor < -32768 ? -32768 : predictor > 32767 ? 32767 : predictor;
    dcPredictor = predictor;
    // With the predictor held to 16 bits the product fits: 32768 * 65535 = 2147450880 is below
    // 2^31.
    coefficients[0] = predictor * quant[0];
    int32_t last = 0;
    for (int32_t k = 1; k < 64;) {
        int32_t symbol = reader.decode(ac);
        if (symbol < 0)
            return -1;
        // The high half is the number of zeros to skip, the low half the size of the value after
        // them. At k = 1 the symbol 0x32 skips to k = 4 and reads two bits for natural index 9.
        // 0xF0 skips sixteen zeros, and any other symbol of size 0 ends the block.
        int32_t run = symbol >> 4;
        size = symbol & 15;
        if (size == 0) {
            if (run != 15)
                break;
            k += 16;
            continue;
        }
        k += run;
        // Checked before the store, since a damaged run could otherwise write outside the 64
        // coefficients.
        if (k > 63)
            return -1;
        coefficients[kNaturalOrder[k]] = reader.receive(size) * quant[k];
        last = k++;
    }
    // Padding is the last thing put in the buffer, so fewer bits left than were padded means that
    // some of the block was read from padding, and it is refused.
    return reader.count >= reader.padding ? last : -1;
}

}  // namespace

// Drops the bits left before the marker and starts afresh after it. fill may already have met the
// marker; if not, it is searched for. Any of the eight restart markers is accepted, whatever its
// number.
bool JpegDecodingStream::restart()
{
    bitBuffer = 0;
    bitCount = 0;
    paddingBits = 0;
    int32_t marker = pendingMarker >= 0 ? pendingMarker : nextMarker();
    pendingMarker = -1;
    if (marker < kMarkerRst0 || marker > kMarkerRst7)
        return false;
    for (int32_t c = 0; c < componentCount; ++c)
        components[c].dcPredictor = 0;
    return true;
}

// Decodes one MCU row into the next planes, blocks in scan order. The restart count and the DC
// predictors carry on from one MCU row to the next, so MCU rows must be decoded in order, each
// once.
bool JpegDecodingStream::decodeMcuRow()
{
    int32_t coefficients[64] = {};
    BitReader reader{bitBuffer, bitCount, paddingBits, pendingMarker, source};
    bool ok = true;
    for (int32_t mcu = 0; ok && mcu < mcusPerRow; ++mcu) {
        if (restartInterval) {
            if (restartsLeft == 0) {
                // restart works on the stream's fields, so the marker the reader met is handed
                // over first and the reader is then rebuilt from the reset fields.
                pendingMarker = reader.marker;
                ok = restart();
                reader = BitReader{bitBuffer, bitCount, paddingBits, pendingMarker, source};
                if (!ok)
                    break;
                restartsLeft = restartInterval;
            }
            --restartsLeft;
        }
        for (int32_t c = 0; ok && c < componentCount; ++c) {
            JpegComponent& component = components[c];
            const JpegHuffmanTable& dc = dcTables[component.dcTable];
            const JpegHuffmanTable& ac = acTables[component.acTable];
            const uint16_t* quant = quantTables[component.quantTable];
            for (int32_t by = 0; ok && by < component.v; ++by)
                for (int32_t bx = 0; bx < component.h; ++bx) {
                    int32_t last = decodeBlock(reader, dc, ac, quant, component.dcPredictor, coefficients);
                    if (last < 0) {
                        ok = false;
                        break;
                    }
                    // The block's place in the plane: by rows of blocks down and mcu * h + bx
                    // blocks across. With h = 2, MCU 3 and bx 1 it is block 7, starting at sample
                    // 56.
                    uint8_t* out = component.next + size_t(by) * 8 * size_t(component.planeWidth) +
                                   size_t(mcu * component.h + bx) * 8;
                    jpeg::inverseDct(coefficients, last, out, component.planeWidth);
                    // Only the coefficients set need clearing for the next block.
                    coefficients[0] = 0;
                    for (int32_t k = 1; k <= last; ++k)
                        coefficients[kNaturalOrder[k]] = 0;
                }
        }
    }
    // The unread bits and any marker met go back to the fields, where the next MCU row, restart or
    // finish picks them up.
    bitBuffer = reader.bits;
    bitCount = reader.count;
    paddingBits = reader.padding;
    pendingMarker = reader.marker;
    return ok;
}

// Reads the source on past the marker that follows the image data, unless the entropy decoder has
// already taken one.
void JpegDecodingStream::finish()
{
    if (pendingMarker < 0)
        nextMarker();
}

// Makes one pixel row ready at each call. The same buffer is used for every row, so its bytes hold
// only until the next call.
bool JpegDecodingStream::refill()
{
    if (ended)
        return false;
    if (outputRow >= height) {
        finish();
        ended = 1;
        return false;
    }
    const int32_t mcuHeight = 8 * maxV;
    // The output has passed the last line of the current MCU row: with maxV 2 this happens at rows
    // 16, 32 and so on.
    if (outputRow >= (mcuRow + 1) * mcuHeight) {
        // The next MCU row could not be decoded, so the data ends here, after all rows of the last
        // good one.
        if (!nextReady) {
            ended = 1;
            return false;
        }
        for (int32_t c = 0; c < componentCount; ++c) {
            JpegComponent& component = components[c];
            // The last line must be saved before the swap, because its plane is the one the next
            // decoding overwrites.
            std::memcpy(component.above, component.current + size_t(component.v * 8 - 1) * size_t(component.planeWidth),
                        size_t(component.planeWidth));
            uint8_t* swap = component.current;
            component.current = component.next;
            component.next = swap;
        }
        ++mcuRow;
        nextReady = 0;
    }
    // Decoding ahead comes before makeRow, which may need the first line of next. nextFailed keeps
    // damaged data from being tried again at every row, and after the last MCU row there is
    // nothing to decode.
    if (!nextReady && !nextFailed && mcuRow + 1 < mcuRows) {
        if (decodeMcuRow())
            nextReady = 1;
        else
            nextFailed = 1;
    }
    makeRow();
    ++outputRow;
    bufPtr = row;
    bufEnd = row + rowLength;
    return true;
}

}  // namespace vn
