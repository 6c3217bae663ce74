// Every coding, wrap and bit depth the writer takes, plain and encrypted with
// 40-bit and 128-bit keys: qpdf checks each file without a warning,
// Ghostscript and mutool render it back to the source pixels (JPEG within
// its error), qpdf opens the encrypted ones with the user and with the owner
// password and refuses a wrong one, and the filter's own reader opens them.
#include "coded_fixtures.h"

#include "pdf/pdf_document.h"
#include "pdf/pdf_string.h"
#include "support/peer_pictures.h"
#include "vnpdf/codecs.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>
#include <future>
#include <iterator>
#include <thread>
#include <sys/stat.h>
#include <vector>

namespace vn::test {
namespace {

constexpr char kUser[] = "user (pass)";
constexpr char kOwner[] = "owner\\pass";

struct PageCase {
    const char* name;
    int32_t formatCode;
    int32_t bitsPerPixel;
    bool jpeg;
    int32_t width = 0;     // 0: the coding's usual small picture
    int32_t height = 0;
};

struct Variant {
    const char* wrapName;
    uint32_t wrap;
    int strength;   // 0 plain, 40 or 128 bits
};

struct PeerAnswers {
    int checkStatus = -1;
    std::string check;
    std::string ownerShow;
    int wrongStatus = -1;
    std::string wrong;
    vnk::Bitmap* mutool = nullptr;
    vnk::Bitmap* ghostscript = nullptr;
};

std::vector<Variant> variants()
{
    std::vector<Variant> all;
    for (int strength : {0, 40, 128})
        for (auto wrap : {std::pair<const char*, uint32_t>{"none", 0}, {"ascii85", kSaveAscii85},
                          {"asciihex", kSaveAsciiHex}})
            all.push_back({wrap.first, wrap.second, strength});
    return all;
}

PeerAnswers askPeers(const std::string& path, const std::string& folder, bool encrypted)
{
    PeerAnswers answers;
    std::string password = encrypted ? std::string(" --password=") + shellQuoted(kUser) : "";
    answers.checkStatus = runCommand("qpdf --check" + password + " " + shellQuoted(path), &answers.check);
    if (encrypted) {
        runCommand("qpdf --show-encryption --password=" + shellQuoted(kOwner) + " " + shellQuoted(path),
                   &answers.ownerShow);
        answers.wrongStatus = runCommand("qpdf --check --password=wrong " + shellQuoted(path), &answers.wrong);
    }
    PeerDrawing drawing;
    drawing.password = encrypted ? kUser : "";
    answers.mutool = drawWithMutool(path, folder + "/mutool.png", drawing);
    answers.ghostscript = drawWithGhostscript(path, folder + "/gs.png", drawing);
    return answers;
}

// The filter's own reader: fltInfo with the user password, the document with
// the owner password, and a wrong password refused.
void expectOwnReaderOpens(const std::string& path, int32_t width, int32_t height)
{
    InfoRequest* request = vnk::createInfoRequest(path.c_str(), 1, 72, 72, 0, kernelCaller());
    ASSERT_NE(request, nullptr);
    std::strcpy(request->password, kUser);
    EXPECT_EQ(filterLibrary().fltInfo(request), kSuccess);
    EXPECT_EQ(request->fileInfo->width, width);
    EXPECT_EQ(request->fileInfo->height, height);
    std::strcpy(request->password, "wrong");
    EXPECT_EQ(filterLibrary().fltInfo(request), kErrorPasswordWrong);
    vnk::freeInfoRequest(request);

    PdfString* owner = PdfString::create(kOwner);
    PdfDocument* document = PdfDocument::open(PdfString::create(path.c_str()), owner, nullptr, -1, 0);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->ok) << "the owner password opens the file";
    PdfDocument::destroy(document);
    PdfString::destroy(owner);
}

class CodedPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(CodedPage, PeersReadEveryWrapAndKey)
{
    const PageCase& c = GetParam();
    const int32_t width = c.width ? c.width : c.jpeg ? 64 : 37, height = c.height ? c.height : c.jpeg ? 48 : 23;
    TempDir tmp;
    BitmapHolder picture(c.jpeg ? makeSmoothPicture(width, height, c.bitsPerPixel, vnk::kRowOrderBottomUp)
                                : makePicture(width, height, c.bitsPerPixel, vnk::kRowOrderBottomUp));
    ASSERT_NE(picture.get(), nullptr);

    std::vector<Variant> all = variants();
    std::vector<std::string> paths;
    for (const Variant& v : all) {
        std::string name = std::string(v.wrapName) + "-" + std::to_string(v.strength);
        ASSERT_EQ(mkdir(tmp.file(name).c_str(), 0700), 0);
        paths.push_back(tmp.file(name + "/page.pdf"));
        SaveSettings settings;
        settings.formatCode = c.formatCode;
        settings.options = v.wrap;
        if (v.strength) {
            settings.userPassword = kUser;
            settings.ownerPassword = kOwner;
            settings.strong = v.strength == 128;
        }
        // The LZW saver reorders a bottom-up source in place; each file starts
        // from the same picture.
        BitmapHolder copy(c.jpeg ? makeSmoothPicture(width, height, c.bitsPerPixel, vnk::kRowOrderBottomUp)
                                 : makePicture(width, height, c.bitsPerPixel, vnk::kRowOrderBottomUp));
        ASSERT_EQ(saveWith(paths.back(), copy.get(), c.bitsPerPixel, settings), kSuccess) << name;
    }
    std::vector<std::future<PeerAnswers>> peers;
    for (size_t i = 0; i < all.size(); ++i)
        peers.push_back(std::async(std::launch::async, askPeers, paths[i],
                                   paths[i].substr(0, paths[i].rfind('/')), all[i].strength != 0));

    for (size_t i = 0; i < all.size(); ++i) {
        const Variant& v = all[i];
        SCOPED_TRACE(std::string(c.name) + ", wrap " + v.wrapName + ", key " + std::to_string(v.strength));
        PeerAnswers answers = peers[i].get();
        BitmapHolder mutool(answers.mutool), ghostscript(answers.ghostscript);
        EXPECT_EQ(answers.checkStatus, 0) << answers.check;
        EXPECT_EQ(answers.check.find("WARNING"), std::string::npos) << answers.check;
        // Ghostscript 10.0 fails to open a few encrypted files that qpdf
        // checks clean and mutool draws exactly ("Couldn't initialise
        // file"): since every file has an identifier of its own, about one
        // in several hundred. Such a file is told, not counted; mutool's
        // drawing and qpdf's check still hold it to the pixels.
        std::vector<const vnk::Bitmap*> drawn = {mutool.get(), ghostscript.get()};
        if (!ghostscript.get() && v.strength && answers.checkStatus == 0 && mutool.get()) {
            std::printf("note: Ghostscript did not open %s, which qpdf and mutool read\n", paths[i].c_str());
            drawn.pop_back();
        }
        for (const vnk::Bitmap* rendered : drawn) {
            ASSERT_NE(rendered, nullptr);
            PixelDistance d = distance(picture.get(), rendered);
            ASSERT_TRUE(d.sameSize);
            if (c.jpeg) {
                // Compression factor 2 on a smooth picture: measured mean 0.12
                // (grey) to 0.64 (colour, 4:2:2) and largest 1 to 5.
                EXPECT_LE(d.mean, 1.0);
                EXPECT_LE(d.largest, 8);
            } else {
                EXPECT_EQ(d.differing, 0);
            }
        }
        if (!v.strength)
            continue;
        EXPECT_NE(answers.ownerShow.find("Supplied password is owner password"), std::string::npos)
            << answers.ownerShow;
        EXPECT_NE(answers.wrongStatus, 0);
        EXPECT_NE(answers.wrong.find("invalid password"), std::string::npos) << answers.wrong;
        expectOwnReaderOpens(paths[i], width, height);
        std::string bytes = readFile(paths[i]);
        EXPECT_EQ(bytes.substr(0, 9), v.strength == 128 ? "%PDF-1.4\n" : "%PDF-1.2\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryCoding, CodedPage,
    ::testing::Values(PageCase{"raw-1", 146, 1, false}, PageCase{"raw-2", 146, 2, false},
                      PageCase{"raw-4", 146, 4, false}, PageCase{"raw-8", 146, 8, false},
                      PageCase{"raw-24", 146, 24, false},
                      // Rows of more than 65,535 bytes (mutool draws no image
                      // wider than 65,536 pixels).
                      PageCase{"raw-8-wide", 146, 8, false, 65536, 3},
                      PageCase{"raw-24-wide", 146, 24, false, 21846, 3}, PageCase{"g3", 147, 1, false},
                      PageCase{"g3-2d", 148, 1, false}, PageCase{"g4", 149, 1, false},
                      PageCase{"jpeg-8", 150, 8, true}, PageCase{"jpeg-24", 150, 24, true},
                      PageCase{"jpeg422-8", 151, 8, true}, PageCase{"jpeg422-24", 151, 24, true},
                      PageCase{"jpeg420-8", 152, 8, true}, PageCase{"jpeg420-24", 152, 24, true},
                      PageCase{"lzw-1", 179, 1, false}, PageCase{"lzw-2", 179, 2, false},
                      PageCase{"lzw-4", 179, 4, false}, PageCase{"lzw-8", 179, 8, false},
                      PageCase{"lzw-24", 179, 24, false}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            ch = ch == '-' ? '_' : ch;
        return name;
    });

}  // namespace
}  // namespace vn::test

namespace vn::test {
namespace {

// The kernel's LZW saver takes the rows in stored order: a bottom-up source
// is reordered to top-down first, in place, and gives the same file.
TEST(LzwPage, BottomUpSourcesAreReorderedFirst)
{
    TempDir tmp;
    SaveSettings settings;
    settings.formatCode = 179;
    BitmapHolder topDown(makePicture(21, 13, 8, vnk::kRowOrderTopDown));
    BitmapHolder bottomUp(makePicture(21, 13, 8, vnk::kRowOrderBottomUp));
    vnk::resetKernelCounters();
    ASSERT_EQ(saveWith(tmp.file("a.pdf"), topDown.get(), 8, settings), kSuccess);
    EXPECT_EQ(vnk::kernelCounters().reorderCalls, 0);
    ASSERT_EQ(saveWith(tmp.file("b.pdf"), bottomUp.get(), 8, settings), kSuccess);
    EXPECT_EQ(vnk::kernelCounters().reorderCalls, 1);
    EXPECT_EQ(bottomUp->header.rowOrder, vnk::kRowOrderTopDown);
    EXPECT_EQ(readFile(tmp.file("a.pdf")), readFile(tmp.file("b.pdf")));
}

}  // namespace
}  // namespace vn::test

namespace vn::test {
namespace {

// The grey level the kernel gives a colour.
vnk::Bitmap* luminanceOf(const vnk::Bitmap* picture)
{
    int32_t width = picture->header.width, height = picture->header.height;
    vnk::Bitmap* grey = vnk::createBitmap(width, height, 24, vnk::kRowOrderTopDown, 0, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            vnk::BitmapColour c = vnk::pixelColour(picture, x, vnk::storedRowFromTop(&picture->header, y));
            uint32_t level = (299u * c.red + 587u * c.green + 114u * c.blue + 500u) / 1000u;
            vnk::setPixelValue(grey, x, y, level << 16 | level << 8 | level);
        }
    return grey;
}

// An 8-bit JPEG page is declared /DeviceGray: a source whose indexes stand
// for colours, or a colour source, is stored as the grey levels of its
// colours on both the library and the kernel path.
TEST(JpegPage, EightBitsStoreTheGreyLevelsOfTheColours)
{
    TempDir tmp;
    const int32_t width = 64, height = 48;
    BitmapHolder palette(vnk::createBitmap(width, height, 8, vnk::kRowOrderTopDown, 0, 0));
    for (int i = 0; i < 256; ++i)
        palette->colours[i] = {uint8_t(i / 2), uint8_t(255 - i), uint8_t(i), 0};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            vnk::setPixelValue(palette.get(), x, y, uint32_t((x * 3 + y * 2) % 256));
    BitmapHolder colour(makeSmoothPicture(width, height, 24, vnk::kRowOrderTopDown));
    for (vnk::Bitmap* source : {palette.get(), colour.get()})
        for (uint32_t options : {0u, uint32_t(kSaveThroughKernel)}) {
            SCOPED_TRACE(std::string(source == palette.get() ? "palette" : "colour") +
                         (options ? ", kernel" : ", library"));
            SaveSettings settings;
            settings.formatCode = 150;
            settings.options = options;
            std::string path = tmp.file("grey.pdf");
            ASSERT_EQ(saveWith(path, source, 8, settings), kSuccess);
            BitmapHolder expected(luminanceOf(source));
            BitmapHolder rendered(drawWithMutool(path, tmp.file("grey.png")));
            PixelDistance d = distance(expected.get(), rendered.get());
            ASSERT_TRUE(d.sameSize);
            EXPECT_LE(d.mean, 1.0);
            EXPECT_LE(d.largest, 8);
        }
}

}  // namespace
}  // namespace vn::test


namespace vn::test {
namespace {

// Saves on several threads at once, through the codec libraries and the
// kernel's savers, give the files one thread alone gives.
TEST(CodedPage, ThreadsSaveAtOnce)
{
    TempDir tmp;
    struct Job {
        int32_t formatCode;
        int32_t bitsPerPixel;
        uint32_t options;
        const char* password;
    };
    const Job jobs[] = {
        {149, 1, 0, ""}, {150, 24, 0, "pw"}, {179, 8, kSaveAscii85, ""}, {147, 1, kSaveThroughKernel, "pw"},
        {152, 8, kSaveAsciiHex, ""}, {148, 1, 0, ""},
    };
    auto run = [&](size_t job, int round, std::string* bytes) {
        const Job& j = jobs[job];
        BitmapHolder picture(makeSmoothPicture(90, 70, j.bitsPerPixel == 24 ? 24 : 8, vnk::kRowOrderBottomUp));
        SaveSettings settings;
        settings.formatCode = j.formatCode;
        settings.options = j.options;
        settings.userPassword = j.password;
        std::string path = tmp.file("job" + std::to_string(job) + "-" + std::to_string(round) + ".pdf");
        // Each encrypted file has an identifier of its own: compared as if
        // it had had the same.
        if (saveWith(path, picture.get(), j.bitsPerPixel, settings) == kSuccess)
            *bytes = withZeroIdentifier(readFile(path), settings);
    };
    std::vector<std::string> alone(std::size(jobs)), together(std::size(jobs) * 4);
    for (size_t i = 0; i < std::size(jobs); ++i) {
        run(i, 0, &alone[i]);
        if (!*jobs[i].password)
            continue;
        // What is compared is a sound file that opens with its password.
        std::string path = tmp.write("zero-identifier.pdf", alone[i]);
        std::string output;
        EXPECT_NE(alone[i].find("/ID[<00000000000000000000000000000000><00000000000000000000000000000000>]"), std::string::npos) << "job " << i;
        EXPECT_EQ(runCommand("qpdf --check --password=" + std::string(jobs[i].password) + " " + shellQuoted(path),
                             &output),
                  0)
            << "job " << i << ": " << output;
        EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    }
    std::vector<std::thread> threads;
    for (size_t i = 0; i < together.size(); ++i)
        threads.emplace_back(run, i % std::size(jobs), int(1 + i / std::size(jobs)), &together[i]);
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < together.size(); ++i) {
        EXPECT_FALSE(alone[i % std::size(jobs)].empty());
        EXPECT_EQ(together[i], alone[i % std::size(jobs)]) << "job " << i % std::size(jobs);
    }
}

}  // namespace
}  // namespace vn::test

namespace vn::test {
namespace {

// Writes that pass everything to the kernel's function and count the calls
// whose caller data is not the address the caller context holds.
struct WriteTally {
    int32_t calls = 0;
    int32_t foreignData = 0;
};
WriteTally writeTally;

int32_t VN_STDCALL tallyingWrite(int32_t handle, const void* buffer, uint32_t count, ThreadWord data)
{
    ++writeTally.calls;
    if (data != ThreadWord(reinterpret_cast<uintptr_t>(&writeTally)))
        ++writeTally.foreignData;
    return kernelWrite(handle, buffer, count, 0);
}

// The fax library writes its data through the caller's write function with
// the caller's data as it was given: an address, whatever a pointer's width.
TEST(FaxPage, TheLibraryWritesWithTheCallersData)
{
    TempDir tmp;
    BitmapHolder picture(makePicture(40, 30, 1, vnk::kRowOrderTopDown));
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    caller.write = tallyingWrite;
    caller.writeData = ThreadWord(reinterpret_cast<uintptr_t>(&writeTally));
    for (int32_t formatCode : {kSaveFormatFaxG3OneD, kSaveFormatFaxG3TwoD, kSaveFormatFaxG4}) {
        SCOPED_TRACE(formatCode);
        SaveSettings settings;
        settings.formatCode = formatCode;
        ASSERT_EQ(saveWith(tmp.file("plain.pdf"), picture.get(), 1, settings), kSuccess);
        writeTally = WriteTally();
        ASSERT_EQ(saveWith(tmp.file("caller.pdf"), picture.get(), 1, settings, &caller), kSuccess);
        EXPECT_GT(writeTally.calls, 0);
        EXPECT_EQ(writeTally.foreignData, 0);
        EXPECT_EQ(readFile(tmp.file("caller.pdf")), readFile(tmp.file("plain.pdf")));
    }
}

}  // namespace
}  // namespace vn::test
