// A writer of small PDF 1.5 files: objects written directly, object streams
// and cross-reference streams with chosen field widths, ranges and Prev
// links, all with exact offsets counted from the "%PDF-" header.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vn::test {

class ModernWriter {
public:
    struct Row {
        int number;
        int type;  // 0 free, 1 at an offset, 2 in an object stream; others as given
        long second;
        long third;
    };

    explicit ModernWriter(const std::string& header = "%PDF-1.5\n") : bytes_(header) {}

    // "num 0 obj\n<body>\nendobj\n"; answers the object's offset.
    long object(int num, const std::string& body);
    // An object stream of the given (number, body) pairs; offsets as they
    // are, unless lies replaces them (one per pair). Answers its offset.
    long objectStream(int num, const std::vector<std::pair<int, std::string>>& objects,
                      const std::string& extra = "", const std::vector<long>* lies = nullptr);
    void raw(const std::string& bytes) { bytes_ += bytes; }
    long offset() const { return long(bytes_.size()); }

    // The row of an object written so far: type 1 at its offset, or type 2
    // at its place in the object stream that holds it.
    Row rowOf(int number) const;

    struct XrefStream {
        int number;                 // the stream object's own number
        std::vector<int> widths = {1, 4, 2};
        std::vector<Row> rows;      // in the order the ranges name them
        std::string index;          // "[...]" or empty for the default
        std::string size;           // "Size" as written
        std::string extra;          // further dictionary entries ("/Root 1 0 R", "/Prev 123")
        bool flate = false;         // FlateDecode with the PNG Up predictor
        std::string startxref;      // written after "startxref" instead of the offset
    };
    // The stream, its own row included when rows names its number with
    // type 1 and offset -1; then startxref and %%EOF. Answers its offset.
    long xrefStream(const XrefStream& options);

    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::map<int, long> offsets_;
    std::map<int, std::pair<int, int>> stored_;  // number -> object stream, index
};

// Rows for the objects 0..count-1 as written so far (0 free, the rest from
// rowOf), the cross-reference stream's own number given its offset.
std::vector<ModernWriter::Row> rowsUpTo(const ModernWriter& writer, int count, int streamNumber);

// The cross-reference stream most files end with: object number, the rows
// of every object written so far (rowsUpTo), Size one past it, Root 1 0 R.
ModernWriter::XrefStream closingXref(const ModernWriter& writer, int number);

}  // namespace vn::test
