// Cross-reference streams: the indirect object "N G obj << /Type /XRef ... >>
// stream" whose dictionary is also the section's trailer and whose data
// holds one entry of three big-endian fields (widths from /W) per object of
// the /Index ranges.
#pragma once

#include <cstdint>

#include "pdf/pdf_object.h"
#include "pdf/xref_table.h"

namespace vn {

// inUse of an entry that the classic section being read set free: the
// stream named by its trailer's "XRefStm" may still fill it.
constexpr int32_t kReplaceableEntry = 3;
// The widest field of an entry, in bytes.
constexpr int32_t kMaxXrefFieldWidth = 8;

// The stream object at offset (counted from the table's start) when it is
// a cross-reference stream; streamObject is left none otherwise.
// streamObject must hold nothing.
void parseXrefStream(XrefTable& table, int64_t offset, PdfObject& streamObject);

// Whether the object is a stream whose dictionary's "Type" is written
// directly as "XRef".
bool isXrefStream(const PdfObject& object);

// Stores the entries of a cross-reference stream in the table, each only
// where no newer section set the object (or where it is replaceable).
// False when the stream is damaged: widths, ranges or data that do not fit
// the table.
bool readXrefStreamEntries(XrefTable& table, const PdfObject& streamObject);

}  // namespace vn
