// Bytes held in memory read as a stream: decrypted stream data on its way
// into a decoding chain, and the decoded data of an object stream that its
// objects are parsed from. It has no file below it, so a stream object met
// inside it cannot be sliced and parses as an error.
#pragma once

#include <cstdint>

#include "pdf/stream/pdf_stream.h"

namespace vn {

class MemoryStream final : public PdfDictStream {
public:
    // The length bytes at bytes, borrowed (they must outlive the stream) or,
    // with owned set, taken over and freed with std::free. Takes ownership
    // of dictionaryObject. Null when memory is short; owned bytes are then
    // freed and the dictionary released.
    static MemoryStream* create(const uint8_t* bytes, int32_t length, PdfObject dictionaryObject, bool owned);

    StreamKind kind() const override;
    void rewind() override;
    // The offset within the bytes.
    uint32_t position() override;
    // Moves to offset within the bytes (clamped to them); a negative offset
    // counts from their end.
    void seek(int32_t offset) override;
    // There is no file to slice: always null (the dictionary is released).
    FileSliceStream* makeSlice(uint32_t start, int32_t length, PdfObject dictionaryObject) override;
    uint32_t sliceStart() override;
    void advanceStart(int32_t delta) override;

private:
    MemoryStream(const uint8_t* bytes, int32_t length, PdfObject dictionaryObject, bool owned);
    ~MemoryStream() override;
    // Every byte not yet read is ready from the start: there is never more.
    bool refill() override;

    const uint8_t* bytes_;
    int32_t length_;
    bool owned_;
};

}  // namespace vn
