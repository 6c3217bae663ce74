/*
 * Assembles small PDF files in one growing string and keeps track of where each object went.
 * Writing an object directly records its offset, and writing an object stream records the stream
 * and index of each object inside; rowOf turns these records into cross-reference rows. The rows
 * therefore have to be gathered after the objects are written, and xrefStream, which encodes them,
 * comes last in a section. Values are written as the caller gives them, without a check, so that a
 * test can also produce a file that contradicts itself.
 */
#include "modern_fixtures.h"

#include <zlib.h>

namespace vn::test {

namespace {

// Fills the bytes from the last to the first, so the high part of a value too wide for the field
// is dropped: 300 gives 01 2C in two bytes and 2C in one. A width of 0 gives an empty string.
std::string bigEndian(unsigned long long value, int width)
{
    std::string bytes(size_t(width), '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[size_t(i)] = char(value & 0xFF);
    return bytes;
}

// Rows of the PNG Up predictor, then zlib.
std::string flateWithUp(const std::string& data, int columns)
{
    // Each row starts with the PNG filter type 2 and holds the differences from the row above,
    // modulo 256; the row above the first counts as zeros. A column of 5 then 7 is stored as 5
    // then 2. The data must be whole rows of a positive width, as the inner loop reads a full row
    // each time.
    std::string rows;
    std::string previous(size_t(columns), '\0');
    for (size_t at = 0; at < data.size(); at += size_t(columns)) {
        rows += '\x02';
        for (int i = 0; i < columns; ++i) {
            char c = data[at + size_t(i)];
            rows += char(uint8_t(c) - uint8_t(previous[size_t(i)]));
            previous[size_t(i)] = c;
        }
    }
    // compressBound gives the most the output can take; compress then sets size to what it used,
    // and the string is cut to that.
    uLongf size = compressBound(uLong(rows.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()));
    out.resize(size);
    return out;
}

}  // namespace

long ModernWriter::object(int num, const std::string& body)
{
    long at = offset();
    // A number written twice keeps its last offset, as an incremental update needs, while the
    // earlier bytes stay in the file.
    offsets_[num] = at;
    bytes_ += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    return at;
}

long ModernWriter::objectStream(int num, const std::vector<std::pair<int, std::string>>& objects,
                                const std::string& extra, const std::vector<long>* lies)
{
    std::string head;
    std::string data;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Offsets count from First, the end of the head, and include the newline after each body:
        // bodies "ab" and "c" lie at 0 and 3. Replaced offsets change only the head; the bodies
        // stay in place.
        long at = lies ? (*lies)[i] : long(data.size());
        head += std::to_string(objects[i].first) + " " + std::to_string(at) + " ";
        data += objects[i].second + "\n";
        stored_[objects[i].first] = {num, int(i)};
    }
    std::string all = head + data;
    return object(num, "<< /Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
                           std::to_string(head.size()) + " /Length " + std::to_string(all.size()) + " " + extra +
                           " >>\nstream\n" + all + "\nendstream");
}

ModernWriter::Row ModernWriter::rowOf(int number) const
{
    // An object written directly wins over one of the same number in an object stream, whichever
    // came later. A number never written gets a free row.
    auto direct = offsets_.find(number);
    if (direct != offsets_.end())
        return {number, 1, direct->second, 0};
    auto stored = stored_.find(number);
    if (stored != stored_.end())
        return {number, 2, stored->second.first, stored->second.second};
    return {number, 0, 0, 0};
}

long ModernWriter::xrefStream(const XrefStream& options)
{
    long at = offset();
    std::string data;
    for (Row row : options.rows) {
        // The stream's own offset is not known when the caller lists the rows, so -1 stands in for
        // it and is replaced here, in a copy of the row.
        if (row.number == options.number && row.type == 1 && row.second == -1)
            row.second = at;
        // With a first width of 0 the type is left out of the row, and a reader of the format then
        // takes it as type 1.
        if (options.widths[0])
            data += bigEndian((unsigned long long)row.type, options.widths[0]);
        data += bigEndian((unsigned long long)row.second, options.widths[1]);
        data += bigEndian((unsigned long long)row.third, options.widths[2]);
    }
    int columns = options.widths[0] + options.widths[1] + options.widths[2];
    std::string filter;
    if (options.flate) {
        // Has to happen before the dictionary is built, since Length counts the compressed bytes.
        // A predictor row is one table row: 7 bytes with the default widths 1, 4 and 2.
        data = flateWithUp(data, columns);
        filter = " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns " + std::to_string(columns) + " >>";
    }
    std::string dictionary = "<< /Type /XRef /Size " + options.size + " /W [" + std::to_string(options.widths[0]) +
                             " " + std::to_string(options.widths[1]) + " " + std::to_string(options.widths[2]) + "]";
    if (!options.index.empty())
        dictionary += " /Index " + options.index;
    dictionary += " " + options.extra + filter + " /Length " + std::to_string(data.size()) + " >>";
    object(options.number, dictionary + "\nstream\n" + data + "\nendstream");
    bytes_ += "startxref\n" + (options.startxref.empty() ? std::to_string(at) : options.startxref) + "\n%%EOF\n";
    return at;
}

std::vector<ModernWriter::Row> rowsUpTo(const ModernWriter& writer, int count, int streamNumber)
{
    std::vector<ModernWriter::Row> rows;
    // Object 0 heads the free list with generation 65535, the largest value the default two-byte
    // third field holds.
    rows.push_back({0, 0, 0, 65535});
    for (int n = 1; n < count; ++n)
        rows.push_back(n == streamNumber ? ModernWriter::Row{n, 1, -1, 0} : writer.rowOf(n));
    return rows;
}

ModernWriter::XrefStream closingXref(const ModernWriter& writer, int number)
{
    ModernWriter::XrefStream xref;
    xref.number = number;
    // Call this once the other objects are written, with a number above theirs: for 7 it gives the
    // rows 0 to 7 and a Size of 8, and an object numbered 8 would be left out.
    xref.rows = rowsUpTo(writer, number + 1, number);
    xref.size = std::to_string(number + 1);
    xref.extra = "/Root 1 0 R";
    return xref;
}

}  // namespace vn::test
