// The layout of a new one-page raster PDF, byte for byte where readers rely
// on it, checked by qpdf and by rendering it back.
#include "support/peer_pictures.h"
#include "writer_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace vn::test {
namespace {

// "N 0 obj" must stand at every offset the cross-reference section gives.
std::map<int, int> readXref(const std::string& bytes, int* xrefOffset)
{
    std::map<int, int> offsets;
    // The search runs from the end because the section in force is the one the last startxref
    // names. Without that keyword the map comes back empty and *xrefOffset keeps the caller's
    // value, so the caller has to check the map's size before using either.
    size_t at = bytes.rfind("startxref\n");
    if (at == std::string::npos)
        return offsets;
    *xrefOffset = std::atoi(bytes.c_str() + at + 10);
    int count = 0;
    if (std::sscanf(bytes.c_str() + *xrefOffset, "xref\n0 %d\n", &count) != 1)
        return offsets;
    // Finds the free entry of object 0, which opens the table. Entries are exactly 20 bytes, so
    // object i's stands 20 * i bytes further on: ten digits of offset, then ten characters of
    // generation, type and line end.
    size_t entries = bytes.find("0000000000 65535 f \n", size_t(*xrefOffset));
    for (int i = 1; i < count; ++i) {
        std::string entry = bytes.substr(entries + 20 * size_t(i), 20);
        EXPECT_EQ(entry.substr(10), " 00000 n \n") << "entry " << i;
        offsets[i] = std::atoi(entry.substr(0, 10).c_str());
    }
    return offsets;
}

int lengthObject(const std::string& bytes, int offset, int number)
{
    // Both start at -1, so text that does not parse as a length object fails the comparisons
    // instead of passing with a leftover number.
    int seen = -1, value = -1;
    std::sscanf(bytes.c_str() + offset, "%d 0 obj\n%d\nendobj\n", &seen, &value);
    EXPECT_EQ(seen, number);
    return value;
}

class NewFile : public ::testing::TestWithParam<int> {};

TEST_P(NewFile, LayoutIsExact)
{
    const int bpp = GetParam();
    const int width = 13, height = 7;
    TempDir tmp;
    std::string path = tmp.file("page.pdf");
    BitmapHolder picture(makePicture(width, height, bpp, vnk::kRowOrderTopDown));
    ASSERT_EQ(savePicture(path, picture.get(), bpp), 1);
    std::string bytes = readFile(path);

    EXPECT_EQ(bytes.substr(0, 23), "%PDF-1.2\n%vnpdfraster1\n");
    // The two header lines take 23 bytes. Four values follow at 23, 27, 31 and 35, and a line end
    // at 39, which puts object 1 at byte 40.
    EXPECT_EQ(blockValue(bytes, 27), 4u) << "lastGroupFirst";
    EXPECT_EQ(blockValue(bytes, 31), 11u) << "xrefSize";
    EXPECT_EQ(blockValue(bytes, 35), bytes.size()) << "fileLength";
    EXPECT_EQ(bytes[39], '\n');
    EXPECT_EQ(bytes.substr(40, 8), "1 0 obj\n");
    uint32_t pagesOffset = blockValue(bytes, 23);
    EXPECT_EQ(bytes.substr(pagesOffset, 58),
              "3 0 obj\n<<\n/Type /Pages\n/Count 1\n/Kids [4 0 R ]\n>>\nendobj\n");

    int xrefOffset = 0;
    std::map<int, int> offsets = readXref(bytes, &xrefOffset);
    // Objects 1 to 10 are in use; the trailer's /Size of 11 also counts the free entry 0. The
    // lookups by number below rely on this assertion, since operator[] would quietly add a missing
    // object at offset 0.
    ASSERT_EQ(offsets.size(), 10u);
    for (auto [number, offset] : offsets)
        EXPECT_EQ(bytes.substr(size_t(offset), std::to_string(number).size() + 6), std::to_string(number) + " 0 obj")
            << "object " << number;
    EXPECT_EQ(offsets[1], 40);
    EXPECT_EQ(offsets[3], int(pagesOffset));
    // Objects are written 1, 2, then the page group N, N+1, N+2, N+5, N+6,
    // N+3, N+4, then 3.
    const int order[] = {1, 2, 4, 5, 6, 9, 10, 7, 8, 3};
    // Strictly rising offsets prove the order of writing. The palette (9) and its length (10) come
    // before the image (7), so numeric order would be wrong here.
    for (size_t i = 1; i < 10; ++i)
        EXPECT_LT(offsets[order[i - 1]], offsets[order[i]]) << order[i];

    std::string trailer = "trailer\n<<\n/Size 11\n/Root 2 0 R\n/Info 1 0 R\n>>\nstartxref\n" +
                          std::to_string(xrefOffset) + "\n%%EOF\n";
    EXPECT_EQ(bytes.substr(bytes.size() - trailer.size()), trailer);
    // "xref\n0 11\n" is 10 bytes and the eleven entries are 20 each, so the trailer must begin
    // right where the table ends.
    EXPECT_EQ(size_t(xrefOffset) + 10 + 20 * 11, bytes.size() - trailer.size());

    // The three length objects hold the bytes between "stream\n" and the end text.
    std::string contents = "q\n13 0 0 7 0 0 cm\n/Im1 Do\nQ";
    EXPECT_NE(bytes.find("stream\n" + contents + "\nendstream\nendobj\n"), std::string::npos);
    EXPECT_EQ(lengthObject(bytes, offsets[6], 6), int(contents.size()));
    // A palette has three bytes for each of 2^bpp colours: 6 bytes at 1 bit, 768 at 8. The object
    // exists at every depth, and at 24 bits its stream is a single byte.
    EXPECT_EQ(lengthObject(bytes, offsets[10], 10), bpp > 8 ? 1 : 3 << bpp);
    // Rows are rounded up to whole bytes only, without the four-byte padding of bitmap rows: 13
    // pixels at 4 bits are 52 bits, so 7 bytes a row and 49 in all.
    EXPECT_EQ(lengthObject(bytes, offsets[8], 8), height * ((width * bpp + 7) / 8));

    // Null at 2, 4 and 8 bits selects the indexed colour space below, whose highest index is 2^bpp
    // - 1, such as 15 at 4 bits.
    const char* colourSpace = bpp == 24  ? "/ColorSpace /DeviceRGB\n"
                              : bpp == 1 ? "/ColorSpace [/DeviceGray]\n"
                                         : nullptr;
    std::string indexed = "/ColorSpace [ /Indexed /DeviceRGB " + std::to_string((1 << bpp) - 1) + " 9 0 R ]\n";
    std::string image = "7 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Name /Im1\n/Width 13\n/Height 7\n"
                        "/BitsPerComponent " + std::to_string(bpp > 8 ? 8 : bpp) + "\n/Length 8 0 R\n" +
                        (colourSpace ? colourSpace : indexed) + "   >>\nstream\n";
    EXPECT_EQ(bytes.substr(size_t(offsets[7]), image.size()), image);
    EXPECT_NE(bytes.find(std::string("/ProcSet [ /PDF /Image") + (bpp > 8 ? "C" : "I") + " ]"), std::string::npos);
}

TEST_P(NewFile, PassesQpdfCheck)
{
    const int bpp = GetParam();
    TempDir tmp;
    std::string path = tmp.file("page.pdf");
    // 31 pixels end in the middle of a byte at 1, 2 and 4 bits, so the padding of the last byte is
    // exercised too.
    BitmapHolder picture(makePicture(31, 17, bpp, vnk::kRowOrderBottomUp));
    ASSERT_EQ(savePicture(path, picture.get(), bpp), 1);
    std::string output;
    EXPECT_EQ(runCommand(std::string("qpdf --check ") + shellQuoted(path), &output), 0) << output;
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
}

TEST_P(NewFile, RendersBackToTheSourcePixels)
{
    const int bpp = GetParam();
    const int width = 37, height = 23;
    TempDir tmp;
    std::string path = tmp.file("page.pdf");
    BitmapHolder picture(makePicture(width, height, bpp, vnk::kRowOrderBottomUp));
    ASSERT_EQ(savePicture(path, picture.get(), bpp), 1);

    for (auto render : {renderWithMutool, renderWithGhostscript}) {
        // The page has one unit of 1/72 inch per pixel, so at 72 dots per inch each source pixel
        // becomes one rendered pixel and no scaling blurs the comparison.
        BitmapHolder rendered(render(path, 72, tmp.path()));
        ASSERT_NE(rendered.get(), nullptr);
        // The size must match before the loop, which reads both pictures with the source's
        // coordinates.
        ASSERT_EQ(rendered->header.width, width);
        ASSERT_EQ(rendered->header.height, height);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Each picture maps y through its own header, as the two may store their rows in
                // opposite orders.
                vnk::BitmapColour a = vnk::pixelColour(picture.get(), x, vnk::storedRowFromTop(&picture->header, y));
                vnk::BitmapColour b = vnk::pixelColour(rendered.get(), x, vnk::storedRowFromTop(&rendered->header, y));
                wrong += a.red != b.red || a.green != b.green || a.blue != b.blue;
            }
        EXPECT_EQ(wrong, 0) << bpp << " bits per pixel";
    }
}

// The generated names, such as 24bpp, keep to letters and digits, as googletest requires.
INSTANTIATE_TEST_SUITE_P(EveryDepth, NewFile, ::testing::Values(1, 2, 4, 8, 24),
                         [](const auto& info) { return std::to_string(info.param) + "bpp"; });

TEST(NewFile, BottomUpAndTopDownGiveTheSameFile)
{
    TempDir tmp;
    // One depth for each colour space: grey, indexed and RGB.
    for (int bpp : {1, 4, 24}) {
        BitmapHolder topDown(makePicture(19, 11, bpp, vnk::kRowOrderTopDown));
        BitmapHolder bottomUp(makePicture(19, 11, bpp, vnk::kRowOrderBottomUp));
        ASSERT_EQ(savePicture(tmp.file("a.pdf"), topDown.get(), bpp), 1);
        ASSERT_EQ(savePicture(tmp.file("b.pdf"), bottomUp.get(), bpp), 1);
        EXPECT_EQ(readFile(tmp.file("a.pdf")), readFile(tmp.file("b.pdf"))) << bpp;
    }
}

TEST(NewFile, SmallMonochromePageMatchesItsFixture)
{
    // 8 x 2 pixels, 1 bit: a fixture written out by hand from the layout.
    TempDir tmp;
    BitmapHolder picture(vnk::createBitmap(8, 2, 1, vnk::kRowOrderTopDown, 0, 0));
    for (int x = 0; x < 8; ++x) {
        // The top row reads 01010101 and the second 11110000, one full byte each. Swapped rows,
        // mirrored bits or inverted values would all change the data.
        vnk::setPixelValue(picture.get(), x, 0, x & 1);
        vnk::setPixelValue(picture.get(), x, 1, x < 4);
    }
    ASSERT_EQ(savePicture(tmp.file("mono.pdf"), picture.get(), 1), 1);
    EXPECT_EQ(readFile(tmp.file("mono.pdf")), readFile(VN_TEST_DATA_DIR "/writer/mono-8x2.pdf"));
}

}  // namespace
}  // namespace vn::test
