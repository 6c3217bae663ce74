#include "coded_fixtures.h"

#include "writer/raster_layout.h"
#include "writer/security.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vn::test {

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

namespace {

vnk::Bitmap* readRendered(const std::string& png)
{
    vnk::Bitmap* bitmap = nullptr;
    if (vnk::readPngFile(png.c_str(), vnk::kRowOrderTopDown, &bitmap) != 1)
        return nullptr;
    return bitmap;
}

}  // namespace

vnk::Bitmap* renderMutool(const std::string& pdf, const std::string& password, const std::string& png)
{
    std::string command = "mutool draw -q -A 0 -c rgb -r 72" +
                          (password.empty() ? std::string() : " -p " + shellQuoted(password)) + " -o " +
                          shellQuoted(png) + " " + shellQuoted(pdf) + " 1";
    if (runCommand(command) != 0)
        return nullptr;
    return readRendered(png);
}

vnk::Bitmap* renderGhostscript(const std::string& pdf, const std::string& password, const std::string& png)
{
    std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -dTextAlphaBits=1 -dGraphicsAlphaBits=1 "
                          "-r72" +
                          (password.empty() ? std::string() : " -sPDFPassword=" + shellQuoted(password)) +
                          " -sOutputFile=" + shellQuoted(png) + " " + shellQuoted(pdf);
    if (runCommand(command) != 0)
        return nullptr;
    return readRendered(png);
}

PixelDistance distance(const vnk::Bitmap* picture, const vnk::Bitmap* rendered)
{
    PixelDistance d;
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
            d.differing += diffs[0] || diffs[1] || diffs[2];
            for (int32_t diff : diffs) {
                d.largest = diff > d.largest ? diff : d.largest;
                total += diff;
            }
        }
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
            double disc = std::exp(-(dx * dx + dy * dy) / (width * height * 0.05));
            uint32_t red = uint32_t(40 + 180.0 * x / width);
            uint32_t green = uint32_t(30 + 160.0 * y / height + 50 * disc);
            uint32_t blue = uint32_t(200 - 150.0 * disc);
            uint32_t value = bitsPerPixel == 24 ? red << 16 | green << 8 | blue
                                                : (299 * red + 587 * green + 114 * blue + 500) / 1000;
            vnk::setPixelValue(bitmap, x, stored, value);
        }
    }
    return bitmap;
}

std::string streamData(const std::string& bytes, int objectNumber)
{
    std::string head = "\n" + std::to_string(objectNumber) + " 0 obj\n";
    size_t at = bytes.find(head);
    if (at == std::string::npos)
        return "";
    size_t lengthRef = bytes.find("/Length ", at);
    size_t start = bytes.find("stream\n", at);
    if (lengthRef == std::string::npos || start == std::string::npos)
        return "";
    int lengthObject = std::atoi(bytes.c_str() + lengthRef + 8);
    std::string lengthHead = "\n" + std::to_string(lengthObject) + " 0 obj\n";
    size_t lengthAt = bytes.find(lengthHead);
    if (lengthAt == std::string::npos)
        return "";
    long length = std::atol(bytes.c_str() + lengthAt + lengthHead.size());
    return bytes.substr(start + 7, size_t(length));
}

namespace {

SecurityState securityOf(const SaveSettings& settings, const uint8_t* identifier)
{
    SaveRequest request{};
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
    return std::string(escaped, escapeSecurityValue(state.userValue, escaped));
}

}  // namespace

std::string withZeroIdentifier(const std::string& bytes, const SaveSettings& settings)
{
    size_t id = bytes.rfind("/ID[<");
    if (id == std::string::npos)
        return bytes;
    id += 5;
    uint8_t identifier[kFileIdentifierLength];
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
    if (out.compare(user, oldUser.size(), oldUser) != 0)
        return "/U is not the identifier's";
    out.replace(user, oldUser.size(), newUser);
    size_t startxref = out.rfind("startxref\n") + 10;
    size_t digits = out.find('\n', startxref) - startxref;
    long offset = std::atol(out.c_str() + startxref) + long(newUser.size()) - long(oldUser.size());
    out.replace(startxref, digits, std::to_string(offset));
    uint32_t length = uint32_t(out.size());
    for (int b = 0; b < 4; ++b)
        out[kFileLengthAt + size_t(b)] = char(length >> (8 * b));
    return out;
}

}  // namespace vn::test
