// The PostScript texts that choose which page of a run reaches the display
// device and end the run once it has, and the command text that runs only
// some byte ranges of a file.
#pragma once

#include "interp/page_sections.h"

#include <cstdint>
#include <string>

namespace vn {

// Page device procedures for a run of the whole file: only the showpage
// with `earlier` showpages before it reaches the device (the others are
// erased), and the run ends with quit as soon as that page is out.
std::string pageSelectionText(int32_t earlier);

// The same for a run in which the interpreter's own page range keeps every
// page but the wanted one from being drawn: each showpage up to the wanted
// one is handed to the device, none after it, so that the interpreter counts
// the pages it skips as this system counts showpages.
std::string pageRangeSelectionText(int32_t earlier);

// Ends the run once the first page is out, choosing nothing.
std::string firstPageEndText();

// The command text that runs the ranges of the file, in order, as one
// program: the file is opened once by its name (written as
// postScriptStringFor writes it) and each range is read from its own
// position through a sub-file filter. The file object lives only in the
// procedure, where the file's own code cannot reach it.
std::string sectionsCommandFor(const char* fileName, const PageSections& sections);

}  // namespace vn
