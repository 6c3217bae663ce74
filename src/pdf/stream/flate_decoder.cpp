#include "pdf/stream/flate_decoder.h"
#include "platform/heap.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vn {

namespace {

constexpr int32_t kWindowSize = InflateDecodingStream::kWindowSize;
// The window holds the history a distance may reach back to, then room for
// as much again, then the bytes a match copy may write past its end.
constexpr int32_t kWindowBytes = 2 * kWindowSize + 8;
constexpr int32_t kMaxMatch = 258;
constexpr int32_t kLiteralRootBits = 10;
constexpr int32_t kDistanceRootBits = 8;
constexpr int32_t kLengthCodeRootBits = 7;
constexpr int32_t kMaxLiteralCodes = 286;
constexpr int32_t kMaxDistanceCodes = 30;
constexpr int32_t kEndOfBlock = 256;

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the code-length code's lengths.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

uint32_t reversed(uint32_t code, int32_t length)
{
    uint32_t result = 0;
    for (int32_t i = 0; i < length; ++i, code >>= 1)
        result = result << 1 | (code & 1);
    return result;
}

struct FixedCodes {
    HuffmanTable literals;
    HuffmanTable distances;
    FixedCodes()
    {
        uint8_t lengths[288];
        for (int32_t i = 0; i < 288; ++i)
            lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        literals.build(lengths, 288, kLiteralRootBits);
        for (int32_t i = 0; i < 30; ++i)
            lengths[i] = 5;
        distances.build(lengths, 30, kDistanceRootBits);
    }
};

const FixedCodes& fixedCodes()
{
    static const FixedCodes codes;
    return codes;
}

}  // namespace

bool HuffmanTable::build(const uint8_t* lengths, int32_t count, int32_t root)
{
    rootBits = root;
    int32_t counts[16] = {};
    int32_t maxLength = 0;
    for (int32_t i = 0; i < count; ++i) {
        ++counts[lengths[i]];
        if (lengths[i] > maxLength)
            maxLength = lengths[i];
    }
    int32_t left = 1;
    for (int32_t length = 1; length <= 15; ++length) {
        left = (left << 1) - counts[length];
        if (left < 0)
            return false;
    }
    uint32_t nextCode[16];
    uint32_t code = 0;
    counts[0] = 0;
    for (int32_t length = 1; length <= 15; ++length) {
        code = (code + uint32_t(counts[length - 1])) << 1;
        nextCode[length] = code;
    }

    const int32_t rootSize = 1 << root;
    const uint32_t invalid = entry(kInvalid, 0, 0);
    for (int32_t i = 0; i < rootSize; ++i)
        entries[i] = invalid;
    const int32_t subBits = maxLength > root ? maxLength - root : 0;
    int32_t nextSub = rootSize;
    for (int32_t symbol = 0; symbol < count; ++symbol) {
        int32_t length = lengths[symbol];
        if (length == 0)
            continue;
        uint32_t bits = reversed(nextCode[length]++, length);
        if (length <= root) {
            for (uint32_t i = bits; i < uint32_t(rootSize); i += 1u << length)
                entries[i] = entry(kSymbol, uint32_t(length), uint32_t(symbol));
            continue;
        }
        uint32_t low = bits & uint32_t(rootSize - 1);
        if (kindOf(entries[low]) != kLink) {
            if (nextSub + (1 << subBits) > kCapacity)
                return false;
            entries[low] = entry(kLink, uint32_t(subBits), uint32_t(nextSub));
            for (int32_t i = 0; i < 1 << subBits; ++i)
                entries[nextSub + i] = invalid;
            nextSub += 1 << subBits;
        }
        uint32_t base = valueOf(entries[low]);
        for (uint32_t i = bits >> root; i < 1u << subBits; i += 1u << (length - root))
            entries[base + i] = entry(kSymbol, uint32_t(length), uint32_t(symbol));
    }
    return true;
}

InflateDecodingStream::InflateDecodingStream(PdfStream* source, const PredictorParameters& parameters)
    : DecodingStream(source),
      parameters(parameters),
      predictor(nullptr),
      window(nullptr),
      writeIndex(0),
      readIndex(0),
      pendingCount(0),
      bitBuffer(0),
      bitCount(0),
      paddingBits(0),
      storedRemaining(-1),
      inBlock(0),
      finalBlock(0),
      ended(0),
      failed(0),
      literalCodes(nullptr),
      distanceCodes(nullptr),
      dynamicLiterals(nullptr),
      dynamicDistances(nullptr)
{
}

InflateDecodingStream::~InflateDecodingStream()
{
    RowPredictor::destroy(predictor);
    std::free(window);
    delete dynamicLiterals;
    delete dynamicDistances;
}

StreamKind InflateDecodingStream::kind() const { return StreamKind::inflate; }

void InflateDecodingStream::start()
{
    writeIndex = 0;
    readIndex = 0;
    pendingCount = 0;
    bitBuffer = 0;
    bitCount = 0;
    paddingBits = 0;
    storedRemaining = -1;
    inBlock = 0;
    finalBlock = 0;
    ended = 0;
    failed = 0;
    if (!window)
        window = static_cast<uint8_t*>(sys::heapAlloc(kWindowBytes));
    if (!dynamicLiterals)
        dynamicLiterals = new (std::nothrow) HuffmanTable;
    if (!dynamicDistances)
        dynamicDistances = new (std::nothrow) HuffmanTable;
    if (parameters.predictor != 1 && !predictor)
        predictor = RowPredictor::create(this, parameters);
    if (!window || !dynamicLiterals || !dynamicDistances || (parameters.predictor != 1 && !predictor)) {
        if (!dynamicLiterals || !dynamicDistances)
            sys::noteOutOfMemory();
        fail();
        return;
    }
    if (predictor)
        predictor->reset();

    int32_t first = source->readByte();
    int32_t second = first < 0 ? -1 : source->readByte();
    if (second < 0 || (first & 0x0F) != 8 || (first << 8 | second) % 31 != 0 || (second & 0x20))
        fail();
}

void InflateDecodingStream::fail()
{
    ended = 1;
    failed = 1;
}

// Fills the bit buffer to at least count bits (at most 25). Past the source's
// end zero bits stand in; taking any of them is a failure the callers check
// through paddingBits.
inline bool InflateDecodingStream::needBits(int32_t count)
{
    while (bitCount < count) {
        int32_t c = paddingBits ? -1 : source->readByte();
        if (c < 0) {
            c = 0;
            paddingBits += 8;
        }
        bitBuffer |= uint32_t(c) << bitCount;
        bitCount += 8;
    }
    return true;
}

bool InflateDecodingStream::readBlockHeader()
{
    needBits(3);
    finalBlock = int32_t(bitBuffer & 1);
    uint32_t type = (bitBuffer >> 1) & 3;
    bitBuffer >>= 3;
    bitCount -= 3;
    if (bitCount < paddingBits)
        return false;
    inBlock = 1;
    switch (type) {
    case 0: {
        int32_t skip = bitCount & 7;
        bitBuffer >>= skip;
        bitCount -= skip;
        // The length and its complement: 32 bits, taken in two halves.
        needBits(16);
        storedRemaining = int32_t(bitBuffer & 0xFFFF);
        bitBuffer >>= 16;
        bitCount -= 16;
        needBits(16);
        bitBuffer >>= 16;
        bitCount -= 16;
        return bitCount >= paddingBits;
    }
    case 1:
        storedRemaining = -1;
        literalCodes = &fixedCodes().literals;
        distanceCodes = &fixedCodes().distances;
        return true;
    case 2:
        storedRemaining = -1;
        return readDynamicCodes();
    default:
        return false;
    }
}

bool InflateDecodingStream::readDynamicCodes()
{
    needBits(14);
    int32_t literalCount = int32_t(bitBuffer & 0x1F) + 257;
    int32_t distanceCount = int32_t((bitBuffer >> 5) & 0x1F) + 1;
    int32_t lengthCodeCount = int32_t((bitBuffer >> 10) & 0x0F) + 4;
    bitBuffer >>= 14;
    bitCount -= 14;
    if (bitCount < paddingBits || literalCount > kMaxLiteralCodes || distanceCount > kMaxDistanceCodes)
        return false;

    uint8_t lengths[kMaxLiteralCodes + kMaxDistanceCodes] = {};
    for (int32_t i = 0; i < lengthCodeCount; ++i) {
        needBits(3);
        lengths[kCodeLengthOrder[i]] = uint8_t(bitBuffer & 7);
        bitBuffer >>= 3;
        bitCount -= 3;
    }
    if (bitCount < paddingBits)
        return false;
    // The code-length code is built in the distance table, which is built
    // again from the lengths it decodes.
    HuffmanTable& lengthCodes = *dynamicDistances;
    if (!lengthCodes.build(lengths, 19, kLengthCodeRootBits))
        return false;

    const int32_t total = literalCount + distanceCount;
    std::memset(lengths, 0, sizeof lengths);
    for (int32_t n = 0; n < total;) {
        needBits(16);
        uint32_t e = lengthCodes.entries[bitBuffer & ((1u << kLengthCodeRootBits) - 1)];
        if (HuffmanTable::kindOf(e) != HuffmanTable::kSymbol)
            return false;
        int32_t used = int32_t(HuffmanTable::bitsOf(e));
        bitBuffer >>= used;
        bitCount -= used;
        int32_t symbol = int32_t(HuffmanTable::valueOf(e));
        if (symbol < 16) {
            lengths[n++] = uint8_t(symbol);
        } else {
            uint8_t value = 0;
            int32_t repeat;
            if (symbol == 16) {
                if (n == 0)
                    return false;
                value = lengths[n - 1];
                repeat = 3 + int32_t(bitBuffer & 3);
                bitBuffer >>= 2;
                bitCount -= 2;
            } else if (symbol == 17) {
                repeat = 3 + int32_t(bitBuffer & 7);
                bitBuffer >>= 3;
                bitCount -= 3;
            } else {
                repeat = 11 + int32_t(bitBuffer & 0x7F);
                bitBuffer >>= 7;
                bitCount -= 7;
            }
            if (n + repeat > total)
                return false;
            while (repeat--)
                lengths[n++] = value;
        }
        if (bitCount < paddingBits)
            return false;
    }
    if (lengths[kEndOfBlock] == 0)
        return false;
    if (!dynamicLiterals->build(lengths, literalCount, kLiteralRootBits) ||
        !dynamicDistances->build(lengths + literalCount, distanceCount, kDistanceRootBits))
        return false;
    literalCodes = dynamicLiterals;
    distanceCodes = dynamicDistances;
    return true;
}

bool InflateDecodingStream::inflateStored(int32_t room)
{
    int32_t produced = 0;
    while (storedRemaining > 0 && produced < room) {
        int32_t c;
        if (bitCount >= 8) {
            if (bitCount - 8 < paddingBits)
                break;
            c = int32_t(bitBuffer & 0xFF);
            bitBuffer >>= 8;
            bitCount -= 8;
        } else {
            c = source->readByte();
            if (c < 0)
                break;
        }
        window[writeIndex++] = uint8_t(c);
        ++produced;
        --storedRemaining;
    }
    pendingCount += produced;
    if (storedRemaining == 0)
        inBlock = 0;
    return storedRemaining == 0 || produced == room;
}

namespace {

// A match of length bytes from distance back, copied forward so that an
// overlapping one repeats its bytes as it should. Up to seven bytes past the
// end may be written over: they lie beyond everything inflated so far.
inline void copyMatch(uint8_t* to, int32_t distance, int32_t length)
{
    const uint8_t* from = to - distance;
    if (distance >= 8) {
        // Each piece is read before it is written over, as the source lies
        // at least a piece behind.
        for (int32_t i = 0; i < length; i += 8)
            std::memcpy(to + i, from + i, 8);
        return;
    }
    for (int32_t i = 0; i < length; ++i)
        to[i] = from[i];
}

// The bit buffer while a block is decoded, held in locals: the window's
// byte stores could otherwise alias the stream's fields and force them
// through memory.
struct BitInput {
    uint32_t bits;
    int32_t count;
    int32_t padding;  // zero bits put in after the source's end
    PdfStream* source;

    // At least wanted bits (at most 25) in the buffer.
    void need(int32_t wanted)
    {
        if (count >= wanted)
            return;
        // Two bytes at once straight from the source's ready bytes when it has them.
        if (count <= 16 && source->bufEnd - source->bufPtr >= 2) {
            bits |= uint32_t(source->bufPtr[0] | source->bufPtr[1] << 8) << count;
            source->bufPtr += 2;
            count += 16;
        }
        while (count < wanted) {
            int32_t c = padding ? -1 : source->readByte();
            if (c < 0) {
                c = 0;
                padding += 8;
            }
            bits |= uint32_t(c) << count;
            count += 8;
        }
    }
    void take(int32_t used)
    {
        bits >>= used;
        count -= used;
    }
    // Whether any bit taken was one put in after the source's end.
    bool overrun() const { return count < padding; }
};

// The entry of the code at the bottom of bits in a table built with a root
// of rootBits.
template <int32_t rootBits>
inline uint32_t lookUp(const HuffmanTable& table, uint32_t bits)
{
    uint32_t e = table.entries[bits & ((1u << rootBits) - 1)];
    if (HuffmanTable::kindOf(e) == HuffmanTable::kLink)
        e = table.entries[HuffmanTable::valueOf(e) + ((bits >> rootBits) & ((1u << HuffmanTable::bitsOf(e)) - 1))];
    return e;
}

}  // namespace

bool InflateDecodingStream::inflateCoded(int32_t room)
{
    // Both tables are built with these roots, fixed or dynamic.
    const HuffmanTable& literals = *literalCodes;
    const HuffmanTable& distances = *distanceCodes;
    BitInput in{bitBuffer, bitCount, paddingBits, source};
    uint8_t* out = window + writeIndex;
    uint8_t* const last = out + room - kMaxMatch;
    bool ok = true;
    while (out <= last) {
        in.need(15);
        uint32_t e = lookUp<kLiteralRootBits>(literals, in.bits);
        in.take(int32_t(HuffmanTable::bitsOf(e)));
        if (HuffmanTable::kindOf(e) != HuffmanTable::kSymbol || in.overrun()) {
            ok = false;
            break;
        }
        uint32_t symbol = HuffmanTable::valueOf(e);
        if (symbol < 256) {
            *out++ = uint8_t(symbol);
            continue;
        }
        if (symbol == kEndOfBlock) {
            inBlock = 0;
            break;
        }
        symbol -= 257;
        if (symbol >= 29) {
            ok = false;
            break;
        }
        int32_t extra = kLengthExtra[symbol];
        in.need(extra + 15);
        int32_t length = kLengthBase[symbol] + int32_t(in.bits & ((1u << extra) - 1));
        in.take(extra);

        e = lookUp<kDistanceRootBits>(distances, in.bits);
        in.take(int32_t(HuffmanTable::bitsOf(e)));
        symbol = HuffmanTable::valueOf(e);
        if (HuffmanTable::kindOf(e) != HuffmanTable::kSymbol || symbol >= 30) {
            ok = false;
            break;
        }
        extra = kDistanceExtra[symbol];
        in.need(extra);
        int32_t distance = kDistanceBase[symbol] + int32_t(in.bits & ((1u << extra) - 1));
        in.take(extra);
        // Everything before out is data inflated earlier.
        if (in.overrun() || distance > out - window) {
            ok = false;
            break;
        }
        copyMatch(out, distance, length);
        out += length;
    }
    bitBuffer = in.bits;
    bitCount = in.count;
    paddingBits = in.padding;
    int32_t produced = int32_t(out - (window + writeIndex));
    writeIndex += produced;
    pendingCount += produced;
    return ok;
}

bool InflateDecodingStream::inflateWindow()
{
    if (ended)
        return false;
    // Everything earlier has been handed out: the last 32 KiB stay as the
    // history, at the window's start, and as much again may follow them.
    if (writeIndex > kWindowSize) {
        std::memmove(window, window + writeIndex - kWindowSize, kWindowSize);
        writeIndex = kWindowSize;
    }
    readIndex = writeIndex;
    while (pendingCount < kWindowSize - kMaxMatch) {
        if (!inBlock) {
            if (finalBlock) {
                ended = 1;
                break;
            }
            if (!readBlockHeader()) {
                fail();
                break;
            }
            continue;
        }
        bool ok = storedRemaining >= 0 ? inflateStored(kWindowSize - pendingCount)
                                       : inflateCoded(kWindowSize - pendingCount);
        if (!ok) {
            fail();
            break;
        }
    }
    return pendingCount > 0;
}

bool InflateDecodingStream::refill()
{
    if (predictor) {
        if (!predictor->refill())
            return false;
        bufPtr = predictor->row + predictor->bytesPerPixel;
        bufEnd = predictor->row + predictor->bytesPerRow;
        return true;
    }
    if (pendingCount == 0 && !inflateWindow())
        return false;
    // The window's bytes are read where they stand.
    bufPtr = window + readIndex;
    bufEnd = bufPtr + pendingCount;
    readIndex += pendingCount;
    pendingCount = 0;
    return true;
}

int32_t InflateDecodingStream::readRawByte()
{
    startOnce();
    if (!predictor)
        return readByte();
    uint8_t c;
    return readRawBytes(&c, 1) == 1 ? c : -1;
}

int32_t InflateDecodingStream::readRawBytes(uint8_t* buffer, int32_t size)
{
    startOnce();
    int32_t count = 0;
    while (count < size) {
        if (pendingCount == 0 && !inflateWindow())
            break;
        int32_t run = pendingCount;
        if (run > size - count)
            run = size - count;
        std::memcpy(buffer + count, window + readIndex, size_t(run));
        readIndex += run;
        pendingCount -= run;
        count += run;
    }
    return count;
}

}  // namespace vn
