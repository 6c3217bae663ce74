// The same inputs give the same results on the Linux and the Windows build.
// Each build writes its answers into a folder: fltInfo and fltPdfFacts of
// every page of every listed input through the library the build ships
// (libvnpdf.so, vnpdf.dll), and the files saved for every coding, wrap and
// depth, plain and encrypted, and after each step of an update sequence.
// The Windows build writes them under wine (VN_CROSS_BUILD_OUT); the Linux
// build writes its own and compares them with those (VN_CROSS_BUILD_IN).
// The inputs are a folder with a list (VN_CROSS_BUILD_INPUTS, made by
// tests/windows/compare-builds.sh). Without these the test has nothing to
// compare and is skipped.
//
// A new file's /ID is random. The saves go through this program's own copy
// of the filter, whose random source the test fixes, so that the files are
// byte-equal; the same saves through the shipped library are compared with
// the two identifiers masked.
#include "platform/system_services.h"
#include "support/filter_library.h"
#include "support/temp_dir.h"
#include "vnpdf/codecs.h"
#include "vnpdf/filter.h"
#include "vnpdf/pdf_facts.h"
#include "vnpdf/records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vn::test {
namespace {

// The shipped library's entries.
struct Library {
    InfoFunction info = nullptr;
    SaveFunction save = nullptr;
    PdfFactsFunction facts = nullptr;
};

Library shippedLibrary()
{
    Library library;
#ifdef _WIN32
    static HMODULE module = LoadLibraryA("vnpdf.dll");
    if (!module)
        return library;
    library.info = reinterpret_cast<InfoFunction>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(100))));
    library.save = reinterpret_cast<SaveFunction>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(102))));
    library.facts =
        reinterpret_cast<PdfFactsFunction>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(104))));
#else
    library.info = reinterpret_cast<InfoFunction>(filterLibrary().fltInfo);
    library.save = reinterpret_cast<SaveFunction>(filterLibrary().fltSave);
    library.facts = reinterpret_cast<PdfFactsFunction>(findFilterExport(&filterLibrary(), "fltPdfFacts"));
#endif
    return library;
}

// The linked copy's random bytes: a counter, so each new file's identifier
// is new and the same on both builds.
uint32_t drawn = 0;
bool countingSource(void* bytes, uint32_t count)
{
    auto* out = static_cast<uint8_t*>(bytes);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint8_t((drawn++ * 37u + 11u) & 0xFF);
    return true;
}

struct RandomSourceHolder {
    explicit RandomSourceHolder(sys::RandomSource source) { sys::setRandomSource(source); }
    ~RandomSourceHolder() { sys::setRandomSource(nullptr); }
};

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The /ID strings of a file made 32 zeros.
std::string maskedIdentifiers(std::string bytes)
{
    for (size_t at = bytes.find("/ID[<"); at != std::string::npos; at = bytes.find("/ID[<", at + 1)) {
        size_t first = at + 5;
        size_t second = first + 34;
        if (second + 32 > bytes.size())
            break;
        bytes.replace(first, 32, std::string(32, '0'));
        bytes.replace(second, 32, std::string(32, '0'));
    }
    return bytes;
}

// A picture with runs, edges and noise, the same on both builds.
vnk::Bitmap* picture(int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t seed)
{
    vnk::Bitmap* bitmap = vnk::createBitmap(width, height, bitsPerPixel, vnk::kRowOrderBottomUp, 150, 150);
    if (!bitmap)
        return nullptr;
    uint32_t state = seed * 2654435761u + 7;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = vnk::bitmapRow(bitmap, y);
        for (int32_t x = 0; x < bitmap->header.bytesPerLine; ++x) {
            state = state * 1103515245u + 12345u;
            row[x] = uint8_t(((x / 5 + y / 3 + int32_t(seed)) % 4 == 0) ? state >> 24 : (x * 5 + y * 2) & 0xE0);
        }
    }
    return bitmap;
}

struct Security {
    const char* tag;
    const char* user;
    const char* owner;
    uint32_t strongKey;
    uint32_t permissions;
};

const Security kSecurities[] = {
    {"plain", "", "", 0, 0},
    {"rc4-40", "user", "owner", 0, 0xFFFFFFC4u},
    {"rc4-128", "", "owner (2)", 3, 0xFFFFF0C4u},
};

struct Save {
    int32_t formatCode;
    uint32_t optionFlags;
    int32_t pageNumber;  // 1 a new file, -1 after the last page, else the page
    uint32_t flags;      // kSaveReplace or kSaveInsert, or 0
};

int32_t saveWith(SaveFunction save, const std::string& path, vnk::Bitmap* bitmap, const Save& what,
                 const Security& security)
{
    SaveRequest* request = vnk::createSaveRequest(path.c_str(), &bitmap->header, bitmap->header.bitsPerPixel,
                                                  what.formatCode, kernelCaller());
    if (!request)
        return -999;
    request->options->flags = what.optionFlags | what.flags;
    request->options->pageNumber = what.pageNumber;
    std::snprintf(request->userPassword, sizeof request->userPassword, "%s", security.user);
    std::snprintf(request->ownerPassword, sizeof request->ownerPassword, "%s", security.owner);
    request->strongKey = security.strongKey;
    request->permissions = security.permissions;
    int32_t result = save(request);
    vnk::freeSaveRequest(request);
    return result;
}

// What one build writes into folder; answers the names it wrote.
class Answers {
public:
    explicit Answers(const std::string& folder) : folder_(folder) {}

    void write(const std::string& name, const std::string& bytes)
    {
        writeBytes(folder_ + "/" + name, bytes);
        names_.push_back(name);
    }
    const std::vector<std::string>& names() const { return names_; }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

private:
    std::string folder_;
    std::vector<std::string> names_;
};

// One line for each page of each input (and one past the last), at two
// resolutions and depths: the result and every word of the FileInfo; then
// the file's facts.
void describeInputs(const Library& library, const std::string& inputs, Answers& answers)
{
    std::istringstream list(fileBytes(inputs + "/list.txt"));
    std::string text;
    for (std::string line; std::getline(list, line);) {
        if (line.empty())
            continue;
        size_t tab = line.find('\t');
        std::string name = line.substr(0, tab);
        std::string password = tab == std::string::npos ? "" : line.substr(tab + 1);
        std::string path = inputs + "/" + name;
        int32_t pageCount = 1;
        for (int32_t page = 1; page <= pageCount + 1; ++page) {
            for (int32_t pass = 0; pass < (page == 1 ? 2 : 1); ++pass) {
                int32_t dpi = pass ? 150 : 72, bits = pass ? 8 : 0;
                InfoRequest* request = vnk::createInfoRequest(path.c_str(), page, dpi, dpi, bits, kernelCaller());
                if (!request)
                    continue;
                std::snprintf(request->password, sizeof request->password, "%s", password.c_str());
                int32_t result = library.info(request);
                text += name + " page " + std::to_string(page) + " at " + std::to_string(dpi) + ": " +
                        std::to_string(result);
                const auto* words = reinterpret_cast<const int32_t*>(request->fileInfo);
                for (size_t i = 0; i < sizeof(FileInfo) / 4; ++i)
                    text += " " + std::to_string(words[i]);
                text += "\n";
                if (result == 1 && page == 1 && pass == 0)
                    pageCount = request->fileInfo->pageCount;
                vnk::freeInfoRequest(request);
            }
        }
        if (library.facts) {
            PdfFactsRequest facts;
            std::memset(&facts, 0, sizeof facts);
            facts.fileName = path.c_str();
            std::snprintf(facts.password, sizeof facts.password, "%s", password.c_str());
            int32_t result = library.facts(&facts);
            text += name + " facts: " + std::to_string(result);
            for (int32_t value : {facts.versionMajor, facts.versionMinor, facts.pageCount, facts.xrefForm,
                                  facts.encrypted, facts.encryptionVersion, facts.encryptionRevision, facts.keyBits,
                                  facts.cryptMethod, facts.permsChecked, facts.permsMismatch})
                text += " " + std::to_string(value);
            text += "\n";
        }
    }
    answers.write("info.txt", text);
}

struct Coding {
    const char* tag;
    int32_t formatCode;
};

const Coding kCodings[] = {
    {"raw", kSaveFormatRaw},      {"g3", kSaveFormatFaxG3OneD},   {"g3-2d", kSaveFormatFaxG3TwoD},
    {"g4", kSaveFormatFaxG4},     {"jpeg", kSaveFormatJpeg444},   {"jpeg422", kSaveFormatJpeg422},
    {"jpeg420", kSaveFormatJpeg420}, {"lzw", kSaveFormatLzw},
};

struct Wrap {
    const char* tag;
    uint32_t flags;
};

const Wrap kWraps[] = {{"bare", 0}, {"a85", kSaveAscii85}, {"hex", kSaveAsciiHex}};

// Every coding x wrap x depth x security as a new file, through the linked
// copy (exact bytes) and, plain, through the shipped library (identifiers
// masked). A save that is refused writes its result alone.
void saveEveryKind(const Library& library, Answers& answers, const std::string& work)
{
    uint32_t seed = 1;
    for (const Coding& coding : kCodings)
        for (const Wrap& wrap : kWraps)
            for (int32_t bits : {1, 2, 4, 8, 24})
                for (const Security& security : kSecurities) {
                    vnk::Bitmap* bitmap = picture(61 + int32_t(seed % 7), 37 + int32_t(seed % 5), bits, seed);
                    ++seed;
                    if (!bitmap)
                        continue;
                    std::string name = std::string("save-") + coding.tag + "-" + wrap.tag + "-" +
                                       std::to_string(bits) + "-" + security.tag;
                    Save what{coding.formatCode, wrap.flags, 1, 0};
                    std::string linked = work + "/linked.pdf";
                    std::remove(linked.c_str());
                    int32_t result;
                    {
                        RandomSourceHolder source(countingSource);
                        result = saveWith(fltSave, linked, bitmap, what, security);
                    }
                    answers.write(name + ".result", std::to_string(result) + "\n");
                    if (result == 1)
                        answers.write(name + ".pdf", fileBytes(linked));
                    if (security.strongKey == 0 && security.user[0] == '\0') {
                        std::string shipped = work + "/shipped.pdf";
                        std::remove(shipped.c_str());
                        int32_t shippedResult = saveWith(library.save, shipped, bitmap, what, security);
                        answers.write(name + ".shipped-result", std::to_string(shippedResult) + "\n");
                        if (shippedResult == 1)
                            answers.write(name + ".shipped-masked.pdf", maskedIdentifiers(fileBytes(shipped)));
                    }
                    vnk::freeBitmap(bitmap);
                }
}

// Fifty updates of one file, plain and encrypted, through the linked copy:
// pages after the last, before and in place of earlier ones, in turn, in
// several codings and depths; the file's bytes after each step.
void updateFiftyTimes(Answers& answers, const std::string& work)
{
    for (const Security& security : {kSecurities[0], kSecurities[2]}) {
        std::string path = work + "/updated.pdf";
        std::remove(path.c_str());
        RandomSourceHolder source(countingSource);
        int32_t pages = 0;
        for (int32_t step = 0; step < 50; ++step) {
            const Coding& coding = kCodings[size_t(step) % (sizeof kCodings / sizeof kCodings[0])];
            int32_t bits = coding.formatCode >= kSaveFormatFaxG3OneD && coding.formatCode <= kSaveFormatFaxG4 ? 1
                           : coding.formatCode >= kSaveFormatJpeg444 && coding.formatCode <= kSaveFormatJpeg420
                               ? (step % 2 ? 8 : 24)
                               : (step % 3 == 0 ? 4 : step % 3 == 1 ? 8 : 24);
            vnk::Bitmap* bitmap = picture(40 + step % 9, 30 + step % 11, bits, uint32_t(step) + 100);
            ASSERT_NE(bitmap, nullptr);
            Save what{coding.formatCode, kWraps[size_t(step) % 3].flags, -1, 0};
            if (step == 0)
                what.pageNumber = 1;
            else if (step % 5 == 2 && pages > 1)
                what = Save{coding.formatCode, 0, 1 + step % pages, kSaveInsert};
            else if (step % 5 == 4 && pages > 1)
                what = Save{coding.formatCode, kSaveAscii85, 1 + step % pages, kSaveReplace};
            int32_t result = saveWith(fltSave, path, bitmap, what, security);
            vnk::freeBitmap(bitmap);
            if (result == 1 && what.flags != kSaveReplace)
                ++pages;
            char name[64];
            std::snprintf(name, sizeof name, "update-%s-%02d", security.tag, step);
            answers.write(std::string(name) + ".result", std::to_string(result) + "\n");
            answers.write(std::string(name) + ".pdf", fileBytes(path));
        }
    }
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> produce(const std::string& inputs, const std::string& folder)
{
    Library library = shippedLibrary();
    EXPECT_NE(library.info, nullptr);
    EXPECT_NE(library.facts, nullptr);
    if (!library.info || !library.save)
        return {};
    Answers answers(folder);
    TempDir work;
    describeInputs(library, inputs, answers);
    saveEveryKind(library, answers, work.path());
    updateFiftyTimes(answers, work.path());
    std::string manifest;
    for (const std::string& name : answers.names())
        manifest += name + "\n";
    writeBytes(folder + "/manifest.txt", manifest);
    return answers.names();
}

TEST(CrossBuild, SameInputsGiveTheSameAnswersAndFiles)
{
    const std::string inputs = environment("VN_CROSS_BUILD_INPUTS");
    const std::string out = environment("VN_CROSS_BUILD_OUT");
    const std::string in = environment("VN_CROSS_BUILD_IN");
    if (inputs.empty() || (out.empty() && in.empty()))
        GTEST_SKIP() << "run by tests/windows/compare-builds.sh";
    if (!out.empty()) {
        EXPECT_FALSE(produce(inputs, out).empty());
        return;
    }
    TempDir mine;
    std::vector<std::string> names = produce(inputs, mine.path());
    ASSERT_FALSE(names.empty());
    std::string manifest;
    for (const std::string& name : names)
        manifest += name + "\n";
    std::string theirManifest = fileBytes(in + "/manifest.txt");
    if (theirManifest != manifest) {
        // The first name where the lists part.
        size_t at = 0;
        while (at < manifest.size() && at < theirManifest.size() && manifest[at] == theirManifest[at])
            ++at;
        at = manifest.rfind('\n', at == 0 ? 0 : at - 1);
        at = at == std::string::npos ? 0 : at + 1;
        FAIL() << "the other build wrote other answers, from \"" << theirManifest.substr(at, 80) << "\" there and \""
               << manifest.substr(at, 80) << "\" here";
    }
    int differing = 0;
    for (const std::string& name : names) {
        std::string theirs = fileBytes(in + "/" + name);
        std::string ours = fileBytes(mine.path() + "/" + name);
        if (theirs == ours)
            continue;
        ++differing;
        if (name == "info.txt") {
            std::istringstream a(theirs), b(ours);
            for (std::string x, y; std::getline(a, x) && std::getline(b, y);)
                EXPECT_EQ(x, y) << "the other build's line, then this build's";
        } else {
            ADD_FAILURE() << name << " differs: " << theirs.size() << " bytes there, " << ours.size() << " here";
        }
    }
    EXPECT_EQ(differing, 0) << "of " << names.size() << " answers";
    std::printf("[ compare  ] %zu answers compared, %d differ\n", names.size(), differing);
}

}  // namespace
}  // namespace vn::test
