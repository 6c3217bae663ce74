/*
 * Turns parsed PDF objects into text that tests can compare, and writes PDF files with control
 * over their cross-reference sections. tokensOf and objectsOf run the same bytes through the lexer
 * or the parser, from a file or from memory, and pass each result to describe. PdfWriter gathers
 * objects until section writes a table for them, and can then go on with an update. OpenedDocument
 * holds a document open for the length of a scope.
 */
#include "support/pdf_fixtures.h"

#include <cstdio>
#include <sstream>

#include "pdf/pdf_array.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_lexer.h"
#include "pdf/pdf_parser.h"
#include "pdf/pdf_string.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/stream/memory_stream.h"

namespace vn::test {

// Arrays, dictionaries and a stream's dictionary are described by recursion, while a reference is
// written as its numbers and not followed, so objects that refer to each other cannot make it
// loop.
std::string describe(const PdfObject& object)
{
    std::ostringstream out;
    switch (object.kind) {
    case ObjectKind::boolean:
        return object.booleanValue() ? "true" : "false";
    case ObjectKind::integer:
        return std::to_string(object.integerValue());
    case ObjectKind::real: {
        out << object.realValue();
        std::string text = out.str();
        // A real with a whole value prints without a point, so ".0" is added to tell it from an
        // integer: 2 becomes "2.0", while 1e+06 is left as it is.
        return text.find_first_of(".e") == std::string::npos ? text + ".0" : text;
    }
    case ObjectKind::string: {
        out << '(';
        const PdfString* string = object.stringValue();
        for (int32_t i = 0; i < string->length; ++i) {
            unsigned char c = static_cast<unsigned char>(string->chars[i]);
            // A backslash is written as \x5C like the unprintable bytes, so a backslash in the
            // result can only begin an escape.
            if (c >= 32 && c < 127 && c != '\\') {
                out << char(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out << hex;
            }
        }
        out << ')';
        return out.str();
    }
    case ObjectKind::name:
        return std::string("/") + object.nameText();
    case ObjectKind::null:
        return "null";
    case ObjectKind::array: {
        out << '[';
        const PdfArray& array = *object.arrayValue();
        for (int32_t i = 0; i < array.length; ++i)
            out << (i ? " " : "") << describe(array.elements[i]);
        out << ']';
        return out.str();
    }
    case ObjectKind::dictionary: {
        out << "<<";
        const PdfDictionary& dictionary = *object.dictionaryValue();
        for (int32_t i = 0; i < dictionary.length; ++i)
            out << (i ? " /" : "/") << dictionary.entries[i].key << ' ' << describe(dictionary.entries[i].value);
        out << ">>";
        return out.str();
    }
    case ObjectKind::stream:
        return "stream" + describe(object.streamValue()->dictionary());
    case ObjectKind::ref:
        return std::to_string(object.refNumber()) + " " + std::to_string(object.refGeneration()) + " R";
    case ObjectKind::cmd:
        return std::string("cmd:") + object.cmdText();
    case ObjectKind::error:
        return "error";
    case ObjectKind::eof:
        return "eof";
    case ObjectKind::none:
        return "none";
    }
    return "?";
}

namespace {

// The bytes as the source reads them: a slice of the file, which holds the
// same bytes and outlives the stream, or memory.
PdfObject streamOver(const ByteFile& file, const std::string& bytes, ByteSource source)
{
    PdfObject stream;
    if (source == ByteSource::file) {
        stream = file.streamObject();
    } else {
        PdfObject none;
        stream.setStream(MemoryStream::create(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()),
                                              none.setNull(), false));
    }
    return stream;
}

}  // namespace

std::vector<std::string> tokensOf(const std::string& bytes, ByteSource source)
{
    // Declared before the stream and the lexer, so it is destroyed after them.
    ByteFile file(bytes);
    PdfObject stream = streamOver(file, bytes, source);
    PdfLexer lexer;
    std::vector<std::string> tokens;
    if (!lexer.init(stream))
        return tokens;
    // The bound ends the test even if the lexer never reaches the end of its input; the list then
    // holds 10000 tokens and may lack the final "eof".
    for (int guard = 0; guard < 10000; ++guard) {
        PdfObject token;
        lexer.nextToken(token);
        // The text is made before the token is released, since it is read from what the token
        // holds.
        tokens.push_back(describe(token));
        bool end = token.is(ObjectKind::eof);
        token.release();
        if (end)
            break;
    }
    lexer.destroy();
    return tokens;
}

std::vector<std::string> objectsOf(const std::string& bytes, ByteSource source)
{
    ByteFile file(bytes);
    PdfObject stream = streamOver(file, bytes, source);
    PdfParser parser;
    std::vector<std::string> objects;
    if (!parser.init(stream))
        return objects;
    for (int guard = 0; guard < 10000; ++guard) {
        PdfObject object;
        parser.nextObject(object);
        bool end = object.is(ObjectKind::eof);
        // Unlike tokensOf, the end marker is left out, so empty input gives an empty list.
        if (!end)
            objects.push_back(describe(object));
        object.release();
        if (end)
            break;
    }
    parser.destroy();
    return objects;
}

PdfWriter::PdfWriter(const std::string& prefix, const std::string& header) : bytes_(prefix + header), prefix_(prefix.size())
{
}

void PdfWriter::object(int num, const std::string& body, int gen)
{
    // The offset has to be taken before the body is added. Writing the same number twice before a
    // section keeps the later place, though both bodies stay in the file.
    pending_[num] = {offset(), gen};
    if (num > highest_)
        highest_ = num;
    bytes_ += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
}

long PdfWriter::section(const Section& options)
{
    long at = offset();
    std::string text = "xref\n";
    // The first section also lists object 0, the head of the free list, with generation 65535;
    // later sections leave it out.
    if (lastSection_ < 0)
        pending_[0] = {0, 65535};
    char line[32];
    // Each run of consecutive numbers becomes a subsection, which relies on pending_ being in
    // ascending order. Objects 0, 1, 2 and 5 give "0 3" with three entries, then "5 1" with one.
    for (auto run = pending_.begin(); run != pending_.end();) {
        auto end = run;
        int count = 0;
        while (end != pending_.end() && end->first == run->first + count) {
            ++end;
            ++count;
        }
        int first = run->first;
        // Only the number in the subsection line changes: objects 0 to 2 are announced as "1 3",
        // while the entries still begin with the one for object 0.
        if (first == 0 && options.oneBased)
            first = 1;
        text += std::to_string(first) + " " + std::to_string(count) + "\n";
        for (auto entry = run; entry != end; ++entry) {
            bool free = entry->first == 0;
            // The two-byte line end makes the entry 20 bytes, as the format requires.
            std::snprintf(line, sizeof line, "%010ld %05d %c\r\n", entry->second.first, entry->second.second,
                          free ? 'f' : 'n');
            text += line;
        }
        run = end;
    }
    // highest_ counts over all sections, so an update that rewrites only object 2 of a five-object
    // file still says /Size 6.
    std::string size = options.size.empty() ? std::to_string(highest_ + 1) : options.size;
    text += "trailer\n<< /Size " + size + " " + options.trailer;
    // A negative lastSection_ means that no section has been written, so the first one gets no
    // /Prev even when asked.
    if (options.withPrev && lastSection_ >= 0)
        text += " /Prev " + std::to_string(lastSection_);
    text += " >>\nstartxref\n" + std::to_string(options.startxref >= 0 ? options.startxref : at) + "\n%%EOF\n";
    bytes_ += text;
    // The next section then lists just the objects added from here on, as an incremental update
    // does.
    pending_.clear();
    lastSection_ = at;
    return at;
}

// The first body must be the catalog, because the trailer names object 1 as /Root.
std::string simplePdf(const std::vector<std::string>& bodies, const std::string& trailerExtra)
{
    PdfWriter writer;
    for (size_t i = 0; i < bodies.size(); ++i)
        writer.object(int(i + 1), bodies[i]);
    PdfWriter::Section section;
    section.trailer = "/Root 1 0 R " + trailerExtra;
    writer.section(section);
    return writer.bytes();
}

OpenedDocument::OpenedDocument(const std::string& path, const char* userPassword, const char* ownerPassword,
                               int openMode, int requiredRevision)
{
    // A null password stays null and is not turned into an empty string, so the two reach open as
    // different cases.
    PdfString* user = userPassword ? PdfString::create(userPassword) : nullptr;
    PdfString* owner = ownerPassword ? PdfString::create(ownerPassword) : nullptr;
    PdfString* name = PdfString::create(path.c_str());
    // Open takes the owner password before the user password, the reverse of this constructor.
    document_ = PdfDocument::open(name, owner, user, openMode, requiredRevision);
    // The name is destroyed here only when opening fails; otherwise it is left to the document.
    // The passwords are destroyed in both cases.
    if (!document_)
        PdfString::destroy(name);
    PdfString::destroy(user);
    PdfString::destroy(owner);
}

OpenedDocument::~OpenedDocument() { PdfDocument::destroy(document_); }


}  // namespace vn::test
