/*
 * Turns the filter entries of a stream dictionary into a stack of decoders over the raw slice.
 * applyFilters fetches the entries and hands each filter name, with its parameters, to
 * makeDecoder, which wraps the chain so far in one more stream. Ownership moves at each step: the
 * newest decoder owns the chain below it, and a step that fails has already destroyed what it was
 * given.
 */
#include "pdf/stream/filter_chain.h"

#include <cstring>

#include "pdf/pdf_array.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/stream/base85_decoder.h"
#include "pdf/stream/decoding_stream.h"
#include "pdf/stream/flate_decoder.h"
#include "pdf/stream/hex_decoder.h"
#include "pdf/stream/jpeg_decoder.h"
#include "pdf/stream/run_length_decoder.h"

namespace vn {

namespace {

bool isFilter(const char* name, const char* full, const char* brief)
{
    return std::strcmp(name, full) == 0 || std::strcmp(name, brief) == 0;
}

// Parameters this reader does not apply are still looked up, so that an
// indirect value is resolved as any other entry would be.
void lookUpAndDrop(const PdfObject& parameters, const char* const* keys, size_t count)
{
    if (!parameters.is(ObjectKind::dictionary))
        return;
    for (size_t i = 0; i < count; ++i) {
        PdfObject value;
        parameters.dictionaryValue()->lookup(keys[i], value);
        value.release();
    }
}

int32_t integerParameter(const PdfObject& parameters, const char* key, int32_t fallback)
{
    // parameters must already be known to be a dictionary, since nothing here checks it. A missing
    // value, or one of another kind, gives the fallback.
    PdfObject value;
    parameters.dictionaryValue()->lookup(key, value);
    int32_t result = value.is(ObjectKind::integer) ? value.integerValue() : fallback;
    value.release();
    return result;
}

void lookUpEither(const PdfDictionary& dictionary, const char* key, const char* brief, PdfObject& result)
{
    dictionary.lookup(key, result);
    // The brief key counts only when the full one gives null. That null is released before result
    // is filled a second time.
    if (result.is(ObjectKind::null)) {
        result.release();
        dictionary.lookup(brief, result);
    }
}

}  // namespace

PdfStream* makeDecoder(const char* name, PdfStream* source, const PdfObject& parameters)
{
    if (isFilter(name, "ASCIIHexDecode", "AHx"))
        return createDecoder<HexDecodingStream>(source);
    if (isFilter(name, "ASCII85Decode", "A85"))
        return createDecoder<Base85DecodingStream>(source);
    if (isFilter(name, "LZWDecode", "LZW")) {
        static const char* const kKeys[] = {"Predictor", "Columns", "Colors", "BitsPerComponent", "EarlyChange"};
        lookUpAndDrop(parameters, kKeys, sizeof kKeys / sizeof kKeys[0]);
        // No decoder takes over the source here, so it is destroyed: makeDecoder consumes its
        // source whether or not it succeeds.
        source->destroy();
        return nullptr;
    }
    if (isFilter(name, "RunLengthDecode", "RL"))
        return createDecoder<RunLengthDecodingStream>(source);
    if (isFilter(name, "CCITTFaxDecode", "CCF")) {
        static const char* const kKeys[] = {"K", "EndOfLine", "EncodedByteAlign", "Columns", "Rows", "EndOfBlock",
                                            "BlackIs1"};
        lookUpAndDrop(parameters, kKeys, sizeof kKeys / sizeof kKeys[0]);
        return createDecoder<RunLengthDecodingStream>(source);
    }
    if (isFilter(name, "DCTDecode", "DCT"))
        return createDecoder<JpegDecodingStream>(source);
    if (isFilter(name, "FlateDecode", "Fl")) {
        // Predictor 1 means no prediction. Entries missing from a dictionary fall back to the same
        // values that serve when there is no dictionary.
        PredictorParameters predictor = {1, 1, 1, 8};
        if (parameters.is(ObjectKind::dictionary)) {
            predictor.predictor = integerParameter(parameters, "Predictor", 1);
            predictor.columns = integerParameter(parameters, "Columns", 1);
            predictor.colors = integerParameter(parameters, "Colors", 1);
            predictor.bitsPerComponent = integerParameter(parameters, "BitsPerComponent", 8);
        }
        return createDecoder<InflateDecodingStream>(source, predictor);
    }
    return createDecoder<EmptyDecodingStream>(source);
}

PdfStream* applyFilters(PdfStream* slice, const PdfObject& dictionary)
{
    if (!dictionary.is(ObjectKind::dictionary))
        return slice;
    PdfObject filter;
    PdfObject parameters;
    lookUpEither(*dictionary.dictionaryValue(), "Filter", "F", filter);
    lookUpEither(*dictionary.dictionaryValue(), "DecodeParms", "DP", parameters);

    // Stays the answer when the filter entry is neither a name nor an array.
    PdfStream* chain = slice;
    if (filter.is(ObjectKind::name)) {
        chain = makeDecoder(filter.nameText(), slice, parameters);
    } else if (filter.is(ObjectKind::array)) {
        const PdfArray& filters = *filter.arrayValue();
        if (filters.length > kMaxFilterChain) {
            slice->destroy();
            chain = nullptr;
        }
        // The first name decodes the raw data, so it ends up at the bottom: for ASCII85Decode then
        // FlateDecode, the inflater reads from the base-85 decoder. The loop stops once chain is
        // null, because the failed step has destroyed everything below it and nothing is left to
        // wrap.
        for (int32_t i = 0; chain && i < filters.length; ++i) {
            PdfObject element;
            PdfObject elementParameters;
            filters.get(i, element);
            if (parameters.is(ObjectKind::array))
                parameters.arrayValue()->get(i, elementParameters);
            else
                elementParameters.setNull();
            if (element.is(ObjectKind::name))
                chain = makeDecoder(element.nameText(), chain, elementParameters);
            else
                chain = createDecoder<EmptyDecodingStream>(chain);
            element.release();
            elementParameters.release();
        }
    }
    filter.release();
    parameters.release();
    return chain;
}

}  // namespace vn
