/*
 * Checks which decoders a stream dictionary's filter entries build, and with which parameters. The
 * tests hand a dictionary text to chainOf, which wraps it in a small stream object, parses it and
 * walks from the top decoder down to the file slice, recording what it meets. Nearly all checks
 * compare that record and decode nothing. A refused chain shows as an empty list of kinds, because
 * the parsed object is then no stream.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/pdf_parser.h"
#include "pdf/stream/decoding_stream.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/stream/filter_chain.h"
#include "pdf/stream/flate_decoder.h"
#include "support/pdf_fixtures.h"

namespace vn {
namespace {

// Parses one stream object from a dictionary text and answers the kinds of
// its chain from the top down (empty when the object is no stream).
struct Chain {
    std::vector<StreamKind> kinds;
    std::string dictionary;
    // Stays all zero without an inflate link. With several, the one nearest the file wins, since
    // the walk down overwrites it each time.
    PredictorParameters predictor = {0, 0, 0, 0};
};

Chain chainOf(const std::string& dictionary)
{
    Chain chain;
    test::ByteFile file(dictionary + " stream\nab\nendstream\n");
    PdfObject streamObject = file.streamObject();
    PdfParser parser;
    if (!parser.init(streamObject))
        return chain;
    PdfObject object;
    parser.nextObject(object);
    if (object.is(ObjectKind::stream)) {
        PdfStream* stream = object.streamValue();
        chain.dictionary = test::describe(stream->dictionary());
        // The walk relies on every link other than a file slice being a DecodingStream with a
        // source; the casts are chosen by kind() alone.
        for (PdfStream* link = stream;;) {
            chain.kinds.push_back(link->kind());
            if (link->kind() == StreamKind::inflate)
                chain.predictor = static_cast<InflateDecodingStream*>(link)->parameters;
            if (link->kind() == StreamKind::fileSlice)
                break;
            link = static_cast<DecodingStream*>(link)->source;
        }
        // Without decoders the first byte must be the 'a' right after the "stream" line, which
        // shows that the slice starts at the data. A decoder would turn "ab" into something else.
        if (chain.kinds.size() == 1) {
            stream->rewind();
            EXPECT_EQ(stream->readByte(), 'a');
        }
    }
    // The chain holds only copies by now, so it outlives the object and the parser.
    object.release();
    parser.destroy();
    return chain;
}

using K = StreamKind;

TEST(FilterChain, EveryFilterNameBuildsItsDecoder)
{
    struct Case {
        const char* filter;
        std::vector<StreamKind> kinds;
    };
    // The first filter named sits next to the file and the last one on top, so [/AHx /Fl] lists
    // inflate before hex. Names match by case, and an unknown one gives an empty link. A string in
    // place of the name adds no link at all, whereas a number inside an array still takes up a
    // place as an empty one.
    const Case cases[] = {
        {"/ASCIIHexDecode", {K::hex, K::fileSlice}},
        {"/AHx", {K::hex, K::fileSlice}},
        {"/ASCII85Decode", {K::base85, K::fileSlice}},
        {"/A85", {K::base85, K::fileSlice}},
        {"/RunLengthDecode", {K::runLength, K::fileSlice}},
        {"/RL", {K::runLength, K::fileSlice}},
        {"/CCITTFaxDecode", {K::runLength, K::fileSlice}},
        {"/CCF", {K::runLength, K::fileSlice}},
        {"/DCTDecode", {K::jpeg, K::fileSlice}},
        {"/DCT", {K::jpeg, K::fileSlice}},
        {"/FlateDecode", {K::inflate, K::fileSlice}},
        {"/Fl", {K::inflate, K::fileSlice}},
        {"/JBIG2Decode", {K::empty, K::fileSlice}},
        {"/flatedecode", {K::empty, K::fileSlice}},
        {"(FlateDecode)", {K::fileSlice}},
        {"[/AHx /Fl]", {K::inflate, K::hex, K::fileSlice}},
        {"[/AHx 5 /RL]", {K::runLength, K::empty, K::hex, K::fileSlice}},
        {"[]", {K::fileSlice}},
    };
    for (const Case& c : cases) {
        Chain chain = chainOf(std::string("<< /Length 2 /Filter ") + c.filter + " >>");
        EXPECT_EQ(chain.kinds, c.kinds) << c.filter;
    }
    EXPECT_EQ(chainOf("<< /Length 2 >>").kinds, (std::vector<StreamKind>{K::fileSlice}));
}

TEST(FilterChain, AbbreviatedKeysBuildTheSameChain)
{
    Chain full = chainOf("<< /Length 2 /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 5 >> >>");
    Chain brief = chainOf("<< /Length 2 /F /FlateDecode /DP << /Predictor 12 /Columns 5 >> >>");
    EXPECT_EQ(full.kinds, brief.kinds);
    EXPECT_EQ(full.predictor.predictor, 12);
    EXPECT_EQ(brief.predictor.predictor, 12);
    EXPECT_EQ(brief.predictor.columns, 5);
    // Colors and BitsPerComponent are not in the dictionary, so these are the defaults, 1 and 8.
    EXPECT_EQ(brief.predictor.colors, 1);
    EXPECT_EQ(brief.predictor.bitsPerComponent, 8);
}

TEST(FilterChain, ParametersApplyPerElementOnlyWhenTheyAreAnArray)
{
    // A lone dictionary beside a filter array is ignored, so the predictor stays at its default of
    // 1 and not 12.
    Chain single = chainOf("<< /Length 2 /Filter [/Fl /Fl] /DecodeParms << /Predictor 12 >> >>");
    EXPECT_EQ(single.predictor.predictor, 1);
    // Parameters pair with filters by index: the null goes with /AHx and the dictionary with /Fl.
    Chain perElement = chainOf("<< /Length 2 /Filter [/AHx /Fl] /DecodeParms [null << /Predictor 15 /Colors 3 >>] >>");
    EXPECT_EQ(perElement.predictor.predictor, 15);
    EXPECT_EQ(perElement.predictor.colors, 3);
    // A real number for Predictor and a name for Columns are not converted; both fall back to 1.
    Chain wrongKinds = chainOf("<< /Length 2 /Filter /Fl /DecodeParms << /Predictor 2.0 /Columns /X >> >>");
    EXPECT_EQ(wrongKinds.predictor.predictor, 1);
    EXPECT_EQ(wrongKinds.predictor.columns, 1);
}

TEST(FilterChain, DecodersForwardTheBottomStreamsDictionary)
{
    // The top link is the empty one made for the 7, so the dictionary has to pass through two
    // decoders to get here.
    Chain chain = chainOf("<< /Length 2 /Filter [/AHx 7] /Type /XObject >>");
    EXPECT_EQ(chain.kinds, (std::vector<StreamKind>{K::empty, K::hex, K::fileSlice}));
    EXPECT_EQ(chain.dictionary, "<</Length 2 /Filter [/AHx 7] /Type /XObject>>");
}

TEST(FilterChain, LzwAnywhereFailsTheChain)
{
    // LZW is tried alone, abbreviated, first and last. Unlike an unknown name, which leaves an
    // empty link, it makes the whole object fail.
    for (const char* filter : {"/LZWDecode", "/LZW", "[/LZW /AHx]", "[/AHx /RL /LZWDecode]"}) {
        Chain chain = chainOf(std::string("<< /Length 2 /Filter ") + filter +
                              " /DecodeParms << /EarlyChange 0 >> >>");
        EXPECT_TRUE(chain.kinds.empty()) << filter;
    }
}

TEST(FilterChain, OverlongChainsAreRefused)
{
    std::string filters;
    for (int i = 0; i < kMaxFilterChain; ++i)
        filters += "/AHx ";
    // The limit counts filters and not links: kMaxFilterChain decoders plus the file slice still
    // pass, and one more filter is refused.
    EXPECT_EQ(chainOf("<< /Length 2 /Filter [" + filters + "] >>").kinds.size(), size_t(kMaxFilterChain) + 1);
    EXPECT_TRUE(chainOf("<< /Length 2 /Filter [" + filters + "/AHx] >>").kinds.empty());
}

}  // namespace
}  // namespace vn
