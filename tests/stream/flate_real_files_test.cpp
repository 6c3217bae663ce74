// The inflate decoder and its predictors over the flate streams of PDFs made
// elsewhere: each stream's raw data decoded here must equal what qpdf
// decodes from it. qpdf's JSON gives both sides and the decode parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_fixtures.h"
#include "support/filter_library.h"
#include "support/json_reader.h"
#include "support/temp_dir.h"

namespace vn {
namespace {

using test::JsonValue;

std::string fromBase64(const std::string& text)
{
    std::string bytes;
    uint32_t accumulator = 0;
    int bits = 0;
    for (char c : text) {
        int value = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26
                  : c >= '0' && c <= '9' ? c - '0' + 52 : c == '+' ? 62 : c == '/' ? 63 : -1;
        if (value < 0)
            continue;
        accumulator = accumulator << 6 | uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += char((accumulator >> bits) & 0xFF);
        }
    }
    return bytes;
}

// Object key ("obj:5 0 R") to stream member, for one decode level.
std::vector<std::pair<std::string, JsonValue>> streamsOf(const std::string& path, const char* decodeLevel)
{
    std::string text;
    test::runCommand("qpdf --json=2 --json-key=qpdf --json-stream-data=inline --decode-level=" +
                         std::string(decodeLevel) + " " + test::shellQuoted(path) + " 2>/dev/null",
                     &text);
    JsonValue root;
    std::vector<std::pair<std::string, JsonValue>> streams;
    if (!parseJson(text, root) || !root.get("qpdf") || root.get("qpdf")->items.size() < 2)
        return streams;
    for (const auto& member : root.get("qpdf")->items[1].members)
        if (const JsonValue* stream = member.second.get("stream"))
            streams.emplace_back(member.first, *stream);
    return streams;
}

// The Filter and DecodeParms entries of a stream that is flate alone, with
// integer parameters; empty for any other stream.
std::string flateEntries(const JsonValue& dictionary)
{
    const JsonValue* filter = dictionary.get("/Filter");
    if (!filter)
        return "";
    bool flate = filter->type == JsonValue::Type::string ? filter->text == "/FlateDecode"
                 : filter->items.size() == 1 && filter->items[0].text == "/FlateDecode";
    if (!flate)
        return "";
    std::string entries = "/Filter /FlateDecode";
    const JsonValue* parameters = dictionary.get("/DecodeParms");
    if (parameters && parameters->type == JsonValue::Type::array && parameters->items.size() == 1)
        parameters = &parameters->items[0];
    if (parameters && parameters->type == JsonValue::Type::object) {
        entries += " /DecodeParms <<";
        for (const auto& member : parameters->members)
            if (member.second.type == JsonValue::Type::number)
                entries += " " + member.first + " " + std::to_string(long(member.second.number));
        entries += " >>";
    }
    return entries;
}

TEST(FlateRealFiles, DecodeAsQpdfDoes)
{
    if (!test::havePeer("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    test::TempDir dir;
    std::vector<std::string> files = {"/usr/share/doc/camlidl/camlidl-1.04.doc.pdf",
                                      "/usr/share/doc/libtasn1-doc/libtasn1.pdf"};
    // qpdf's own rewrite: cross-reference and object streams, whose flate
    // data carries PNG predictors, and every stream recompressed at level 9.
    std::string rewritten = dir.file("rewritten.pdf");
    test::runCommand("qpdf --object-streams=generate --recompress-flate --compression-level=9 " +
                     test::shellQuoted(files[0]) + " " + rewritten + " >/dev/null 2>&1");
    files.push_back(rewritten);

    int predicted = 0;
    for (const std::string& path : files) {
        auto raw = streamsOf(path, "none");
        auto decoded = streamsOf(path, "generalized");
        ASSERT_FALSE(raw.empty()) << path;
        ASSERT_EQ(raw.size(), decoded.size()) << path;
        int checked = 0;
        for (size_t i = 0; i < raw.size(); ++i) {
            const JsonValue* dictionary = raw[i].second.get("dict");
            const JsonValue* data = raw[i].second.get("data");
            const JsonValue* expected = decoded[i].second.get("data");
            std::string entries = dictionary ? flateEntries(*dictionary) : "";
            // A stream qpdf could not decode keeps its filter; it is left out.
            if (entries.empty() || !data || !expected || decoded[i].second.get("dict")->get("/Filter"))
                continue;
            ++checked;
            predicted += entries.find("/Predictor") != std::string::npos;
            EXPECT_TRUE(test::decodeStream(entries, fromBase64(data->text)) == fromBase64(expected->text))
                << path << " " << raw[i].first << " " << entries;
        }
        EXPECT_GT(checked, 5) << path;
    }
    EXPECT_GT(predicted, 0);
}

}  // namespace
}  // namespace vn
