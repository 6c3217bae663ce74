// The objects stored inside object streams: fetched by (stream number,
// index) through a small cache of decoded streams per table, so that walking
// a page tree does not decode one stream once per object.
#pragma once

#include <cstdint>

#include "pdf/pdf_object.h"
#include "pdf/xref_table.h"

namespace vn {

struct DecodedObjectStream;

// Decoded bytes of one object stream kept for its table.
constexpr int32_t kCachedObjectStreams = 4;
// An object stream decodes to at most this many bytes.
constexpr int32_t kMaxObjectStreamData = 64 << 20;

// The object of a compressed entry (entry.offset names the object stream,
// entry.gen the index), or null. result holds nothing on entry.
void fetchCompressed(XrefTable& table, int32_t num, const XrefEntry& entry, PdfObject& result);

// Where the text of the object a compressed entry names lies within its
// decoded object stream: [begin, end), valid until the next fetch; holder,
// when given, gets the decoded stream. False when the stream or the object
// cannot be read.
bool storedObjectText(XrefTable& table, int32_t num, const XrefEntry& entry, const uint8_t*& begin,
                      const uint8_t*& end, DecodedObjectStream** holder = nullptr);

// Frees the decoded streams; a null cache is ignored.
void destroyObjectStreamCache(ObjectStreamCache* cache);

// The above, as a table reaches them.
extern const StoredObjectAccess kObjectStreamAccess;

// After a rebuild: every object stream found by the scan lends its objects
// to the entries the scan left empty. The table must be current.
void addObjectStreamEntries(XrefTable& table);

}  // namespace vn
