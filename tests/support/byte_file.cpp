/*
 * Keeps the given bytes in an anonymous file, flushed and rewound for reading, and makes stream
 * objects over it; these must be released before the destructor closes the file.
 */
#include "support/byte_file.h"

#include "pdf/stream/file_slice_stream.h"
#include "support/anonymous_file.h"

namespace vn::test {

ByteFile::ByteFile(const std::string& bytes) : file_(anonymousFile())
{
    if (file_) {
        std::fwrite(bytes.data(), 1, bytes.size(), file_);
        std::fflush(file_);
        std::rewind(file_);
    }
}

ByteFile::~ByteFile()
{
    if (file_)
        std::fclose(file_);
}

PdfObject ByteFile::streamObject() const
{
    PdfObject object;
    object.setStream(FileSliceStream::create(file_));
    return object;
}

}  // namespace vn::test
