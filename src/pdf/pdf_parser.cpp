#include "pdf/pdf_parser.h"

#include <cstdlib>

#include "pdf/pdf_array.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/read_budget.h"
#include "pdf/shared_text.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/stream/filter_chain.h"
#include "pdf/stream/pdf_stream.h"

namespace vn {

bool PdfParser::init(PdfObject& streamObject)
{
    ahead1 = PdfObject();
    ahead2 = PdfObject();
    inlineImageState = 0;
    nesting = 0;
    budget = streamObject.is(ObjectKind::stream) ? readBudgetOf(streamObject.streamValue()) : nullptr;
    if (!lexer.init(streamObject))
        return false;
    lexer.nextToken(ahead1);
    lexer.nextToken(ahead2);
    return true;
}

void PdfParser::destroy()
{
    ahead1.release();
    ahead2.release();
    lexer.destroy();
}

void PdfParser::refill()
{
    ahead1.release();
    ahead2.release();
    lexer.nextToken(ahead1);
    lexer.nextToken(ahead2);
    inlineImageState = 0;
}

void PdfParser::advance()
{
    // Inline data is only ever passed over by nextObject; a dictionary that
    // skips tokens across it refills here, or it would never see one again.
    if (inlineImageState >= 2) {
        refill();
        return;
    }
    if (inlineImageState > 0) {
        ++inlineImageState;
    } else if (ahead2.matchesCmd("ID")) {
        lexer.readChar();
        inlineImageState = 1;
    }
    ahead1.release();
    ahead1 = ahead2;
    ahead2.kind = ObjectKind::none;
    if (inlineImageState > 0)
        ahead2.setNull();
    else
        lexer.nextToken(ahead2);
}

bool PdfParser::charge()
{
    if (!budget)
        return true;
    // An error token, or a container past the nesting limit, is one byte of
    // input that becomes one object: weighed as such, so that a file of
    // nothing else uses its budget up long before its memory would grow
    // past its size.
    bool junk = ahead1.is(ObjectKind::error) ||
                (nesting >= kMaxObjectNesting && (ahead1.matchesCmd("[") || ahead1.matchesCmd("<<")));
    if (budget->chargeObject(junk ? ReadBudget::kErrorObjectWeight : 1))
        return true;
    // Out of budget: every container being built ends here, at once.
    ahead1.release();
    ahead2.release();
    ahead1.setEof();
    ahead2.setEof();
    return false;
}

void PdfParser::nextObject(PdfObject& result)
{
    if (inlineImageState == 2)
        refill();
    if (!charge()) {
        result.setEof();
        return;
    }

    if (ahead1.matchesCmd("[")) {
        advance();
        if (nesting >= kMaxObjectNesting) {
            result.setError();
            return;
        }
        result.setNewArray();
        if (!result.is(ObjectKind::array))
            return;
        ++nesting;
        while (!ahead1.matchesCmd("]") && !ahead1.is(ObjectKind::eof)) {
            PdfObject element;
            nextObject(element);
            result.arrayValue()->add(element);
        }
        --nesting;
        advance();
        return;
    }

    if (ahead1.matchesCmd("<<")) {
        advance();
        if (nesting >= kMaxObjectNesting) {
            result.setError();
            return;
        }
        PdfObject dictionary;
        dictionary.setNewDictionary();
        if (!dictionary.is(ObjectKind::dictionary)) {
            result = dictionary;
            return;
        }
        ++nesting;
        while (!ahead1.matchesCmd(">>") && !ahead1.is(ObjectKind::eof)) {
            if (!ahead1.is(ObjectKind::name)) {
                advance();
                continue;
            }
            // The name token's own text becomes the key.
            char* key = ahead1.payload.text;
            ahead1.kind = ObjectKind::none;
            advance();
            if (ahead1.is(ObjectKind::eof) || ahead1.is(ObjectKind::error)) {
                releaseText(key);
                break;
            }
            PdfObject value;
            nextObject(value);
            if (key)
                dictionary.dictionaryValue()->add(key, value);
            else
                value.release();
        }
        --nesting;
        if (ahead2.matchesCmd("stream")) {
            buildStream(dictionary, result);
            return;
        }
        advance();
        result = dictionary;
        return;
    }

    if (ahead1.is(ObjectKind::integer)) {
        int32_t value = ahead1.integerValue();
        advance();
        if (ahead1.is(ObjectKind::integer) && ahead2.matchesCmd("R")) {
            result.setRef(value, ahead1.integerValue());
            advance();
            advance();
        } else {
            result.setInteger(value);
        }
        return;
    }

    // The token itself becomes the result: a long string is not copied.
    result = ahead1;
    ahead1.kind = ObjectKind::none;
    advance();
}

void PdfParser::buildStream(PdfObject& dictionaryObject, PdfObject& result)
{
    for (;;) {
        int32_t c = lexer.readChar();
        if (c == -1 || c == '\n')
            break;
        if (c == '\r') {
            if (lexer.peekChar() == '\n')
                lexer.readChar();
            break;
        }
    }
    PdfStream* current = lexer.currentStream();
    PdfObject length;
    dictionaryObject.dictionaryValue()->lookup("Length", length);
    // A negative length would send the lexer back over the dictionary and the
    // keyword again, and a parse could then never end.
    if (!current || !length.is(ObjectKind::integer) || length.integerValue() < 0 ||
        current->position() > uint32_t(INT32_MAX - length.integerValue())) {
        length.release();
        dictionaryObject.release();
        result.setError();
        return;
    }
    uint32_t dataStart = current->position();
    int32_t dataLength = length.integerValue();
    FileSliceStream* slice = current->bottomStream()->makeSlice(dataStart, dataLength, dictionaryObject);
    dictionaryObject.kind = ObjectKind::none;
    PdfStream* chain = slice ? applyFilters(slice, slice->dictionary()) : nullptr;

    current->seek(int32_t(dataStart + uint32_t(dataLength)));
    advance();
    advance();
    if (ahead1.matchesCmd("endstream"))
        advance();

    if (chain)
        result.setStream(chain);
    else
        result.setError();
}

bool PdfParser::objectHeader(int32_t num, int32_t gen)
{
    PdfObject number;
    PdfObject generation;
    PdfObject keyword;
    nextObject(number);
    nextObject(generation);
    nextObject(keyword);
    bool found = number.is(ObjectKind::integer) && number.integerValue() == num &&
                 generation.is(ObjectKind::integer) && generation.integerValue() == gen && keyword.matchesCmd("obj");
    number.release();
    generation.release();
    keyword.release();
    return found;
}

}  // namespace vn
