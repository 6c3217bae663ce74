// Builds small PDF files with a correct classic cross-reference table from
// object bodies, for tests that need a particular page tree.
#pragma once

#include <string>
#include <vector>

namespace vn::test {

// objects[i] is the body of object i + 1 (without "N 0 obj" and "endobj").
// The trailer names object 1 as /Root unless root says otherwise.
std::string buildPdf(const std::vector<std::string>& objects, int root = 1, const std::string& header = "%PDF-1.4\n");

// A catalog (object 1), one Pages node (object 2) and one page per media box
// text ("[0 0 612 792]"), each with the given extra entries.
std::string buildPagesPdf(const std::vector<std::string>& mediaBoxes, const std::string& pageExtra = "");

// One page of black rectangles of odd sizes, spread over a letter page and
// below and left of its origin, so that a page cut or moved wrongly shows. The page dictionary carries pageEntries (its boxes and rotation),
// the Pages node pagesEntries, which the page inherits.
std::string buildBoxesPdf(const std::string& pageEntries, const std::string& pagesEntries = "");

}  // namespace vn::test
