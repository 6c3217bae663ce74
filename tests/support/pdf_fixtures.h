// Helpers of the PDF reader's tests: files of given bytes (byte_file.h), token
// and object descriptions, and a writer of small PDF files with exact offsets.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pdf/pdf_object.h"
#include "support/byte_file.h"
#include "support/filter_library.h"

namespace vn {
class FileSliceStream;
struct PdfDocument;
}

namespace vn::test {

// A readable description of an object: 12, 1.5, (a\x00b), /Name, [1 2],
// <</A 1>>, 5 0 R, cmd:obj, stream<</Length 3>>, true, null, error, eof, none.
std::string describe(const PdfObject& object);

// Where a lexer or parser under test reads its bytes from: a file slice,
// which holds 256 of them at a time, or memory, which holds them all ready.
enum class ByteSource { file, memory };

// Every token of the bytes, described, up to and including eof.
std::vector<std::string> tokensOf(const std::string& bytes, ByteSource source = ByteSource::file);
// Every object the parser yields from the bytes, described, up to eof.
std::vector<std::string> objectsOf(const std::string& bytes, ByteSource source = ByteSource::file);

// Writes a PDF body object by object and records where each one starts,
// counting from the "%PDF-" header as the reader does.
class PdfWriter {
public:
    explicit PdfWriter(const std::string& prefix = "", const std::string& header = "%PDF-1.4\n");

    // "num gen obj\n<body>\nendobj\n"
    void object(int num, const std::string& body, int gen = 0);
    void raw(const std::string& bytes) { bytes_ += bytes; }
    // Offset of the next byte, counted from the header.
    long offset() const { return long(bytes_.size() - prefix_); }

    struct Section {
        bool oneBased = false;     // number the first subsection from 1
        long startxref = -1;       // a value to write after "startxref" instead of the real one
        std::string size;          // "Size" as written; empty = highest object number + 1
        std::string trailer;       // further trailer entries, e.g. "/Root 1 0 R"
        bool withPrev = true;      // "Prev" to the previous section, if any
    };
    // A cross-reference section of the objects written since the last one
    // (the first one also holds the free object 0), its trailer, startxref
    // and %%EOF. Answers the section's offset.
    long section(const Section& options);

    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    size_t prefix_;
    std::map<int, std::pair<long, int>> pending_;  // object number -> offset, generation
    int highest_ = 0;
    long lastSection_ = -1;
};

// A classic one-section PDF of the given objects (numbered from 1) whose
// trailer names object 1 as the root.
std::string simplePdf(const std::vector<std::string>& bodies, const std::string& trailerExtra = "");

// A document opened over a file by name and destroyed with the fixture.
class OpenedDocument {
public:
    explicit OpenedDocument(const std::string& path, const char* userPassword = nullptr,
                            const char* ownerPassword = nullptr, int openMode = -1, int requiredRevision = 0);
    ~OpenedDocument();
    OpenedDocument(const OpenedDocument&) = delete;
    OpenedDocument& operator=(const OpenedDocument&) = delete;

    PdfDocument* operator->() const { return document_; }
    PdfDocument* get() const { return document_; }

private:
    PdfDocument* document_;
};

// Tools run as peers; each answers false when the tool is missing or fails.

}  // namespace vn::test
