// Decoders stacked in one chain read each other as they read a file slice:
// a JPEG file deflated and written as hexadecimal text decodes as the JPEG
// alone does, and a rewind of the top restarts every link.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "stream_fixtures.h"
#include "support/hex_text.h"
#include "support/temp_dir.h"

namespace vn {
namespace {

std::string deflated(const std::string& data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()),
              9);
    out.resize(size);
    return out;
}

std::string hexOf(const std::string& data)
{
    return test::hexText(reinterpret_cast<const uint8_t*>(data.data()), data.size()) + ">";
}

TEST(DecoderChain, StackedDecodersGiveWhatTheInnermostWouldAlone)
{
    const std::string jpeg = test::readFile(std::string(VN_TEST_DATA_DIR) + "/jpeg/rgb-420-restarts.jpg");
    const std::string pixels = test::decodeStream("/Filter /DCTDecode", jpeg);
    ASSERT_EQ(pixels.size(), size_t(24 * 20 * 3));
    EXPECT_TRUE(test::decodeStream("/Filter [/FlateDecode /DCTDecode]", deflated(jpeg)) == pixels);
    EXPECT_TRUE(test::decodeStream("/Filter [/AHx /Fl /DCT]", hexOf(deflated(jpeg))) == pixels);
    // Run-length inside flate inside hex.
    std::string runs = std::string("\x02" "abc\xfb" "z\x80", 7);
    EXPECT_EQ(test::decodeStream("/Filter [/AHx /Fl /RL]", hexOf(deflated(runs))), "abczzzzzz");

    test::withStream("/Filter [/AHx /Fl /DCT]", hexOf(deflated(jpeg)), [&](PdfStream* stream) {
        ASSERT_NE(stream, nullptr);
        stream->rewind();
        std::string half = test::readAll(stream, pixels.size() / 2);
        stream->rewind();
        EXPECT_TRUE(test::readAll(stream) == pixels);
        EXPECT_TRUE(pixels.compare(0, half.size(), half) == 0);
    });
}

}  // namespace
}  // namespace vn
