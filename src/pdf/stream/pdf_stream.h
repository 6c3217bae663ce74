// The byte streams the PDF object layer reads through: an abstract root that
// holds the bytes ready to read and makes more ready through one refill step
// of each class, and the dictionary-carrying streams that file slices derive
// from. Every stream starts with refCount 1; the "stream" PdfObject holding
// it destroys it when the count reaches 0.
#pragma once

#include <cstdint>

#include "pdf/pdf_object.h"

namespace vn {

class PdfDictStream;
class FileSliceStream;

enum class StreamKind : int32_t {
    fileSlice = 0,
    hex = 1,
    base85 = 2,
    runLength = 4,
    jpeg = 6,
    inflate = 7,
    empty = 8,
    memory = 9,
};

// Bytes a stream holds ready in memory, from bufPtr up to bufEnd. A reader
// may take them without a call, moving bufPtr on as it goes; the stream's
// own reads start from bufPtr, so both stay in step.
struct ByteCursor {
    const uint8_t* bufPtr = nullptr;
    const uint8_t* bufEnd = nullptr;
};

class PdfStream : public ByteCursor {
public:
    PdfStream(const PdfStream&) = delete;
    PdfStream& operator=(const PdfStream&) = delete;

    // Frees the stream and everything it owns, whatever refCount says.
    virtual void destroy();
    virtual StreamKind kind() const = 0;
    // Positions at the first byte of the data and clears decoder state.
    virtual void rewind() = 0;
    // The next byte 0-255, or -1 at the end.
    int32_t readByte() { return bufPtr < bufEnd || more() ? *bufPtr++ : -1; }
    int32_t peekByte() { return bufPtr < bufEnd || more() ? *bufPtr : -1; }
    // Up to size bytes into buffer, as readByte would give them; answers how
    // many, fewer only at the end.
    int32_t readBytes(uint8_t* buffer, int32_t size);
    // The ready bytes themselves, for readers that take them directly.
    ByteCursor* readyBytes() { return this; }
    // The next byte before prediction; -1 where there is no prediction.
    virtual int32_t readRawByte();
    // One line without its end (LF, CR or CR LF), NUL-terminated, at most
    // size - 1 bytes; answers buffer, or null when no byte is left.
    char* readTextLine(char* buffer, int32_t size);
    // Current offset in the underlying file.
    virtual uint32_t position() = 0;
    // Repositions a file slice (a negative offset counts from the file's
    // end); ignored by decoders.
    virtual void seek(int32_t offset) = 0;
    // The stream at the bottom of the chain.
    virtual PdfDictStream* bottomStream() = 0;
    // The bottom stream's dictionary object (kind null when it has none);
    // borrowed, valid while the stream lives.
    virtual const PdfObject& dictionary() = 0;

    int32_t refCount = 1;

protected:
    PdfStream() = default;
    virtual ~PdfStream();

    // Makes the next bytes of the data ready between bufPtr and bufEnd, at
    // least one; false at the end of the data. Called only when no byte is
    // ready.
    virtual bool refill() = 0;
    // Readies a stream for its first refill when it was read without a
    // rewind: decoders read their headers and take their buffers no sooner.
    virtual void start();
    void startOnce()
    {
        if (!started) {
            started = 1;
            start();
        }
    }

    int32_t started = 0;  // start has run, through a rewind or a first read

private:
    // The reads' way once no byte is ready: false at the end of the data.
    bool more();
};

// A stream with its own dictionary, which it owns and releases when destroyed.
class PdfDictStream : public PdfStream {
public:
    PdfDictStream* bottomStream() override;
    const PdfObject& dictionary() override;
    // A new slice over the same file; takes ownership of dictionaryObject
    // (released when no slice can be made). Null when memory is short.
    virtual FileSliceStream* makeSlice(uint32_t start, int32_t length, PdfObject dictionaryObject) = 0;
    virtual uint32_t sliceStart() = 0;
    virtual void advanceStart(int32_t delta) = 0;

protected:
    // Takes ownership of dictionaryObject.
    explicit PdfDictStream(PdfObject dictionaryObject) : dict(dictionaryObject) {}
    ~PdfDictStream() override;

    PdfObject dict;
};

}  // namespace vn
