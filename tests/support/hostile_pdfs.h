// Small PDF files built to cost their reader far more than their size, and
// larger variants of them, made at run time for the tests and benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace vn::test {

// One page whose resources are a stream holding `levels` stream
// dictionaries inside one another, each taking its "Length" from the very
// object that holds them (or, with `pair`, from its twin, which does the
// same back).
std::string lengthFromItsOwnObject(int levels, bool pair = false);

// `pages` pages that all name one resource dictionary of `fonts` font
// dictionaries.
std::string pagesSharingResources(int pages, int fonts);

// A page tree whose kids name one page `times` times; the page carries a
// direct resource dictionary of `fonts` font dictionaries.
std::string kidsNamingOnePage(int times, int fonts);

// A catalog with an entry whose value is `count` bytes of "[".
std::string openBrackets(size_t count);

// One page with an entry of one array of `count` numbers.
std::string numbersInOneArray(size_t count);

// One page with an entry of `depth` nested arrays, closed again.
std::string nestedBrackets(int depth);

// No cross-reference table, and `count` lines "trailer" each opening a
// dictionary that never closes: every one runs to the end of the file.
std::string trailersToTheEnd(int count);

// No cross-reference table or trailer: a small cross-reference stream whose
// dictionary names the catalog of one page, then `count` objects "N 0 obj ["
// of `padding` bytes of numbers each, never closed.
std::string arraysLeftOpenAfterAnXrefStream(int count, int padding);

// One page, its cross-reference table, and `sections` more sections of the
// fewest bytes ("xref trailer<</Prev N>>") after it, each naming the one
// before it; the newest names the catalog.
std::string sectionChain(int sections);

// The same chain, its sections laid out in two runs further apart than the
// reader's window, the chain going from one run to the other at every step.
std::string sectionChainAcrossWindows(int sections);

// No cross-reference table or trailer: the catalog of one page, then
// `count` objects of "Type" "Catalog" whose "Pages" names the next of them
// (never a page-tree node), each closed or, with `leftOpen`, never closed.
std::string catalogsWithoutAPageTree(int count, bool leftOpen);

}  // namespace vn::test
