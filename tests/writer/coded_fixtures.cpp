/*
 * Saves bitmaps through the filter library, draws the pictures to be saved, measures how far a
 * rendering strays from its source, and edits finished encrypted files so that two saves can be
 * compared byte for byte. The drawing and measuring code counts rows from the top and converts
 * through storedRowFromTop, so the row order of a bitmap never changes what is seen. The
 * photograph sums several NoiseOctave layers with gradients and a disc, mostly in integers.
 * withZeroIdentifier finds data with streamData and rebuilds keys with securityOf, which has to
 * set the same security fields as saveWith. No function keeps state between calls.
 */
#include "coded_fixtures.h"

#include "writer/raster_layout.h"
#include "writer/security.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vn::test {

// A null threadValue stands for kernelCaller(). The request lives only for this call, while the
// bitmap stays the caller's. The answer is -1 when no request could be made, otherwise whatever
// fltSave returns.
int32_t saveWith(const std::string& path, vnk::Bitmap* bitmap, int32_t bitsPerPixel, const SaveSettings& settings,
                 void* threadValue)
{
    SaveRequest* request = vnk::createSaveRequest(path.c_str(), &bitmap->header, bitsPerPixel, settings.formatCode,
                                                  threadValue ? threadValue : kernelCaller());
    if (!request)
        return -1;
    request->options->flags = settings.options;
    request->options->pageNumber = 1;
    std::strncpy(request->userPassword, settings.userPassword, sizeof request->userPassword - 1);
    std::strncpy(request->ownerPassword, settings.ownerPassword, sizeof request->ownerPassword - 1);
    request->strongKey = settings.strong ? 1 : 0;
    request->permissions = settings.permissions;
    request->qualityFactor = settings.quality;
    int32_t result = filterLibrary().fltSave(request);
    vnk::freeSaveRequest(request);
    return result;
}

PixelDistance distance(const vnk::Bitmap* picture, const vnk::Bitmap* rendered)
{
    PixelDistance d;
    // A missing picture or a different size leaves the zeros in place with sameSize false, so a
    // caller must test sameSize before it trusts a differing count of 0.
    if (!picture || !rendered || picture->header.width != rendered->header.width ||
        picture->header.height != rendered->header.height)
        return d;
    d.sameSize = true;
    double total = 0;
    for (int32_t y = 0; y < picture->header.height; ++y)
        for (int32_t x = 0; x < picture->header.width; ++x) {
            vnk::BitmapColour a = vnk::pixelColour(picture, x, vnk::storedRowFromTop(&picture->header, y));
            vnk::BitmapColour b = vnk::pixelColour(rendered, x, vnk::storedRowFromTop(&rendered->header, y));
            int32_t diffs[3] = {std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)};
            // Adds one for each pixel, however many components differ: differences of 0, 3 and 1
            // raise this count by 1 but the total by 4.
            d.differing += diffs[0] || diffs[1] || diffs[2];
            for (int32_t diff : diffs) {
                d.largest = diff > d.largest ? diff : d.largest;
                total += diff;
            }
        }
    // Starting with 3.0 keeps the whole product in floating point, so a large picture can't
    // overflow it. A total of 12 over 2 x 1 pixels gives a mean of 2.
    d.mean = total / (3.0 * picture->header.width * picture->header.height);
    return d;
}

vnk::Bitmap* makeSmoothPicture(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowOrder)
{
    vnk::Bitmap* bitmap = vnk::createBitmap(width, height, bitsPerPixel, rowOrder, 0, 0);
    if (!bitmap)
        return nullptr;
    for (int32_t y = 0; y < height; ++y) {
        int32_t stored = vnk::storedRowFromTop(&bitmap->header, y);
        for (int32_t x = 0; x < width; ++x) {
            double dx = x - width * 0.6, dy = y - height * 0.4;
            // The disc is 1 at its centre, 60% across and 40% down, and fades with distance. At
            // 100 x 100 pixels the divisor is 500, so 50 pixels away it is exp(-5), under 0.01.
            double disc = std::exp(-(dx * dx + dy * dy) / (width * height * 0.05));
            // The factors keep red within 40 to 219, green within 30 to 239 and blue within 50 to
            // 200, so no clamping is needed before the components are packed.
            uint32_t red = uint32_t(40 + 180.0 * x / width);
            uint32_t green = uint32_t(30 + 160.0 * y / height + 50 * disc);
            uint32_t blue = uint32_t(200 - 150.0 * disc);
            // Any depth but 24 gets a grey level. The weights add up to 1000 and the 500 rounds to
            // nearest: 40, 30, 200 gives 52870 / 1000, which is 52.
            uint32_t value = bitsPerPixel == 24 ? red << 16 | green << 8 | blue
                                                : (299 * red + 587 * green + 114 * blue + 500) / 1000;
            vnk::setPixelValue(bitmap, x, stored, value);
        }
    }
    return bitmap;
}

namespace {

// A pseudo-random number for a lattice point, the same on every machine.
uint32_t latticeHash(int32_t x, int32_t y, uint32_t seed)
{
    // The casts matter: unsigned products wrap by definition, while signed overflow would be
    // undefined.
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    return h ^ h >> 15;
}

// Value noise in integers over the pixels [left, right) x [top, bottom):
// levels of -1024 to 1024 at lattice points spacing pixels apart, blended
// linearly between them.
class NoiseOctave {
public:
    NoiseOctave(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t spacing, uint32_t seed)
        : spacing_(spacing), firstColumn_(left / spacing), firstRow_(top / spacing),
          columns_((right - 1) / spacing - firstColumn_ + 2)
    {
        // One lattice row more than the cells touched, as for columns_, because at() also reads
        // the neighbour below and to the right. With pixels 0 to 9 and spacing 3 the last cell is
        // 3, so points 0 to 4 are needed: 5 in all.
        int32_t rows = (bottom - 1) / spacing - firstRow_ + 2;
        levels_.resize(size_t(columns_) * size_t(rows));
        for (int32_t j = 0; j < rows; ++j)
            for (int32_t i = 0; i < columns_; ++i)
                levels_[size_t(j) * size_t(columns_) + size_t(i)] =
                    int32_t(latticeHash(firstColumn_ + i, firstRow_ + j, seed) % 2049) - 1024;
    }
    // The point must lie in the rectangle given to the constructor, in the same page coordinates;
    // nothing checks it. The four surrounding levels are weighted first across, then down, and the
    // division comes last so that only one rounding occurs.
    int32_t at(int32_t x, int32_t y) const
    {
        int32_t i = x / spacing_ - firstColumn_, j = y / spacing_ - firstRow_;
        int32_t fx = x % spacing_, fy = y % spacing_;
        const int32_t* top = &levels_[size_t(j) * size_t(columns_) + size_t(i)];
        const int32_t* bottom = top + columns_;
        int32_t upper = top[0] * (spacing_ - fx) + top[1] * fx;
        int32_t lower = bottom[0] * (spacing_ - fx) + bottom[1] * fx;
        // At most 1024 x spacing^2: 32 bits hold it for spacings up to 1,400.
        return (upper * (spacing_ - fy) + lower * fy) / (spacing_ * spacing_);
    }

private:
    int32_t spacing_;
    // An index in the lattice, not a pixel. It has to stay declared before columns_, whose
    // initialiser reads it.
    int32_t firstColumn_;
    int32_t firstRow_;
    int32_t columns_;
    // Row by row, columns_ levels to a row, starting at the lattice point (firstColumn_,
    // firstRow_).
    std::vector<int32_t> levels_;
};

// 1024 at the centre, falling off as a bell curve of the given spread; the
// levels of [from, to).
std::vector<int32_t> bell(int32_t from, int32_t to, double centre, double spread)
{
    std::vector<int32_t> levels(static_cast<size_t>(to - from));
    for (int32_t i = from; i < to; ++i)
        levels[size_t(i - from)] = int32_t(1024 * std::exp(-(i - centre) * (i - centre) / (spread * spread)));
    return levels;
}

// Clamping comes before the conversion, since a negative level would turn into a huge unsigned one
// and spill into the other components when packed. -5 becomes 0 and 300 becomes 255.
uint32_t clampedLevel(int32_t value) { return uint32_t(value < 0 ? 0 : value > 255 ? 255 : value); }

}  // namespace

vnk::Bitmap* makePhotoPicture(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowOrder)
{
    vnk::Bitmap* bitmap = vnk::createBitmap(width, height, bitsPerPixel, rowOrder, 0, 0);
    if (!bitmap)
        return nullptr;
    // The photograph is a page of 2550 x 3300 pixels; a smaller picture is
    // cut from its middle, a larger one goes on past its edges.
    const int32_t pageWidth = 2550, pageHeight = 3300;
    // A width of 1000 starts at page column 775. A width of 3000 starts at 0 and runs to 2999, so
    // the lattice coordinates are never negative.
    const int32_t left = std::max(0, (pageWidth - width) / 2), top = std::max(0, (pageHeight - height) / 2);
    const int32_t right = left + width, bottom = top + height;
    const NoiseOctave large(left, top, right, bottom, 470, 1);
    const NoiseOctave middle(left, top, right, bottom, 94, 2);
    const NoiseOctave fine(left, top, right, bottom, 3, 3);
    const NoiseOctave tint(left, top, right, bottom, 5, 7);
    const NoiseOctave greenShade(left, top, right, bottom, 165, 5);
    const NoiseOctave blueShade(left, top, right, bottom, 250, 6);
    const std::vector<int32_t> discX = bell(left, right, pageWidth * 0.35, pageWidth * 0.25);
    const std::vector<int32_t> discY = bell(top, bottom, pageHeight * 0.55, pageHeight * 0.25);
    for (int32_t y = top; y < bottom; ++y) {
        int32_t stored = vnk::storedRowFromTop(&bitmap->header, y - top);
        for (int32_t x = left; x < right; ++x) {
            // Each factor is at most 1024, so the product fits in 32 bits and the shift brings it
            // back to a scale of 0 to 1024.
            int32_t disc = discX[size_t(x - left)] * discY[size_t(y - top)] >> 10;
            // The weights add up to 49, so texture stays within -49 to 49. It goes into all three
            // components and so mainly changes brightness.
            int32_t texture = (30 * large.at(x, y) + 14 * middle.at(x, y) + 5 * fine.at(x, y)) / 1024;
            // From -8 to 8, added to red and taken from blue, which varies the colour from pixel
            // to pixel.
            int32_t shift = 8 * tint.at(x, y) / 1024;
            // The gradient runs on past the page edge: at x = 4000 it alone gives 60 + 219 = 279,
            // which clampedLevel cuts to 255.
            int32_t red = 60 + 140 * x / pageWidth + 40 * disc / 1024 + texture + shift;
            int32_t green = 50 + 120 * y / pageHeight + 70 * disc / 1024 + texture + 10 * greenShade.at(x, y) / 1024;
            int32_t blue = 180 - 120 * disc / 1024 + 3 * texture / 5 + 12 * blueShade.at(x, y) / 1024 - shift;
            uint32_t r = clampedLevel(red), g = clampedLevel(green), b = clampedLevel(blue);
            uint32_t value = bitsPerPixel == 24 ? r << 16 | g << 8 | b : (299 * r + 587 * g + 114 * b + 500) / 1000;
            vnk::setPixelValue(bitmap, x - left, stored, value);
        }
    }
    return bitmap;
}

// Follows the stream's indirect length instead of searching for the end text, which binary data
// might contain. An object, length entry or stream start that can't be found gives an empty
// string.
std::string streamData(const std::string& bytes, int objectNumber)
{
    // The leading line break keeps a search for object 4 from stopping at object 14.
    std::string head = "\n" + std::to_string(objectNumber) + " 0 obj\n";
    size_t at = bytes.find(head);
    if (at == std::string::npos)
        return "";
    size_t lengthRef = bytes.find("/Length ", at);
    size_t start = bytes.find("stream\n", at);
    if (lengthRef == std::string::npos || start == std::string::npos)
        return "";
    // The entry is a reference such as "/Length 12 0 R"; atoi stops at the space and yields the
    // object number, 12.
    int lengthObject = std::atoi(bytes.c_str() + lengthRef + 8);
    std::string lengthHead = "\n" + std::to_string(lengthObject) + " 0 obj\n";
    size_t lengthAt = bytes.find(lengthHead);
    if (lengthAt == std::string::npos)
        return "";
    long length = std::atol(bytes.c_str() + lengthAt + lengthHead.size());
    return bytes.substr(start + 7, size_t(length));
}

namespace {

// Rebuilds the security state of a save from its settings and a given identifier. A field that
// saveWith sets and that affects the key has to be set here too, or the keys no longer match the
// file.
SecurityState securityOf(const SaveSettings& settings, const uint8_t* identifier)
{
    SaveRequest request{};
    // strncpy adds no terminator to a password it cuts short; the zeroed request supplies it in
    // the last byte.
    std::strncpy(request.userPassword, settings.userPassword, sizeof request.userPassword - 1);
    std::strncpy(request.ownerPassword, settings.ownerPassword, sizeof request.ownerPassword - 1);
    request.strongKey = settings.strong ? 1 : 0;
    request.permissions = settings.permissions;
    SecurityState state;
    setUpSecurity(state, request, identifier);
    return state;
}

std::string escapedUser(const SecurityState& state)
{
    char escaped[64];
    // The length comes from the escaping call, not from a terminator, so zero bytes in the value
    // are kept.
    return std::string(escaped, escapeSecurityValue(state.userValue, escaped));
}

}  // namespace

// The order of edits matters. Streams and /ID keep their lengths, so positions found in bytes also
// hold in out; /U may change length, so the offset and the file length are corrected after it.
std::string withZeroIdentifier(const std::string& bytes, const SaveSettings& settings)
{
    size_t id = bytes.rfind("/ID[<");
    if (id == std::string::npos)
        return bytes;
    id += 5;
    uint8_t identifier[kFileIdentifierLength];
    // Two hexadecimal digits make a byte: byte 3 is read from id + 6.
    for (uint32_t i = 0; i < kFileIdentifierLength; ++i)
        identifier[i] = uint8_t(std::stoi(bytes.substr(id + 2 * i, 2), nullptr, 16));
    const uint8_t zeros[kFileIdentifierLength] = {};
    SecurityState own = securityOf(settings, identifier);
    SecurityState zero = securityOf(settings, zeros);

    std::string out = bytes;
    // The three streams of the one page group, each under its object's key.
    int32_t first = int32_t(blockValue(bytes, kLastGroupFirstAt));
    for (int32_t object : {first + kGroupContents, first + kGroupImage, first + kGroupPalette}) {
        std::string data = streamData(bytes, object);
        size_t at = bytes.find("stream\n", bytes.find("\n" + std::to_string(object) + " 0 obj\n")) + 7;
        // The cipher combines data with a key stream by exclusive or, so encrypting again under
        // the file's own key restores the plain bytes, and the next call encrypts those under the
        // zero identifier's key. With key stream bytes 0F and 30, a stored 4E becomes 41, then 71.
        encryptStream(own, object, 0, reinterpret_cast<uint8_t*>(&data[0]), data.size());
        encryptStream(zero, object, 0, reinterpret_cast<uint8_t*>(&data[0]), data.size());
        out.replace(at, data.size(), data);
    }
    // "/ID[<" digits "><" digits ">]"
    out.replace(id, 2 * kFileIdentifierLength, std::string(2 * kFileIdentifierLength, '0'));
    out.replace(id + 2 * kFileIdentifierLength + 2, 2 * kFileIdentifierLength, std::string(2 * kFileIdentifierLength, '0'));

    // Object 4 is the last object; only the section's offset follows /U.
    std::string oldUser = escapedUser(own);
    std::string newUser = escapedUser(zero);
    size_t user = out.find(")\n/U (") + 6;
    // A mismatch means the settings are not those of the save. The message returned in place of a
    // file makes a comparison with a proper file fail.
    if (out.compare(user, oldUser.size(), oldUser) != 0)
        return "/U is not the identifier's";
    out.replace(user, oldUser.size(), newUser);
    size_t startxref = out.rfind("startxref\n") + 10;
    size_t digits = out.find('\n', startxref) - startxref;
    // If the escaped /U grows from 34 to 36 characters, an offset of 5000 becomes 5002.
    long offset = std::atol(out.c_str() + startxref) + long(newUser.size()) - long(oldUser.size());
    out.replace(startxref, digits, std::to_string(offset));
    // Taken only now, because the new offset can itself have another digit, as when 9999 becomes
    // 10001.
    uint32_t length = uint32_t(out.size());
    // Lowest byte first: a length of 70000 is stored as 70 11 01 00 in hexadecimal.
    for (int b = 0; b < 4; ++b)
        out[kFileLengthAt + size_t(b)] = char(length >> (8 * b));
    return out;
}

}  // namespace vn::test
