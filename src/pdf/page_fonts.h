// Whether a page may draw a font that the interpreter finds only by reading
// the fonts folder: one that is neither embedded in the file nor one of the
// 35 base fonts the interpreter brings.
#pragma once

namespace vn {

struct PdfPage;

// Looks through the fonts of the page's resources, of the forms, patterns
// and soft masks they use and of Type 3 fonts' glyphs. True when one such
// font is named, and also whenever the answer is not certain: a Type 0
// font without its own font program, an annotation with its own
// appearance, a resource that cannot be read, more resources than a page
// plainly holds. Reads objects through the thread's current cross-reference
// table, so the page's document must be open.
bool pageMayNeedSystemFonts(const PdfPage& page);

}  // namespace vn
