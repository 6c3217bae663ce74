// Stream data read whole, and the objects stored inside object streams:
// fetched by (stream number, index) through a small cache of decoded
// streams per table, so that walking a page tree does not decode one stream
// once per object.
#pragma once

#include <cstdint>

#include "pdf/pdf_object.h"
#include "pdf/xref_table.h"

namespace vn {

struct SecurityHandler;
struct DecodedObjectStream;

// Decoded bytes of one object stream kept for its table.
constexpr int32_t kCachedObjectStreams = 4;
// An object stream decodes to at most this many bytes.
constexpr int32_t kMaxObjectStreamData = 64 << 20;

// The decoded data of a stream object of table's file that was fetched as
// (num, gen): its raw bytes, read through a new slice of the file (the
// stream object itself is not read and may be shared), decrypted by handler
// when one is given, then through the filters its dictionary names. Answers bytes the caller frees with
// std::free (their count in length), or null when the data cannot be read,
// does not decode or would pass limit bytes; with stopAtLimit the data is
// cut at limit instead of refused.
uint8_t* readStreamData(const PdfObject& streamObject, const XrefTable& table, const SecurityHandler* handler,
                        int32_t num, int32_t gen, int32_t limit, bool stopAtLimit, int32_t& length);

// Where the text of the object a compressed entry names lies within its
// decoded object stream: [begin, end), valid until the next fetch; holder,
// when given, gets the decoded stream. False when the stream or the object
// cannot be read.
bool storedObjectText(XrefTable& table, int32_t num, const XrefEntry& entry, const uint8_t*& begin,
                      const uint8_t*& end, DecodedObjectStream** holder = nullptr);

// The object of a compressed entry (entry.offset names the object stream,
// entry.gen the index), or null. result holds nothing on entry.
void fetchCompressed(XrefTable& table, int32_t num, const XrefEntry& entry, PdfObject& result);

// Frees the decoded streams; a null cache is ignored.
void destroyObjectStreamCache(ObjectStreamCache* cache);

// After a rebuild: every object stream found by the scan lends its objects
// to the entries the scan left empty. The table must be current.
void addObjectStreamEntries(XrefTable& table);

}  // namespace vn
