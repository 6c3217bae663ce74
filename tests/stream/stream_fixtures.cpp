#include "stream_fixtures.h"

#include "pdf/pdf_parser.h"
#include "support/byte_file.h"

namespace vn::test {

std::string readAll(PdfStream* stream, size_t limit)
{
    std::string bytes;
    for (int32_t c; bytes.size() < limit && (c = stream->readByte()) >= 0;)
        bytes += char(c);
    return bytes;
}

void withStream(const std::string& entries, const std::string& data, const std::function<void(PdfStream*)>& use)
{
    ByteFile file("<< /Length " + std::to_string(data.size()) + " " + entries + " >> stream\n" + data +
                  "\nendstream\n");
    PdfObject whole = file.streamObject();
    PdfParser parser;
    if (!parser.init(whole)) {
        use(nullptr);
        return;
    }
    PdfObject object;
    parser.nextObject(object);
    use(object.is(ObjectKind::stream) ? object.streamValue() : nullptr);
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
