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

void PdfParser::readArray(PdfObject& result)
{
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
        if (takeReferences(*result.arrayValue()))
            continue;
        PdfObject element;
        nextObject(element);
        result.arrayValue()->add(element);
    }
    --nesting;
    advance();
}

void PdfParser::readDictionary(PdfObject& result)
{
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
        readArray(result);
        return;
    }
    if (ahead1.matchesCmd("<<")) {
        readDictionary(result);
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

namespace {

bool isBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const uint8_t* skipBlanks(const uint8_t* at, const uint8_t* end)
{
    while (at < end && isBlank(*at))
        ++at;
    return at;
}

// The keyword R alone at at: an R and then a delimiter, within the bytes.
bool isAloneR(const uint8_t* at, const uint8_t* end)
{
    return end - at >= 2 && at[0] == 'R' && at[1] < 128 && delimiterTable[at[1]];
}

// An integer of one to nine digits at at, followed by white space within
// the bytes: its value and where it ends; false otherwise.
bool plainInteger(const uint8_t*& at, const uint8_t* end, int32_t& value)
{
    const uint8_t* digits = at;
    int32_t read = 0;
    while (at < end && *at >= '0' && *at <= '9' && at - digits < 9)
        read = read * 10 + (*at++ - '0');
    if (at == digits || at >= end || !isBlank(*at))
        return false;
    value = read;
    return true;
}

}  // namespace

bool PdfParser::takeReferences(PdfArray& array)
{
    // Arrays of thousands of references (a page tree's kids) are common;
    // each costs the lexer three tokens and the parser three steps. Bytes
    // taken here are only ever integers, white space and R's, so that the
    // tokens they stand for are known, and the parser's own steps take over
    // with the last R in view.
    if (inlineImageState != 0 || !lexer.ready || !ahead1.is(ObjectKind::integer) ||
        !ahead2.is(ObjectKind::integer))
        return false;
    ByteCursor& bytes = *lexer.ready;
    const uint8_t* const end = bytes.bufEnd;
    const uint8_t* at = skipBlanks(bytes.bufPtr, end);
    if (!isAloneR(at, end))
        return false;
    int32_t num = ahead1.integerValue();
    int32_t gen = ahead2.integerValue();
    for (;;) {
        if (!charge()) {
            PdfObject ended;
            array.add(ended.setEof());
            return true;
        }
        PdfObject reference;
        array.add(reference.setRef(num, gen));
        at += 1;  // the R
        const uint8_t* next = skipBlanks(at, end);
        if (!plainInteger(next, end, num))
            break;
        next = skipBlanks(next, end);
        if (!plainInteger(next, end, gen))
            break;
        next = skipBlanks(next, end);
        if (!isAloneR(next, end))
            break;
        at = next;
    }
    bytes.bufPtr = at;
    ahead1.release();
    ahead2.release();
    ahead2.setCmd(const_cast<char*>(sharedText("R", 1)));
    advance();
    advance();
    return true;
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
