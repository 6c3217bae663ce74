/*
 * Runs test data through the parser's own decoding. The entries and data are written to an
 * anonymous file as a stream object, PdfParser reads that object and builds the decoders, and the
 * caller's function gets the resulting stream, or null if there is none. The stream may be used
 * only during that call.
 */
#include "stream_fixtures.h"

#include "pdf/pdf_parser.h"
#include "pdf/stream/file_slice_stream.h"
#include "support/anonymous_file.h"

namespace vn::test {

SourceFile::SourceFile(const std::string& bytes) : file_(anonymousFile())
{
    if (file_) {
        std::fwrite(bytes.data(), 1, bytes.size(), file_);
        std::fflush(file_);
        std::rewind(file_);
    }
}

SourceFile::~SourceFile()
{
    if (file_)
        std::fclose(file_);
}

PdfStream* SourceFile::slice() const { return FileSliceStream::create(file_); }

std::string readAll(PdfStream* stream, size_t limit)
{
    std::string bytes;
    for (int32_t c; bytes.size() < limit && (c = stream->readByte()) >= 0;)
        bytes += char(c);
    return bytes;
}

void withStream(const std::string& entries, const std::string& data, const std::function<void(PdfStream*)>& use)
{
    // Length is the size of the string, so data may hold zero bytes.
    SourceFile file("<< /Length " + std::to_string(data.size()) + " " + entries + " >> stream\n" + data +
                    "\nendstream\n");
    PdfObject whole;
    whole.setStream(static_cast<FileSliceStream*>(file.slice()));
    PdfParser parser;
    if (!parser.init(whole)) {
        use(nullptr);
        return;
    }
    PdfObject object;
    parser.nextObject(object);
    use(object.is(ObjectKind::stream) ? object.streamValue() : nullptr);
    // The object goes before the parser, and the file closes last, when this function returns.
    object.release();
    parser.destroy();
}

std::string decodeStream(const std::string& entries, const std::string& data)
{
    std::string result = "<chain failed>";
    withStream(entries, data, [&](PdfStream* stream) {
        if (!stream)
            return;
        stream->rewind();
        result = readAll(stream);
    });
    return result;
}

}  // namespace vn::test
