// The work one reading of a document may do, set from the file's size: the
// objects its parsers build, the bytes its file slices consume (and, apart,
// those a rebuild scans; the windows a "Prev" chain brings in count as
// bytes too), and the fetches nested inside fetches. Files as writers make them stay far within
// it; a file built to cost more than a small multiple of its size uses it
// up, and from then on every read of the document finds the end of its
// data, so the document cannot open (-728) and the call ends quickly.
#pragma once

#include <cstdint>

namespace vn {

struct ReadBudget {
    static constexpr int64_t kBaseObjects = int64_t(6) << 20;
    static constexpr int64_t kBaseBytes = int64_t(16) << 20;
    static constexpr int64_t kBaseNestedFetches = int64_t(256) << 10;
    // A rebuild reads the file once; what its trailers' dictionaries read
    // besides may not be much more than that again.
    static constexpr int64_t kBaseRebuildBytes = int64_t(4) << 20;
    // An error token, or an array past the nesting limit, is one byte of
    // input that becomes an element; sound files have none outside their
    // stream data. Weighed more, a file of nothing else runs out of budget
    // while its objects still take less memory than the file has bytes.
    static constexpr int64_t kErrorObjectWeight = 6;
    // A window of the file brought in to read a section of a "Prev" chain,
    // in bytes: about what parsing that many bytes costs, so that a chain
    // built to jump between distant windows at every section costs no more
    // than parsing a file of its size would.
    static constexpr int64_t kChainWindowWeight = 4096;

    int64_t objectsLeft;
    int64_t bytesLeft;
    int64_t nestedFetchesLeft;
    int64_t rebuildBytesLeft;
    bool rebuilding;  // bytes consumed now count against rebuildBytesLeft too
    bool exceeded;

    void start(int64_t fileSize)
    {
        if (fileSize < 0)
            fileSize = 0;
        objectsLeft = kBaseObjects + fileSize / 8;
        bytesLeft = kBaseBytes + fileSize * 4;
        nestedFetchesLeft = kBaseNestedFetches + fileSize / 16;
        rebuildBytesLeft = kBaseRebuildBytes + fileSize * 2;
        rebuilding = false;
        exceeded = false;
    }

    // Each answers false once the budget is used up.
    bool chargeObject(int64_t weight = 1) { return charge(objectsLeft, weight); }
    bool chargeBytes(int64_t count)
    {
        return charge(bytesLeft, count) && (!rebuilding || charge(rebuildBytesLeft, count));
    }
    bool chargeNestedFetch() { return charge(nestedFetchesLeft, 1); }

private:
    bool charge(int64_t& left, int64_t amount)
    {
        if (exceeded)
            return false;
        left -= amount;
        if (left < 0)
            exceeded = true;
        return !exceeded;
    }
};

}  // namespace vn
