/*
 * Inflates zlib data into a circular window and hands the bytes out from there, through a row
 * predictor when the parameters ask for one. start allocates memory and checks the header. refill
 * then alternates between readBlockHeader, which picks stored data or a pair of Huffman tables,
 * and the matching inflate routine, until the window is nearly full or the data ends. Past the
 * source's end the shared bit buffer is padded with counted zero bits, so that using one is
 * noticed. A failure ends the stream, but bytes already inflated are still delivered.
 */
#include "pdf/stream/flate_decoder.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vn {

namespace {

// Wraps window indexes with one AND, which is right only while kWindowSize is a power of two.
constexpr int32_t kWindowMask = InflateDecodingStream::kWindowSize - 1;
constexpr int32_t kMaxMatch = 258;
constexpr int32_t kLiteralRootBits = 10;
constexpr int32_t kDistanceRootBits = 8;
// The lengths of the code-length code are three-bit numbers, so at most 7: this root resolves each
// code in one lookup and no sub-table is needed.
constexpr int32_t kLengthCodeRootBits = 7;
constexpr int32_t kMaxLiteralCodes = 286;
constexpr int32_t kMaxDistanceCodes = 30;
constexpr int32_t kEndOfBlock = 256;

// Indexed by symbol minus 257: the base plus the value of the extra bits gives the match length.
// Symbol 266 has base 13 and one extra bit, so it stands for 13 or 14.
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The same scheme for distances, indexed by the symbol itself: symbol 6 has base 9 and two extra
// bits, and covers 9 to 12.
const uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the code-length code's lengths.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct ReversedBytes {
    uint8_t of[256] = {};
};

constexpr ReversedBytes makeReversedBytes()
{
    ReversedBytes table;
    for (int32_t b = 0; b < 256; ++b)
        for (int32_t i = 0; i < 8; ++i)
            table.of[b] |= uint8_t(((b >> i) & 1) << (7 - i));
    return table;
}

constexpr ReversedBytes kReversedBytes = makeReversedBytes();

// The length low bits of code in reverse order (length at most 16).
uint32_t reversed(uint32_t code, int32_t length)
{
    // Deflate sends a code's highest bit first while the bit buffer is read from its low end, so
    // table indexes need the reversed code. For code 110 of length 3 the table gives 0x60, both is
    // 0x6000, and the shift by 13 leaves 011.
    uint32_t both = uint32_t(kReversedBytes.of[code & 0xFF]) << 8 | kReversedBytes.of[(code >> 8) & 0xFF];
    return both >> (16 - length);
}

// The entry of a symbol of the alphabet, its code length bits long.
uint32_t symbolEntry(HuffmanTable::Alphabet alphabet, int32_t symbol, uint32_t bits)
{
    // bits is the full code length even for an entry in a sub-table, so one removal after the
    // lookup takes root and sub-table bits together.
    switch (alphabet) {
    case HuffmanTable::kCodeLengths:
        return HuffmanTable::entry(HuffmanTable::kSymbol, 0, bits, uint32_t(symbol));
    case HuffmanTable::kLiteralsAndLengths:
        if (symbol < kEndOfBlock)
            return HuffmanTable::entry(HuffmanTable::kLiteral, 0, bits, uint32_t(symbol));
        if (symbol == kEndOfBlock)
            return HuffmanTable::entry(HuffmanTable::kEnd, 0, bits, 0);
        if (symbol - 257 < 29)
            return HuffmanTable::entry(HuffmanTable::kLength, kLengthExtra[symbol - 257], bits,
                                       kLengthBase[symbol - 257]);
        break;
    case HuffmanTable::kDistances:
        if (symbol < 30)
            return HuffmanTable::entry(HuffmanTable::kDistance, kDistanceExtra[symbol], bits, kDistanceBase[symbol]);
        break;
    }
    // Lengths 286 and 287 and distances 30 and 31 are never used.
    return HuffmanTable::entry(HuffmanTable::kInvalid, 0, bits, 0);
}

struct FixedCodes {
    HuffmanTable literals;
    HuffmanTable distances;
    FixedCodes()
    {
        // Symbols 286 and 287 take part although no block may use them, since the code would be
        // incomplete without them. The 30 distance codes of 5 bits leave two patterns free, which
        // build marks invalid.
        uint8_t lengths[288];
        for (int32_t i = 0; i < 288; ++i)
            lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        literals.build(lengths, 288, kLiteralRootBits, HuffmanTable::kLiteralsAndLengths);
        for (int32_t i = 0; i < 30; ++i)
            lengths[i] = 5;
        distances.build(lengths, 30, kDistanceRootBits, HuffmanTable::kDistances);
    }
};

const FixedCodes& fixedCodes()
{
    static const FixedCodes codes;
    return codes;
}

}  // namespace

// Builds a lookup table for a canonical code given only by its code lengths, where 0 means an
// unused symbol. Codes of up to root bits are resolved in the first part of the table; longer ones
// go through a link to a sub-table. The answer is false for lengths that claim too many codes or
// do not fit, and the table may then be half written and must not be used.
bool HuffmanTable::build(const uint8_t* lengths, int32_t count, int32_t root, Alphabet alphabet)
{
    rootBits = root;
    int32_t counts[16] = {};
    int32_t maxLength = 0;
    for (int32_t i = 0; i < count; ++i) {
        ++counts[lengths[i]];
        if (lengths[i] > maxLength)
            maxLength = lengths[i];
    }
    // left is the number of codes still free at the current length: doubled for each further bit,
    // less those used. Lengths 1, 2, 2 give 2 - 1 = 1, then 2 - 2 = 0, a complete code. Below
    // zero, more codes are claimed than exist.
    int32_t left = 1;
    for (int32_t length = 1; length <= 15; ++length) {
        left = (left << 1) - counts[length];
        if (left < 0)
            return false;
    }
    uint32_t nextCode[16];
    uint32_t code = 0;
    // Unused symbols must not shift the first code. With one code of length 1, one of length 2 and
    // two of length 3, the first codes come out as 0, 10 and 110.
    counts[0] = 0;
    for (int32_t length = 1; length <= 15; ++length) {
        code = (code + uint32_t(counts[length - 1])) << 1;
        nextCode[length] = code;
    }

    const int32_t rootSize = 1 << root;
    const uint32_t invalid = entry(kInvalid, 0, 0, 0);
    // A complete code fills every root entry, with a symbol or a link; only
    // an incomplete one leaves patterns that must read as invalid. Either
    // way the root entries of long codes are cleared first, so that a link
    // of an earlier block is never taken for one of this code.
    const int32_t subBits = maxLength > root ? maxLength - root : 0;
    if (left != 0) {
        for (int32_t i = 0; i < rootSize; ++i)
            entries[i] = invalid;
    } else if (subBits > 0) {
        uint32_t probe[16];
        for (int32_t length = 0; length < 16; ++length)
            probe[length] = nextCode[length];
        for (int32_t symbol = 0; symbol < count; ++symbol)
            if (lengths[symbol] > root)
                entries[reversed(probe[lengths[symbol]]++, lengths[symbol]) & uint32_t(rootSize - 1)] = invalid;
    }
    int32_t nextSub = rootSize;
    for (int32_t symbol = 0; symbol < count; ++symbol) {
        int32_t length = lengths[symbol];
        if (length == 0)
            continue;
        uint32_t bits = reversed(nextCode[length]++, length);
        const uint32_t value = symbolEntry(alphabet, symbol, uint32_t(length));
        if (length <= root) {
            // The bits above a short code may be anything, so its entry is repeated at each index
            // that ends in the code: with root 10, a 3-bit code fills 128 entries, 8 apart.
            for (uint32_t i = bits; i < uint32_t(rootSize); i += 1u << length)
                entries[i] = value;
            continue;
        }
        uint32_t low = bits & uint32_t(rootSize - 1);
        // The first long code with these low root bits opens their sub-table. Sub-tables are all
        // sized for the longest code, so later codes with the same prefix fit without moving it.
        if (kindOf(entries[low]) != kLink) {
            if (nextSub + (1 << subBits) > kCapacity)
                return false;
            entries[low] = entry(kLink, 0, uint32_t(subBits), uint32_t(nextSub));
            for (int32_t i = 0; i < 1 << subBits; ++i)
                entries[nextSub + i] = invalid;
            nextSub += 1 << subBits;
        }
        uint32_t base = valueOf(entries[low]);
        // Within the sub-table the code's remaining bits are the low part of the index. With root
        // 10 and a longest code of 15 bits, a 12-bit code fills every fourth of 32 entries.
        for (uint32_t i = bits >> root; i < 1u << subBits; i += 1u << (length - root))
            entries[base + i] = value;
    }
    return true;
}

InflateDecodingStream* InflateDecodingStream::create(PdfStream* source, const PredictorParameters& parameters)
{
    InflateDecodingStream* stream = new (std::nothrow) InflateDecodingStream(source, parameters);
    if (!stream)
        source->destroy();
    return stream;
}

InflateDecodingStream::InflateDecodingStream(PdfStream* source, const PredictorParameters& parameters)
    : DecodingStream(source),
      parameters(parameters),
      predictor(nullptr),
      window(nullptr),
      writeIndex(0),
      readIndex(0),
      pendingCount(0),
      historyCount(0),
      bitBuffer(0),
      bitCount(0),
      paddingBits(0),
      storedRemaining(-1),
      inBlock(0),
      finalBlock(0),
      started(0),
      ended(0),
      failed(0),
      literalCodes(nullptr),
      distanceCodes(nullptr),
      dynamicLiterals(nullptr),
      dynamicDistances(nullptr),
      readySource(source->readyBytes())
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
    started = 1;
    writeIndex = 0;
    readIndex = 0;
    pendingCount = 0;
    historyCount = 0;
    bitBuffer = 0;
    bitCount = 0;
    paddingBits = 0;
    storedRemaining = -1;
    inBlock = 0;
    finalBlock = 0;
    ended = 0;
    failed = 0;
    // Memory is kept across rewinds; only what is still missing is allocated.
    if (!window)
        window = static_cast<uint8_t*>(std::malloc(kWindowSize));
    if (!dynamicLiterals)
        dynamicLiterals = new (std::nothrow) HuffmanTable;
    if (!dynamicDistances)
        dynamicDistances = new (std::nothrow) HuffmanTable;
    if (parameters.predictor != 1 && !predictor)
        predictor = RowPredictor::create(this, parameters);
    if (!window || !dynamicLiterals || !dynamicDistances || (parameters.predictor != 1 && !predictor)) {
        fail();
        return;
    }
    if (predictor)
        predictor->reset();

    // The zlib header needs method 8 in its low four bits, a two-byte value divisible by 31 and no
    // preset dictionary. 0x78 0x9C passes, as 0x789C is 30876, or 31 times 996.
    int32_t first = source->readByte();
    int32_t second = first < 0 ? -1 : source->readByte();
    if (second < 0 || (first & 0x0F) != 8 || (first << 8 | second) % 31 != 0 || (second & 0x20))
        fail();
}

void InflateDecodingStream::rewind()
{
    // The source goes first because start reads the two header bytes from it.
    source->rewind();
    start();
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
        // Padding sits above the real bits, so a bitCount below paddingBits means that some of it
        // was used. At most 24 bits are held at this point, so a further byte fits in 32.
        int32_t c = paddingBits ? -1 : sourceByte();
        if (c < 0) {
            c = 0;
            paddingBits += 8;
        }
        bitBuffer |= uint32_t(c) << bitCount;
        bitCount += 8;
    }
    return true;
}

// Kept out of the coded-block loop, which needs it only near the end of the
// source's ready bytes.
[[gnu::noinline]] void InflateDecodingStream::needBitsSlowly(int32_t count) { needBits(count); }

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
        // Bits are loaded in whole bytes, so the remainder by 8 is what is left of the current
        // byte: 29 bits skip 5. Stored data starts at a byte boundary, and whole bytes still in
        // the buffer belong to it.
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
        // A negative count tells refill that the block is coded; zero would mean an empty stored
        // block.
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
    if (!lengthCodes.build(lengths, 19, kLengthCodeRootBits, HuffmanTable::kCodeLengths))
        return false;

    // Literal and distance lengths form one run, so a repeat may cross from the first alphabet
    // into the second.
    const int32_t total = literalCount + distanceCount;
    std::memset(lengths, 0, sizeof lengths);
    for (int32_t n = 0; n < total;) {
        // Enough for a code of 7 bits and its 7 extra bits, so one fill serves the whole step.
        needBits(16);
        uint32_t e = lengthCodes.entries[bitBuffer & ((1u << kLengthCodeRootBits) - 1)];
        if (HuffmanTable::kindOf(e) != HuffmanTable::kSymbol)
            return false;
        int32_t used = int32_t(HuffmanTable::bitsOf(e));
        bitBuffer >>= used;
        bitCount -= used;
        int32_t symbol = int32_t(HuffmanTable::valueOf(e));
        // Below 16 the symbol is a length itself; 16 repeats the last length 3 to 6 times, 17
        // gives 3 to 10 zeros and 18 gives 11 to 138.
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
    // Without a code for its end the block could never finish.
    if (lengths[kEndOfBlock] == 0)
        return false;
    if (!dynamicLiterals->build(lengths, literalCount, kLiteralRootBits, HuffmanTable::kLiteralsAndLengths) ||
        !dynamicDistances->build(lengths + literalCount, distanceCount, kDistanceRootBits, HuffmanTable::kDistances))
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
        // Bytes fetched early into the bit buffer come before the source's next byte; padding
        // among them is not data.
        if (bitCount >= 8) {
            if (bitCount - 8 < paddingBits)
                break;
            c = int32_t(bitBuffer & 0xFF);
            bitBuffer >>= 8;
            bitCount -= 8;
        } else {
            c = sourceByte();
            if (c < 0)
                break;
        }
        window[writeIndex] = uint8_t(c);
        writeIndex = (writeIndex + 1) & kWindowMask;
        ++produced;
        --storedRemaining;
    }
    pendingCount += produced;
    if (storedRemaining == 0)
        inBlock = 0;
    // False only when the source ran dry with bytes still owed; those stored so far are already
    // counted in pendingCount.
    return storedRemaining == 0 || produced == room;
}

bool InflateDecodingStream::inflateCoded(int32_t room)
{
    const uint32_t* literals = literalCodes->entries;
    const uint32_t* distances = distanceCodes->entries;
    const uint32_t literalMask = (1u << literalCodes->rootBits) - 1;
    const uint32_t distanceMask = (1u << distanceCodes->rootBits) - 1;
    const int32_t literalRoot = literalCodes->rootBits;
    const int32_t distanceRoot = distanceCodes->rootBits;
    uint8_t* const out = window;
    // The bit buffer and the input cursor live in locals here: the window's
    // byte stores could otherwise alias the fields and force them through
    // memory.
    uint32_t bits = bitBuffer;
    int32_t count = bitCount;
    int32_t padding = paddingBits;
    int32_t w = writeIndex;
    int32_t produced = 0;
    const int32_t history = historyCount + pendingCount;
    bool ok = true;
    ByteCursor* const slice = readySource;
    const uint8_t* in = slice ? slice->bufPtr : nullptr;
    const uint8_t* inEnd = slice ? slice->bufEnd : nullptr;
    // Fills the buffer to at least wanted bits (at most 24): whole bytes, as
    // many as fit, straight from the source's ready bytes while four of them
    // are there, else one at a time.
    auto need = [&](int32_t wanted) {
        if (count >= wanted)
            return;
        if (inEnd - in >= 4) {
            uint32_t word = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
            // As many whole bytes as keep the total at 31 bits or fewer: from 10 bits, 2 bytes
            // give 26. The mask clears the parts of further bytes, which the OR of the next fill
            // would otherwise mix with new data.
            int32_t taken = (31 - count) >> 3;
            bits |= (word << count) & ((2u << (count + taken * 8 - 1)) - 1);
            in += taken;
            count += taken * 8;
            return;
        }
        // Near the end of the ready bytes: one byte at a time, through the
        // fields.
        if (slice)
            slice->bufPtr = in;
        bitBuffer = bits;
        bitCount = count;
        paddingBits = padding;
        needBitsSlowly(wanted);
        bits = bitBuffer;
        count = bitCount;
        padding = paddingBits;
        // The source may have refilled its ready bytes meanwhile.
        if (slice) {
            in = slice->bufPtr;
            inEnd = slice->bufEnd;
        }
    };
    auto take = [&](int32_t used) {
        bits >>= used;
        count -= used;
    };

    // Stops while the longest match still fits, so no match is split between calls. refill calls
    // this only with more room than that, so each call gets to at least one symbol.
    while (produced <= room - kMaxMatch) {
        need(15);
        uint32_t e = literals[bits & literalMask];
        if (HuffmanTable::kindOf(e) == HuffmanTable::kLink)
            e = literals[HuffmanTable::valueOf(e) + ((bits >> literalRoot) & ((1u << HuffmanTable::bitsOf(e)) - 1))];
        take(int32_t(HuffmanTable::bitsOf(e)));
        const uint32_t kind = HuffmanTable::kindOf(e);
        // Checked before the symbol is used, so that one decoded from padding never reaches the
        // window.
        if (count < padding) {
            ok = false;
            break;
        }
        if (kind == HuffmanTable::kLiteral) {
            out[w] = uint8_t(e);
            w = (w + 1) & kWindowMask;
            ++produced;
            continue;
        }
        if (kind == HuffmanTable::kEnd) {
            inBlock = 0;
            break;
        }
        if (kind != HuffmanTable::kLength) {
            ok = false;
            break;
        }
        int32_t extra = int32_t(HuffmanTable::extraOf(e));
        // At most 5 extra bits and a 15-bit distance code, 20 bits in all, are covered by one
        // fill.
        need(extra + 15);
        int32_t length = int32_t(HuffmanTable::valueOf(e)) + int32_t(bits & ((1u << extra) - 1));
        take(extra);

        e = distances[bits & distanceMask];
        if (HuffmanTable::kindOf(e) == HuffmanTable::kLink)
            e = distances[HuffmanTable::valueOf(e) + ((bits >> distanceRoot) & ((1u << HuffmanTable::bitsOf(e)) - 1))];
        take(int32_t(HuffmanTable::bitsOf(e)));
        if (HuffmanTable::kindOf(e) != HuffmanTable::kDistance) {
            ok = false;
            break;
        }
        extra = int32_t(HuffmanTable::extraOf(e));
        need(extra);
        int32_t distance = int32_t(HuffmanTable::valueOf(e)) + int32_t(bits & ((1u << extra) - 1));
        take(extra);
        // A distance may reach back only over bytes produced since the start; beyond them the
        // window holds no data of this stream.
        if (count < padding || distance > history + produced) {
            ok = false;
            break;
        }

        int32_t from = (w - distance) & kWindowMask;
        if (from + length <= kWindowSize && w + length <= kWindowSize) {
            // No wrap: a plain forward copy, which also repeats the bytes of
            // an overlapping match as it should.
            uint8_t* to = out + w;
            const uint8_t* at = out + from;
            int32_t i = 0;
            // Eight bytes at a time while the source lies that far behind:
            // each piece is then read before it is written over.
            if (distance >= 8)
                for (; i + 8 <= length; i += 8)
                    std::memcpy(to + i, at + i, 8);
            // Byte by byte for the rest and for short distances: with distance 1 each byte written
            // is the source of the next, which repeats one byte along the whole length.
            for (; i < length; ++i)
                to[i] = at[i];
            w = (w + length) & kWindowMask;
        } else {
            for (int32_t i = 0; i < length; ++i) {
                out[w] = out[from];
                w = (w + 1) & kWindowMask;
                from = (from + 1) & kWindowMask;
            }
        }
        produced += length;
    }
    // Each exit from the loop passes here, because the next header or stored block reads through
    // the fields and the source's cursor.
    if (slice)
        slice->bufPtr = in;
    bitBuffer = bits;
    bitCount = count;
    paddingBits = padding;
    writeIndex = w;
    pendingCount += produced;
    return ok;
}

bool InflateDecodingStream::refill()
{
    if (ended)
        return false;
    if (!started) {
        start();
        if (ended)
            return false;
    }
    // Everything earlier has been delivered, so the whole window may take
    // new bytes: each one overwrites the byte just beyond the farthest
    // distance.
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
        // Bytes inflated before the failure stay pending: if there are any, this call still
        // returns true for them and the next one returns false.
        if (!ok) {
            fail();
            break;
        }
    }
    // Capped at the window size, since older bytes have been overwritten.
    historyCount += pendingCount;
    if (historyCount > kWindowSize)
        historyCount = kWindowSize;
    return pendingCount > 0;
}

int32_t InflateDecodingStream::readRawByte()
{
    if (pendingCount == 0 && !refill())
        return -1;
    int32_t c = window[readIndex];
    readIndex = (readIndex + 1) & kWindowMask;
    --pendingCount;
    return c;
}

int32_t InflateDecodingStream::peekByte()
{
    // Started here rather than left to refill, because start creates the predictor that is tested
    // next.
    if (!started)
        start();
    if (predictor)
        return predictor->peekByte();
    if (pendingCount == 0 && !refill())
        return -1;
    return window[readIndex];
}

int32_t InflateDecodingStream::readByte()
{
    if (!started)
        start();
    if (predictor)
        return predictor->readByte();
    return readRawByte();
}

int32_t InflateDecodingStream::readBytes(uint8_t* buffer, int32_t size)
{
    if (!started)
        start();
    return predictor ? predictor->readBytes(buffer, size) : readRawBytes(buffer, size);
}

int32_t InflateDecodingStream::readRawBytes(uint8_t* buffer, int32_t size)
{
    int32_t count = 0;
    while (count < size) {
        if (pendingCount == 0 && !refill())
            break;
        // The run ends at whichever comes first: the pending bytes, the request or the window's
        // edge. With 100 bytes before the edge, 300 pending and 250 asked for, the copies are 100
        // and then 150.
        int32_t run = pendingCount;
        if (run > size - count)
            run = size - count;
        if (run > kWindowSize - readIndex)
            run = kWindowSize - readIndex;
        std::memcpy(buffer + count, window + readIndex, size_t(run));
        readIndex = (readIndex + run) & kWindowMask;
        pendingCount -= run;
        count += run;
    }
    return count;
}

// A null here makes chainFilterText of a decoder directly above give null too.
PdfString* InflateDecodingStream::psFilterText(const char*) { return nullptr; }

bool InflateDecodingStream::encodedIsBinary(bool) { return source->encodedIsBinary(true); }

}  // namespace vn
