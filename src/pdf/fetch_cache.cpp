#include "pdf/fetch_cache.h"

#include <cstdlib>

#include "pdf/stream/file_slice_stream.h"
#include "pdf/xref_table.h"
#include "platform/heap.h"

namespace vn {

namespace {

constexpr int32_t kFirstBuckets = 1024;
constexpr int32_t kFirstRecords = 256;
constexpr int32_t kMaxRecords = int32_t(1) << 26;

struct CachedFetch {
    int32_t num;
    int32_t gen;
    int32_t depth;   // the depth it was parsed at
    int32_t height;  // how much deeper its nested fetches went
    bool cut;        // it met the depth limit: holds at its own depth only
    int32_t next;    // the next record of the same bucket, -1 = none
    PdfObject result;
};

uint32_t hashOf(int32_t num, int32_t gen) { return (uint32_t(num) * 2654435761u) ^ (uint32_t(gen) * 40503u); }

}  // namespace

struct FetchCache {
    CachedFetch* records;
    int32_t count;
    int32_t capacity;
    int32_t* buckets;  // first record of each bucket, -1 = none
    int32_t bucketCount;
    FetchFrame frame;
    // One bit per object number: parsed once already. A result is kept only
    // from its second parse on, so that the many objects read just once (a
    // page tree's pages, above all) are freed as soon as they are used,
    // while a shared one is parsed at most twice.
    uint8_t* parsedOnce;
    int32_t objectCount;

    // True when num was parsed before (or lies beyond the bits, which are
    // then always kept); marks it otherwise.
    bool parsedBefore(int32_t num)
    {
        if (!parsedOnce || num < 0 || num >= objectCount)
            return true;
        uint8_t bit = uint8_t(1u << (num & 7));
        bool before = (parsedOnce[num >> 3] & bit) != 0;
        parsedOnce[num >> 3] |= bit;
        return before;
    }

    bool rehash(int32_t wanted)
    {
        int32_t* grown = static_cast<int32_t*>(sys::heapAlloc(size_t(wanted) * sizeof(int32_t)));
        if (!grown)
            return false;
        for (int32_t i = 0; i < wanted; ++i)
            grown[i] = -1;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t bucket = hashOf(records[i].num, records[i].gen) & uint32_t(wanted - 1);
            records[i].next = grown[bucket];
            grown[bucket] = i;
        }
        std::free(buckets);
        buckets = grown;
        bucketCount = wanted;
        return true;
    }

    bool reserveOne()
    {
        if (count == capacity) {
            if (capacity >= kMaxRecords)
                return false;
            int32_t grown = capacity ? capacity * 2 : kFirstRecords;
            CachedFetch* run = static_cast<CachedFetch*>(sys::heapRealloc(records, size_t(grown) * sizeof(CachedFetch)));
            if (!run)
                return false;
            records = run;
            capacity = grown;
        }
        return count < bucketCount || rehash(bucketCount * 2);
    }
};

namespace {

FetchCache* cacheOf(XrefTable& table)
{
    if (table.fetchCache)
        return table.fetchCache;
    FetchCache* cache = static_cast<FetchCache*>(sys::heapCalloc(1, sizeof(FetchCache)));
    if (!cache)
        return nullptr;
    if (!cache->rehash(kFirstBuckets)) {
        std::free(cache);
        return nullptr;
    }
    // Without the bits every result is kept, as from a second parse.
    cache->objectCount = table.size > 0 ? table.size : 0;
    cache->parsedOnce = static_cast<uint8_t*>(sys::heapCalloc(size_t(cache->objectCount) / 8 + 1, 1));
    table.fetchCache = cache;
    return cache;
}

}  // namespace

void noteFetchCut(XrefTable& table)
{
    if (table.fetchCache)
        table.fetchCache->frame.cut = true;
}

bool findFetched(XrefTable& table, int32_t num, int32_t gen, PdfObject& result)
{
    FetchCache* cache = table.fetchCache;
    if (!cache)
        return false;
    int32_t depth = table.fetchDepth;
    for (int32_t i = cache->buckets[hashOf(num, gen) & uint32_t(cache->bucketCount - 1)]; i >= 0;
         i = cache->records[i].next) {
        const CachedFetch& record = cache->records[i];
        if (record.num != num || record.gen != gen)
            continue;
        if (record.cut ? record.depth != depth : depth + record.height >= kMaxFetchDepth)
            continue;
        result.release();
        record.result.copy(result);
        if (record.cut)
            cache->frame.cut = true;
        else if (depth + record.height > cache->frame.reach)
            cache->frame.reach = depth + record.height;
        return true;
    }
    return false;
}

bool beginFetch(XrefTable& table, FetchFrame& outer)
{
    if (table.fetchDepth > 0 && !table.stream->budget().chargeNestedFetch())
        return false;
    FetchCache* cache = cacheOf(table);
    if (!cache) {
        outer = {table.fetchDepth, false};
        return true;
    }
    outer = cache->frame;
    cache->frame = {table.fetchDepth, false};
    return true;
}

void endFetch(XrefTable& table, const FetchFrame& outer, int32_t num, int32_t gen, const PdfObject& result)
{
    FetchCache* cache = table.fetchCache;
    if (!cache)
        return;
    FetchFrame inner = cache->frame;
    if (!table.stream->budget().exceeded && cache->parsedBefore(num) && cache->reserveOne()) {
        CachedFetch& record = cache->records[cache->count];
        record.num = num;
        record.gen = gen;
        record.depth = table.fetchDepth;
        record.height = inner.reach - table.fetchDepth;
        record.cut = inner.cut;
        result.copy(record.result);
        uint32_t bucket = hashOf(num, gen) & uint32_t(cache->bucketCount - 1);
        record.next = cache->buckets[bucket];
        cache->buckets[bucket] = cache->count++;
    }
    cache->frame.reach = inner.reach > outer.reach ? inner.reach : outer.reach;
    cache->frame.cut = inner.cut || outer.cut;
}

void destroyFetchCache(FetchCache* cache)
{
    if (!cache)
        return;
    for (int32_t i = 0; i < cache->count; ++i)
        cache->records[i].result.release();
    std::free(cache->records);
    std::free(cache->buckets);
    std::free(cache->parsedOnce);
    std::free(cache);
}

}  // namespace vn
