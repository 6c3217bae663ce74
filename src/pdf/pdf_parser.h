// Assembles the lexer's tokens into complete objects: arrays, dictionaries,
// indirect references and stream objects. A parser is made for one read (a
// trailer, or one indirect object) and destroyed after it.
#pragma once

#include <cstdint>

#include "pdf/pdf_lexer.h"
#include "pdf/pdf_object.h"

namespace vn {

struct ReadBudget;

// Arrays and dictionaries nested deeper than this are not built: the parser
// and the release of what it built recurse once per level.
constexpr int32_t kMaxObjectNesting = 100;

struct PdfParser {
    PdfLexer lexer;
    PdfObject ahead1;
    PdfObject ahead2;
    int32_t inlineImageState;  // 0; 1 and 2 while inline image data is passed over
    int32_t nesting;           // containers being built
    ReadBudget* budget;        // of the file below the stream, charged per object; may be null

    // Over one stream object, whose count the parser takes over; reads the
    // first two tokens. False (object released) when memory is short.
    bool init(PdfObject& streamObject);
    void destroy();

    // The next complete object; the caller owns it. result must hold nothing.
    void nextObject(PdfObject& result);
    // Reads an indirect object's header: true when it is "num gen obj".
    bool objectHeader(int32_t num, int32_t gen);

private:
    // Charges the object about to be built; false once the budget is used up.
    bool charge();
    void advance();
    void refill();
    // The array or dictionary whose opening token is ahead1, read up to its
    // closing one (a dictionary followed by "stream" becomes a stream); an
    // error past the nesting limit.
    void readArray(PdfObject& result);
    void readDictionary(PdfObject& result);
    void buildStream(PdfObject& dictionaryObject, PdfObject& result);
    // In an array whose next element is a reference: that one and those
    // after it written as plainly, taken from the lexer's ready bytes; false
    // when the next element is not such a reference.
    bool takeReferences(PdfArray& array);
};

}  // namespace vn
