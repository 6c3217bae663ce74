// What the page tree walk needs to know of a page it does not keep, read
// from the object's text without building the object: that it is a
// dictionary whose first "Type" is the name Page and whose first "Annots"
// and "Contents", where present, are references, arrays or null. Only texts
// in the plain syntax writers use are told so; for anything else the answer
// is "cannot tell" and the walk parses the object, so that every answer is
// the one the parser would give.
#pragma once

#include <cstdint>

namespace vn {

struct PlainPageText {
    const uint8_t* end;  // just past the text read (the token after the dictionary included)
    int32_t objects;     // the objects a parse of the same text builds
};

// The text at [begin, end): with header, "num gen obj" and the object;
// without, the object alone. endOfData tells that nothing follows end (a
// parse meets the end of its input there); otherwise a text that reaches
// end cannot be told. True when the text is such a page.
bool readPlainPageText(const uint8_t* begin, const uint8_t* end, bool endOfData, bool header, int32_t num,
                       int32_t gen, PlainPageText& result);

}  // namespace vn
