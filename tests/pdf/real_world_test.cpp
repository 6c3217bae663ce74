// Files no one here wrote: PDFs shipped in the packages the install step
// brings, Ghostscript's pdfwrite output of the PostScript manuals they ship,
// and qpdf's rewrites of both (object streams, linearized, QDF, encrypted
// with RC4 and AES, with and without a user password). Every one must give
// the page count, media box, crop box and rotation that qpdf reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/page_query.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "support/ghostscript_conversions.h"
#include "support/json_reader.h"
#include "support/pdf_fixtures.h"
#include "support/shipped_files.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

namespace vn {
namespace {

using test::JsonValue;

// One PDF to compare with qpdf. The origin tells in a failure message how the file was made; a
// non-empty password also turns on the checks for a missing and a wrong password.
struct CorpusFile {
    std::string path;
    std::string origin;
    std::string password;  // the user password, empty when it is empty
};

using test::kShippedPdfs;
using test::kShippedPostScript;

using test::shellQuoted;

// Empty lines are dropped, so a search that finds nothing gives an empty list and not one empty
// path.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            result.push_back(line);
    return result;
}

// The files of the corpus: the named ones, or with VNPDF_CORPUS_ROOT set
// (make corpus) every PDF and PostScript manual found below that folder.
void corpusSources(std::vector<std::string>* pdfs, std::vector<std::string>* manuals)
{
    const char* root = std::getenv("VNPDF_CORPUS_ROOT");
    // A variable that is set but empty counts as unset.
    if (!root || !*root) {
        pdfs->assign(std::begin(kShippedPdfs), std::end(kShippedPdfs));
        manuals->assign(std::begin(kShippedPostScript), std::end(kShippedPostScript));
        return;
    }
    std::string found;
    // Sorting keeps the order the same from run to run, which matters because buildCorpus merges
    // the first two sources.
    test::runCommand("find " + shellQuoted(root) + " -name '*.pdf' -o -name '*.pdf.gz' 2>/dev/null | sort", &found);
    *pdfs = lines(found);
    found.clear();
    test::runCommand("find " + shellQuoted(root) + " -name '*.ps.gz' 2>/dev/null | sort", &found);
    *manuals = lines(found);
}

// Strips the suffixes in the order listed, so .gz has to come first: "/x/a.pdf.gz" becomes "a.pdf"
// and then "a". A path without a slash works too, since npos + 1 is 0. A name that is nothing but
// a suffix is kept, so the result is not emptied.
std::string baseName(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    for (const char* suffix : {".gz", ".pdf", ".ps"})
        if (name.size() > std::strlen(suffix) && name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
            name.erase(name.size() - std::strlen(suffix));
    return name;
}

// qpdf answers 3 when it wrote its output with warnings.
bool runQpdf(const std::string& arguments, const std::string& out)
{
    test::runCommand("qpdf " + arguments + " >/dev/null 2>&1; [ $? -le 3 ]");
    // The output file decides, not the command's status: a rewrite counts once it exists and has
    // contents.
    return test::fileExists(out) && !test::readFile(out).empty();
}

// One way of running qpdf over a source. The tag goes into the output's name and so must be unique
// in the table. The arguments reach the shell unquoted, which lets '' stand for an empty password;
// the password is what a reader needs to open the result.
struct Rewrite {
    const char* tag;
    const char* arguments;
    const char* password;
};

// After --encrypt come the user password, the owner password and the key length. The "-open"
// variants have an empty user password, so they are encrypted yet open without one. The rotated
// variant turns page 1 one way and pages 2 to the last (z) the other, which gives both signs of
// /Rotate to compare.
const Rewrite kRewrites[] = {
    {"classic", "--object-streams=disable", ""},
    {"objstm", "--object-streams=generate", ""},
    {"linearized", "--linearize --object-streams=generate", ""},
    {"rotated", "--rotate=+90:1 --rotate=-90:2-z", ""},
    {"qdf", "--qdf --object-streams=disable", ""},
    {"rc4-40", "--allow-weak-crypto --encrypt u o 40 --", "u"},
    {"rc4-40-open", "--allow-weak-crypto --encrypt '' o 40 --", ""},
    {"rc4-128", "--object-streams=generate --allow-weak-crypto --encrypt u o 128 --use-aes=n --", "u"},
    {"rc4-128-open", "--object-streams=generate --allow-weak-crypto --encrypt '' o 128 --use-aes=n --", ""},
    {"aes-128", "--object-streams=generate --encrypt u o 128 --use-aes=y --", "u"},
    {"aes-128-open", "--object-streams=generate --encrypt '' o 128 --use-aes=y --", ""},
    {"aes-256", "--object-streams=generate --encrypt u o 256 --", "u"},
    {"aes-256-open", "--object-streams=generate --encrypt '' o 256 --", ""},
};

// The outcome of buildCorpus. An entry in missing fails the test, while refused rewrites are only
// counted and printed.
struct Corpus {
    std::vector<CorpusFile> files;
    std::vector<std::string> missing;   // named files not installed
    std::vector<std::string> refused;   // rewrites qpdf did not make
};

// Gathers the sources first (shipped PDFs, unpacked where needed, and manuals converted by
// Ghostscript), then runs each of them through every entry of kRewrites and finally merges the
// first two. Rewrites are not rewritten again, since only sources is looped over. The unpacked and
// generated files lie in dir, so the caller must keep dir for as long as it uses the corpus.
Corpus buildCorpus(const test::TempDir& dir)
{
    Corpus corpus;
    std::vector<std::string> sources;
    std::vector<std::string> pdfs;
    std::vector<std::string> manuals;
    corpusSources(&pdfs, &manuals);
    for (const std::string& path : pdfs) {
        std::string name = baseName(path);
        std::string local = path;
        if (!test::fileExists(path)) {
            corpus.missing.push_back(path);
            continue;
        }
        // Packed files are unpacked into dir under a .pdf name, because qpdf and the library are
        // both given a plain path. One that fails to unpack is left out.
        if (local.size() > 3 && local.compare(local.size() - 3, 3, ".gz") == 0) {
            local = dir.file("pkg-" + name + ".pdf");
            if (test::runCommand("zcat " + shellQuoted(path) + " > " + shellQuoted(local)) != 0)
                continue;
        }
        corpus.files.push_back({local, std::string("package: ") + path, ""});
        sources.push_back(local);
    }
    // Without Ghostscript the manuals are passed over and are not reported as missing either.
    if (test::havePeer("gs")) {
        for (const std::string& path : manuals) {
            if (!test::fileExists(path)) {
                corpus.missing.push_back(path);
                continue;
            }
            std::string name = baseName(path);
            std::string ps = dir.file("gs-" + name + ".ps");
            std::string pdf = dir.file("gs-" + name + ".pdf");
            if (test::runCommand("zcat " + shellQuoted(path) + " > " + shellQuoted(ps)) != 0 ||
                test::convertWithGhostscript("pdfwrite", ps, pdf) != 0)
                continue;
            corpus.files.push_back({pdf, std::string("gs pdfwrite: ") + path, ""});
            sources.push_back(pdf);
        }
    }
    for (const std::string& path : sources) {
        for (const Rewrite& rewrite : kRewrites) {
            // Tag and base name together keep the rewrites of one source apart in the shared
            // folder.
            std::string out = dir.file(std::string("qpdf-") + rewrite.tag + "-" + baseName(path) + ".pdf");
            std::string what = std::string("qpdf ") + rewrite.arguments + " of " + path;
            if (runQpdf(std::string(rewrite.arguments) + " " + shellQuoted(path) + " " + shellQuoted(out), out))
                corpus.files.push_back({out, what, rewrite.password});
            else
                corpus.refused.push_back(what);
        }
    }
    if (sources.size() >= 2) {
        std::string out = dir.file("qpdf-merged.pdf");
        if (runQpdf("--empty --pages " + shellQuoted(sources[0]) + " " + shellQuoted(sources[1]) + " -- " + shellQuoted(out), out))
            corpus.files.push_back({out, "qpdf --pages merge", ""});
    }
    return corpus;
}

// Whether the newest cross-reference section is a classic "xref" table (and
// not a cross-reference stream).
bool hasClassicXref(const std::string& bytes)
{
    // Offsets in a PDF count from its "%PDF-" header, which may follow other bytes at the front.
    // The header is looked for in the first 1024 bytes; without one, offsets count from the start
    // of the file.
    size_t header = bytes.substr(0, 1024).find("%PDF-");
    if (header == std::string::npos)
        header = 0;
    // Only a startxref beginning in the last 1024 bytes is accepted, and rfind picks the last one,
    // which belongs to the newest section.
    size_t tail = bytes.size() > 1024 ? bytes.size() - 1024 : 0;
    size_t at = bytes.rfind("startxref");
    if (at == std::string::npos || at < tail)
        return false;
    // A damaged file may give any number here ("startxref -1"): only an
    // offset inside the file can name a table.
    long offset = std::strtol(bytes.c_str() + at + 9, nullptr, 10);
    // The header is subtracted from the size instead of added to the offset, so a huge offset
    // cannot wrap around. Past this test header + offset lies inside the bytes.
    if (offset < 0 || size_t(offset) >= bytes.size() - header)
        return false;
    size_t xref = header + size_t(offset);
    while (xref < bytes.size() && (bytes[xref] == '\r' || bytes[xref] == '\n'))
        ++xref;
    // The loop may have stopped at the very end; compare allows a position equal to the size and
    // then finds an empty piece, which differs from "xref".
    return bytes.compare(xref, 4, "xref") == 0;
}

// What is expected of one page. The initial values are what remains when a page and its ancestors
// give no usable entry: a 612 by 792 media box, an all-zero crop box and no rotation.
struct PageFacts {
    double mediaBox[4] = {0, 0, 612, 792};
    double cropBox[4] = {0, 0, 0, 0};
    int rotate = 0;
};

// The pages as qpdf's JSON describes them, with attributes inherited
// through /Parent as the format defines.
class QpdfView {
public:
    // Must have returned true before pages() is called, which uses the "pages" entry without
    // checking for it. In qpdf's JSON the "qpdf" entry is a list whose second item maps object
    // names to objects; for a stream its dictionary is taken as the value.
    bool load(const std::string& path, const std::string& password)
    {
        std::string text;
        test::runCommand("qpdf --json --json-key=pages --json-key=qpdf --password=" + shellQuoted(password) + " " +
                             shellQuoted(path) + " 2>/dev/null",
                         &text);
        if (!test::parseJson(text, root_))
            return false;
        const JsonValue* objects = root_.get("qpdf");
        if (!objects || objects->items.size() < 2)
            return false;
        // The trailer is a member here as well and ends up under "ler", a key that no reference
        // text can match.
        for (const auto& member : objects->items[1].members) {
            const JsonValue* value = member.second.get("value");
            if (!value)
                if (const JsonValue* stream = member.second.get("stream"))
                    value = stream->get("dict");
            if (value)
                objects_[member.first.substr(4)] = value;  // "obj:4 0 R" -> "4 0 R"
        }
        return root_.get("pages") != nullptr;
    }

    std::vector<PageFacts> pages() const
    {
        std::vector<PageFacts> result;
        for (const JsonValue& page : root_.get("pages")->items) {
            PageFacts facts;
            const JsonValue* dictionary = resolve(page.get("object"));
            box(inherited(dictionary, "/MediaBox"), facts.mediaBox);
            box(inherited(dictionary, "/CropBox"), facts.cropBox);
            const JsonValue* rotate = inherited(dictionary, "/Rotate");
            // Brings the angle into 0 to 359, as % keeps the sign in C++: -90 gives -90 + 360 =
            // 270, and 450 gives 90 + 360 = 450, then 90. A fractional angle is ignored and leaves
            // 0.
            if (rotate && rotate->type == JsonValue::Type::number && rotate->number == std::floor(rotate->number))
                facts.rotate = ((int(rotate->number) % 360) + 360) % 360;
            result.push_back(facts);
        }
        return result;
    }

private:
    // Follows references, which the JSON writes as strings such as "4 0 R", until something else
    // turns up. Other strings are returned as they are, and a reference to an unknown object gives
    // nullptr. The limit of ten hops ends a chain of references that leads back to itself.
    const JsonValue* resolve(const JsonValue* value) const
    {
        static const std::regex ref("[0-9]+ [0-9]+ R");
        for (int hops = 0; value && value->type == JsonValue::Type::string && hops < 10; ++hops) {
            if (!std::regex_match(value->text, ref))
                return value;
            auto found = objects_.find(value->text);
            value = found == objects_.end() ? nullptr : found->second;
        }
        return value;
    }

    // Climbs from the page through its /Parent nodes, so the nearest entry wins. An entry whose
    // reference leads nowhere ends the search with nullptr and does not fall back to the parent.
    // The depth limit stops a loop of parents.
    const JsonValue* inherited(const JsonValue* node, const char* key) const
    {
        for (int depth = 0; node && depth < 100; ++depth) {
            if (const JsonValue* value = node->get(key))
                return resolve(value);
            node = resolve(node->get("/Parent"));
        }
        return nullptr;
    }

    // Writes only what it can read: a value that is not a list of four leaves the whole default,
    // and an element that is not a number leaves just its own place.
    void box(const JsonValue* array, double out[4]) const
    {
        if (!array || array->type != JsonValue::Type::array || array->items.size() != 4)
            return;
        for (int i = 0; i < 4; ++i) {
            const JsonValue* element = resolve(&array->items[size_t(i)]);
            if (element && element->type == JsonValue::Type::number)
                out[i] = element->number;
        }
    }

    JsonValue root_;
    // The pointers lead into root_, so they hold only while root_ stays unchanged and in place; a
    // copy of this object would still point into the one it was copied from.
    std::unordered_map<std::string, const JsonValue*> objects_;
};

// Boxes are compared as text with four decimals, so differences in the last bits of a double do
// not count, and a failure shows all four numbers at once.
std::string boxText(const double* b)
{
    char text[128];
    std::snprintf(text, sizeof text, "[%.4f %.4f %.4f %.4f]", b[0], b[1], b[2], b[3]);
    return text;
}

// The corpus holds damaged files too: whatever their startxref says, the
// look for a classic table answers without reading past the end.
TEST(RealWorldFiles, ClassicTableLookTakesAnyStartxref)
{
    const std::string table = "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \n";
    // The "%PDF-1.4" line takes 9 bytes, so offset 9 is where the table starts, or the first
    // object in the stream case. With no number strtol gives 0, which lands on the header and not
    // on a table.
    const struct {
        const char* what;
        std::string bytes;
        bool classic;
    } cases[] = {
        {"a table at its offset", table + "startxref\n9\n%%EOF\n", true},
        {"a stream at its offset", "%PDF-1.5\n1 0 obj\n<<>>\nendobj\nstartxref\n9\n%%EOF\n", false},
        {"offset -1", table + "startxref -1", false},
        {"offset -1 with nothing after", "startxref -1", false},
        {"offset at the end", table + "startxref 52", false},
        {"offset far past the end", table + "startxref 4294967296\n%%EOF", false},
        {"no number", table + "startxref", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasClassicXref(c.bytes), c.classic) << c.what;
}

// Takes qpdf's JSON as the truth and checks the library twice: through an opened document for
// every page, and through queryPdfPage for the first and last page.
TEST(RealWorldFiles, AgreeWithQpdfOnPagesBoxesAndRotation)
{
    if (!test::havePeer("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    test::TempDir dir;
    Corpus corpus = buildCorpus(dir);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(corpus.missing.empty()) << "not installed: " << corpus.missing.front();
    if (corpus.files.empty())
        GTEST_SKIP() << "no PDF files found";

    int classic = 0;
    // Counts each file that hasClassicXref turns down, including any without a usable startxref.
    int streams = 0;
    int unreadable = 0;
    int pagesChecked = 0;
    for (const CorpusFile& file : corpus.files) {
        SCOPED_TRACE(file.origin);
        QpdfView qpdf;
        // Where qpdf itself gives no usable answer there is nothing to compare with, so the file
        // is counted and skipped.
        if (!qpdf.load(file.path, file.password)) {
            ++unreadable;
            continue;
        }
        (hasClassicXref(test::readFile(file.path)) ? classic : streams) += 1;
        std::vector<PageFacts> expected = qpdf.pages();
        // No password is passed as a null pointer, not as an empty string.
        const char* password = file.password.empty() ? nullptr : file.password.c_str();

        test::OpenedDocument document(file.path, password);
        ASSERT_TRUE(document->ok);
        // Stops the whole test on a mismatch, because the loop below asks the document for as many
        // pages as qpdf listed.
        ASSERT_EQ(document->pageCount(), int32_t(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            // Page numbers start at 1 in the library, while expected is indexed from 0.
            const PageAttributes& attributes = document->page(int32_t(i + 1))->attributes;
            EXPECT_EQ(boxText(attributes.mediaBox), boxText(expected[i].mediaBox)) << "page " << i + 1;
            EXPECT_EQ(boxText(attributes.cropBox), boxText(expected[i].cropBox)) << "page " << i + 1;
            EXPECT_EQ(attributes.rotate, expected[i].rotate) << "page " << i + 1;
            ++pagesChecked;
        }

        int32_t last = int32_t(expected.size());
        // A document of one page is simply asked about twice.
        for (int32_t page : {1, last}) {
            PageQueryResult result = {0, 0, 0, 0, 0, 0, 0, 0};
            ASSERT_EQ(queryPdfPage(file.path.c_str(), &result, 72, 72, page, password, 0), kSuccess);
            EXPECT_EQ(result.pageCount, last);
            const double* media = expected[size_t(page - 1)].mediaBox;
            // The box as qpdf lists it, its corners taken in either order.
            EXPECT_NEAR(result.width, std::fabs(media[2] - media[0]), 1e-3);
            EXPECT_NEAR(result.height, std::fabs(media[3] - media[1]), 1e-3);
            EXPECT_EQ(result.rotate, expected[size_t(page - 1)].rotate);
        }
        // Only for files with a user password: leaving it out and giving a wrong one must be told
        // apart by their error codes.
        if (password) {
            PageQueryResult result = {0, 0, 0, 0, 0, 0, 0, 0};
            EXPECT_EQ(queryPdfPage(file.path.c_str(), &result, 72, 72, 1, nullptr, 0), kErrorPdfOpen);
            EXPECT_EQ(queryPdfPage(file.path.c_str(), &result, 72, 72, 1, "wrong", 0), kErrorPasswordWrong);
        }
    }
    RecordProperty("classicXrefFiles", classic);
    RecordProperty("xrefStreamFiles", streams);
    std::printf("real-world files: %d with a classic cross-reference table, %d with a cross-reference stream "
                "(%d pages checked); %d qpdf could not read, %d rewrites qpdf refused\n",
                classic, streams, pagesChecked, unreadable, int(corpus.refused.size()));
    for (const std::string& what : corpus.refused)
        std::printf("  refused: %s\n", what.c_str());
    // Both kinds must have turned up, or the run would have compared only one way of storing
    // cross-references.
    EXPECT_GT(classic, 0);
    EXPECT_GT(streams, 0);
}

}  // namespace
}  // namespace vn
