// An anonymous temporary file holding given bytes, for the reader's tests
// that read a file through a whole-file slice.
#pragma once

#include "pdf/pdf_object.h"

#include <cstdio>
#include <string>

namespace vn::test {

class ByteFile {
public:
    explicit ByteFile(const std::string& bytes);
    ~ByteFile();
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;

    FILE* file() const { return file_; }
    // A new whole-file stream object (kind stream) the caller releases.
    PdfObject streamObject() const;

private:
    FILE* file_;
};

}  // namespace vn::test
