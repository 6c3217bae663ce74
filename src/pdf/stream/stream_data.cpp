/*
 * Reads the data of a file-backed stream object, fully decoded, into one heap block that the
 * caller must free. The stored bytes are read through a separate slice, decrypted when a handler
 * is given and no identity crypt filter exempts them, and wrapped in a MemoryStream that takes
 * over both them and a dictionary copy. The filter chain built on that stream is then drained into
 * a growing buffer.
 */
#include "pdf/stream/stream_data.h"

#include <cstdlib>
#include <cstring>

#include "pdf/pdf_array.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/security_handler.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/stream/filter_chain.h"
#include "pdf/stream/memory_stream.h"
#include "platform/heap.h"

namespace vn {

namespace {

constexpr int32_t kInitialData = 4096;

// Owns one heap block and frees it at the end of the scope, unless take has handed it on.
class ScopedBytes {
public:
    explicit ScopedBytes(uint8_t* bytes = nullptr) : bytes_(bytes) {}
    ~ScopedBytes() { std::free(bytes_); }
    ScopedBytes(const ScopedBytes&) = delete;
    ScopedBytes& operator=(const ScopedBytes&) = delete;
    uint8_t* get() const { return bytes_; }
    uint8_t* take()
    {
        uint8_t* bytes = bytes_;
        bytes_ = nullptr;
        return bytes;
    }
    void reset(uint8_t* bytes)
    {
        std::free(bytes_);
        bytes_ = bytes;
    }

private:
    uint8_t* bytes_;
};

// The bytes of a file slice as stored, read through a new slice of its own
// so that the file position other slices rely on is put back.
uint8_t* readRawSlice(FileSliceStream& slice, int32_t& length)
{
    int64_t available = slice.window->size() - int64_t(slice.start);
    if (slice.length < 0 || available < 0)
        return nullptr;
    // The length is cut to what the window holds after start: 500 bytes declared with 120 left
    // reads 120.
    int64_t want = slice.length < available ? slice.length : available;
    PdfObject none;
    PdfObject raw;
    raw.setStream(slice.makeSlice(slice.start, int32_t(want), none.setNull()));
    if (!raw.is(ObjectKind::stream))
        return nullptr;
    // Asking for at least one byte keeps an empty slice from depending on what a zero-sized
    // allocation returns, as the caller takes null for failure.
    uint8_t* bytes = static_cast<uint8_t*>(sys::heapAlloc(size_t(want > 0 ? want : 1)));
    int32_t got = 0;
    if (bytes) {
        PdfStream& stream = *raw.streamValue();
        stream.rewind();
        got = stream.readBytes(bytes, int32_t(want));
    }
    raw.release();
    length = got;
    return bytes;
}

// A first filter /Crypt names the crypt filter of this stream alone, in its
// parameters' /Name (/Identity when there is none). rest becomes the
// dictionary with that filter and its parameters taken out, and identity
// tells whether the data is stored unencrypted. False when the stream has no
// such filter (or memory is short).
bool dropCryptFilter(const PdfDictionary& dictionary, PdfObject& rest, bool& identity)
{
    PdfObject filter;
    PdfObject parameters;
    PdfObject first;
    dictionary.lookup("Filter", filter);
    dictionary.lookup("DecodeParms", parameters);
    // Only the first element of a filter array is looked at; a Crypt further along is not found
    // here.
    bool chained = filter.is(ObjectKind::array) && filter.arrayValue()->length >= 1;
    if (chained)
        filter.arrayValue()->get(0, first);
    bool found = filter.matchesName("Crypt") || first.matchesName("Crypt");
    first.release();

    PdfObject own;
    PdfObject name;
    // Parameters pair with filters by position, so element 0 belongs to the first filter of an
    // array.
    if (found && chained && parameters.is(ObjectKind::array))
        parameters.arrayValue()->get(0, own);
    else if (found && !chained)
        parameters.copy(own);
    if (own.is(ObjectKind::dictionary))
        own.dictionaryValue()->lookup("Name", name);
    identity = found && (!name.is(ObjectKind::name) || name.matchesName("Identity"));
    own.release();
    name.release();

    // From here on found also records whether building rest has worked: the first failure stops
    // the loops, releases the partial dictionary and answers false. identity is already set by
    // then and keeps its value.
    if (found && rest.setNewDictionary().is(ObjectKind::dictionary)) {
        PdfDictionary& out = *rest.dictionaryValue();
        for (int32_t i = 0; found && i < dictionary.length; ++i) {
            const DictEntry& entry = dictionary.entries[i];
            if (std::strcmp(entry.key, "Filter") == 0 || std::strcmp(entry.key, "DecodeParms") == 0)
                continue;
            PdfObject value;
            entry.value.copy(value);
            found = out.add(duplicateText(entry.key), value);
        }
        const struct {
            const char* key;
            const PdfObject& chain;
        } chains[] = {{"Filter", filter}, {"DecodeParms", parameters}};
        // Only arrays are rebuilt without element 0, both of them, so that filters and parameters
        // still line up: Crypt then FlateDecode leaves FlateDecode alone. With a lone filter name
        // both keys simply stay out.
        for (const auto& [key, chain] : chains) {
            if (!found || !chained || !chain.is(ObjectKind::array))
                continue;
            PdfObject remaining;
            found = remaining.setNewArray().is(ObjectKind::array);
            for (int32_t i = 1; found && i < chain.arrayValue()->length; ++i) {
                PdfObject element;
                chain.arrayValue()->get(i, element);
                found = remaining.arrayValue()->add(element);
            }
            if (found)
                found = out.add(duplicateText(key), remaining);
            else
                remaining.release();
        }
        if (!found)
            rest.release();
    } else if (found) {
        rest.release();
        found = false;
    }
    filter.release();
    parameters.release();
    return found;
}

}  // namespace

uint8_t* readStreamData(const PdfObject& streamObject, const SecurityHandler* handler, int32_t num, int32_t gen,
                        int32_t limit, bool stopAtLimit, int32_t& length)
{
    length = 0;
    if (limit < 0)
        limit = 0;
    if (!streamObject.is(ObjectKind::stream))
        return nullptr;
    PdfDictStream* bottom = streamObject.streamValue()->bottomStream();
    // The kind check is what makes the static_cast to FileSliceStream below valid.
    if (!bottom || bottom->kind() != StreamKind::fileSlice)
        return nullptr;
    int32_t rawLength = 0;
    uint8_t* raw = readRawSlice(*static_cast<FileSliceStream*>(bottom), rawLength);
    if (!raw)
        return nullptr;
    const PdfObject& dictionary = bottom->dictionary();
    PdfObject copy;
    bool identity = false;
    // Without a Crypt filter to drop, the chain gets a copy of the whole dictionary, since bottom
    // keeps ownership of its own.
    if (!dictionary.is(ObjectKind::dictionary) || !dropCryptFilter(*dictionary.dictionaryValue(), copy, identity))
        dictionary.copy(copy);
    // A stream's own crypt filter other than /Identity is taken to be the
    // document's stream filter, the one crypt filter of a standard handler.
    if (handler && !identity)
        rawLength = handler->decryptStream(num, gen, raw, rawLength);

    // On failure create itself frees raw and releases copy, so neither may be freed again here.
    PdfStream* chain = MemoryStream::create(raw, rawLength, copy, true);
    if (chain)
        chain = applyFilters(chain, chain->dictionary());
    if (!chain)
        return nullptr;

    chain->rewind();
    // A limit of 0 still takes one byte, so that null means only that memory is short. For larger
    // limits capacity stays within limit.
    int32_t capacity = limit < kInitialData ? (limit > 0 ? limit : 1) : kInitialData;
    ScopedBytes data(static_cast<uint8_t*>(sys::heapAlloc(size_t(capacity))));
    bool good = data.get() != nullptr;
    int32_t count = 0;
    while (good) {
        // This test comes before the growth step, so growth happens only while count is below
        // limit and always makes room.
        if (count == limit) {
            // Full at the limit: one more byte means the data is longer.
            uint8_t probe;
            good = stopAtLimit || chain->readBytes(&probe, 1) == 0;
            break;
        }
        if (count == capacity) {
            // Comparing with half the limit avoids overflow in the doubling and ends exactly at
            // limit: for 10000 the capacity goes 4096, 8192, 10000.
            int32_t grown = capacity > limit / 2 ? limit : capacity * 2;
            uint8_t* bigger = static_cast<uint8_t*>(sys::heapRealloc(data.get(), size_t(grown)));
            if (!bigger) {
                good = false;
                break;
            }
            // The old block now belongs to the reallocation, so take drops its pointer first;
            // reset alone would free it a second time.
            data.take();
            data.reset(bigger);
            capacity = grown;
        }
        int32_t got = chain->readBytes(data.get() + count, capacity - count);
        // There is always room for at least one byte at this point, so 0 can only mean the end of
        // the data.
        if (got == 0)
            break;
        count += got;
    }
    chain->destroy();
    if (!good)
        return nullptr;
    length = count;
    return data.take();
}

}  // namespace vn
