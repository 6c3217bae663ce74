// Any bytes through the lexer token by token, then through the parser object
// by object, as the cross-reference reader builds them over a file slice.
#include <cstdint>
#include <cstdio>

#include "pdf/pdf_lexer.h"
#include "pdf/pdf_parser.h"
#include "pdf/stream/file_slice_stream.h"

namespace {

// Far more than any input of the driver can hold tokens for; a guard
// against a reader that stops consuming.
constexpr int32_t kMaxSteps = 1 << 22;

vn::PdfObject wholeFile(FILE* file)
{
    vn::PdfObject object;
    object.setStream(vn::FileSliceStream::create(file));
    return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::tmpfile();
    if (!file)
        return 0;
    if (size && std::fwrite(data, 1, size, file) != size) {
        std::fclose(file);
        return 0;
    }
    std::fflush(file);

    vn::PdfObject stream = wholeFile(file);
    vn::PdfLexer lexer;
    if (lexer.init(stream)) {
        for (int32_t step = 0; step < kMaxSteps; ++step) {
            vn::PdfObject token;
            lexer.nextToken(token);
            bool end = token.is(vn::ObjectKind::eof);
            token.release();
            if (end)
                break;
            if (step == kMaxSteps - 1)
                __builtin_trap();
        }
        lexer.destroy();
    }

    stream = wholeFile(file);
    vn::PdfParser parser;
    if (parser.init(stream)) {
        for (int32_t step = 0; step < kMaxSteps; ++step) {
            vn::PdfObject object;
            parser.nextObject(object);
            bool end = object.is(vn::ObjectKind::eof);
            object.release();
            if (end)
                break;
            if (step == kMaxSteps - 1)
                __builtin_trap();
        }
        parser.destroy();
    }
    std::fclose(file);
    return 0;
}
