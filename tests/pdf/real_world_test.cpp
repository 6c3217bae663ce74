// Files no one here wrote: PDFs shipped in the packages the install step
// brings, Ghostscript's pdfwrite output of their PostScript manuals and of a
// page drawn here, and qpdf's rewrites of both. Every one with a classic cross-reference table must give the page
// count, media box, crop box and rotation that qpdf reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "json_reader.h"
#include "pdf/page_query.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "pdf_fixtures.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

namespace vn {
namespace {

using test::JsonValue;

struct CorpusFile {
    std::string path;
    std::string origin;
};

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            result.push_back(line);
    return result;
}

using test::shellQuoted;

std::string baseName(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    for (const char* suffix : {".gz", ".pdf", ".ps"})
        if (name.size() > std::strlen(suffix) && name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
            name.erase(name.size() - std::strlen(suffix));
    return name;
}

// The folder a package installed the file in, to tell equal file names apart.
std::string packageName(const std::string& path)
{
    size_t end = path.rfind('/');
    size_t start = path.rfind('/', end - 1);
    return path.substr(start + 1, end - start - 1);
}

// qpdf answers 3 when it wrote its output with warnings.
bool runQpdf(const std::string& arguments, const std::string& out)
{
    test::runCommand("qpdf " + arguments + " >/dev/null 2>&1; [ $? -le 3 ]");
    return test::fileExists(out) && !test::readFile(out).empty();
}

// PDF files and PostScript manuals of packages that the install step brings.
const char* const kPackagedPdfs[] = {
    "/usr/share/doc/camlidl/camlidl-1.04.doc.pdf",     // camlidl-doc
    "/usr/share/doc/gri/gri.pdf.gz",                   // gri-pdf-doc
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",        // libtasn1-doc
    "/usr/share/doc/zlib1g-dev/crc-doc.1.0.pdf.gz",    // zlib1g-dev
};
const char* const kPackagedManuals[] = {
    "/usr/share/doc/camlidl/camlidl-1.04.doc.ps.gz",   // camlidl-doc
    "/usr/share/doc/gri/refcard.ps.gz",                // gri-pdf-doc
    "/usr/share/doc/gri/cmdrefcard.ps.gz",
};

// The files of the corpus: the named ones, or with VNPDF_CORPUS_ROOT set
// (make corpus) every PDF and PostScript manual found below that folder.
void corpusSources(std::vector<std::string>* pdfs, std::vector<std::string>* manuals)
{
    const char* root = std::getenv("VNPDF_CORPUS_ROOT");
    if (!root || !*root) {
        pdfs->assign(std::begin(kPackagedPdfs), std::end(kPackagedPdfs));
        manuals->assign(std::begin(kPackagedManuals), std::end(kPackagedManuals));
        return;
    }
    std::string found;
    test::runCommand("find " + shellQuoted(root) + " -name '*.pdf' -o -name '*.pdf.gz' 2>/dev/null | sort", &found);
    *pdfs = lines(found);
    found.clear();
    test::runCommand("find " + shellQuoted(root) + " -name '*.ps.gz' 2>/dev/null | sort", &found);
    *manuals = lines(found);
}

std::vector<CorpusFile> buildCorpus(const test::TempDir& dir)
{
    std::vector<CorpusFile> corpus;
    std::vector<std::string> shipped;
    std::vector<std::string> pdfs;
    std::vector<std::string> manuals;
    corpusSources(&pdfs, &manuals);
    for (const std::string& path : pdfs) {
        EXPECT_TRUE(test::fileExists(path)) << path << " is installed by scripts/install-deps.sh";
        std::string name = packageName(path) + "-" + baseName(path);
        std::string local = path;
        if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
            local = dir.file("pkg-" + name + ".pdf");
            if (test::runCommand("zcat " + shellQuoted(path) + " > " + shellQuoted(local)) != 0)
                continue;
        }
        corpus.push_back({local, "package: " + path});
        shipped.push_back(local);
    }

    // Ghostscript's pdfwrite output of the manuals and of a PostScript page
    // made here.
    std::vector<std::string> written;
    std::string drawn = dir.write("drawn.ps", "%!\n/Helvetica findfont 24 scalefont setfont\n"
                                              "1 1 3 { 72 exch 100 mul moveto (Page) show showpage } for\n");
    std::vector<std::pair<std::string, std::string>> sources = {{drawn, "drawn"}};
    for (const std::string& path : manuals) {
        std::string ps = dir.file("gs-" + packageName(path) + "-" + baseName(path) + ".ps");
        if (test::runCommand("zcat " + shellQuoted(path) + " > " + shellQuoted(ps)) == 0)
            sources.push_back({ps, path});
    }
    for (const auto& source : sources) {
        std::string pdf = source.first.substr(0, source.first.size() - 3) + ".pdf";
        if (test::runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + shellQuoted(pdf) + " " +
                             shellQuoted(source.first)) != 0)
            continue;
        corpus.push_back({pdf, "gs pdfwrite: " + source.second});
        written.push_back(pdf);
    }

    if (test::havePeer("qpdf")) {
        for (const std::string& path : shipped) {
            std::string out = dir.file("qpdf-classic-" + baseName(path) + ".pdf");  // names are unique already
            if (runQpdf("--object-streams=disable " + shellQuoted(path) + " " + shellQuoted(out), out))
                corpus.push_back({out, "qpdf --object-streams=disable of " + path});
        }
        for (const std::string& path : written) {
            struct Rewrite {
                const char* tag;
                const char* arguments;
            };
            const Rewrite rewrites[] = {
                {"linearized", "--linearize"},
                {"objstm", "--object-streams=generate"},
                {"rotated", "--rotate=+90:1 --rotate=-90:2-z"},
                {"qdf", "--qdf --object-streams=disable"},
            };
            for (const Rewrite& rewrite : rewrites) {
                std::string out = dir.file(std::string("qpdf-") + rewrite.tag + "-" + baseName(path) + ".pdf");
                if (runQpdf(std::string(rewrite.arguments) + " " + shellQuoted(path) + " " + shellQuoted(out), out))
                    corpus.push_back({out, std::string("qpdf ") + rewrite.arguments + " of " + path});
            }
        }
        if (written.size() >= 2) {
            std::string out = dir.file("qpdf-merged.pdf");
            if (runQpdf("--empty --pages " + shellQuoted(written[0]) + " " + shellQuoted(written[1]) + " -- " + shellQuoted(out), out))
                corpus.push_back({out, "qpdf --pages merge"});
        }
    }
    return corpus;
}

// Whether the newest cross-reference section is a classic "xref" table (and
// not a cross-reference stream).
bool hasClassicXref(const std::string& bytes)
{
    size_t header = bytes.substr(0, 1024).find("%PDF-");
    if (header == std::string::npos)
        header = 0;
    size_t tail = bytes.size() > 1024 ? bytes.size() - 1024 : 0;
    size_t at = bytes.rfind("startxref");
    if (at == std::string::npos || at < tail)
        return false;
    long offset = std::strtol(bytes.c_str() + at + 9, nullptr, 10);
    if (offset < 0 || size_t(offset) >= bytes.size() - header)
        return false;  // "startxref\r\n-1" and offsets past the end name no table
    size_t xref = header + size_t(offset);
    while (xref < bytes.size() && (bytes[xref] == '\r' || bytes[xref] == '\n'))
        ++xref;
    return bytes.compare(xref, 4, "xref") == 0;
}

struct PageFacts {
    double mediaBox[4] = {0, 0, 612, 792};
    double cropBox[4] = {0, 0, 0, 0};
    int rotate = 0;
};

// The pages as qpdf's JSON describes them, with attributes inherited
// through /Parent as the format defines.
class QpdfView {
public:
    bool load(const std::string& path)
    {
        std::string text;
        test::runCommand("qpdf --json --json-key=pages --json-key=qpdf " + shellQuoted(path) + " 2>/dev/null", &text);
        if (!test::parseJson(text, root_))
            return false;
        const JsonValue* objects = root_.get("qpdf");
        if (!objects || objects->items.size() < 2)
            return false;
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
            if (rotate && rotate->type == JsonValue::Type::number && rotate->number == std::floor(rotate->number))
                facts.rotate = ((int(rotate->number) % 360) + 360) % 360;
            result.push_back(facts);
        }
        return result;
    }

private:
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

    const JsonValue* inherited(const JsonValue* node, const char* key) const
    {
        for (int depth = 0; node && depth < 100; ++depth) {
            if (const JsonValue* value = node->get(key))
                return resolve(value);
            node = resolve(node->get("/Parent"));
        }
        return nullptr;
    }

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
    std::unordered_map<std::string, const JsonValue*> objects_;
};

std::string boxText(const double* b)
{
    char text[128];
    std::snprintf(text, sizeof text, "[%.4f %.4f %.4f %.4f]", b[0], b[1], b[2], b[3]);
    return text;
}

TEST(RealWorldFiles, TheTableSnifferSurvivesAnyTail)
{
    const struct {
        std::string bytes;
        bool classic;
    } cases[] = {
        {"%PDF-1.4\nxref\n0 1\nstartxref\n9\n%%EOF\n", true},
        {"%PDF-1.4\n1 0 obj<<>>stream\nstartxref\r\n-1\r\n%%EOF\r\n", false},
        {"%PDF-1.4\nstartxref\n99999999999999999999\n%%EOF", false},
        {"%PDF-1.4\nstartxref\n35\n", false},
        {"%PDF-1.4\nstartxref", false},
        {"startxref", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasClassicXref(c.bytes), c.classic) << c.bytes;
}

TEST(RealWorldFiles, AgreeWithQpdfOnPagesBoxesAndRotation)
{
    if (!test::havePeer("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    test::TempDir dir;
    std::vector<CorpusFile> corpus = buildCorpus(dir);
    if (corpus.empty())
        GTEST_SKIP() << "no PDF files found";

    int classic = 0;
    int streams = 0;
    int pagesChecked = 0;
    for (const CorpusFile& file : corpus) {
        SCOPED_TRACE(file.origin);
        std::string bytes = test::readFile(file.path);
        if (!hasClassicXref(bytes)) {
            // Not readable by this reader's table; it must still fail cleanly.
            ++streams;
            PageQueryResult result = {0, 0, 0, -1, 0, 0, 0};
            int32_t status = queryPdfPage(file.path.c_str(), &result, 72, 72, 1, nullptr, 1);
            EXPECT_TRUE(status == kSuccess || status == kErrorPdfOpen) << status;
            continue;
        }
        ++classic;
        QpdfView qpdf;
        ASSERT_TRUE(qpdf.load(file.path));
        std::vector<PageFacts> expected = qpdf.pages();

        test::OpenedDocument document(file.path);
        ASSERT_TRUE(document->ok);
        ASSERT_EQ(document->pageCount(), int32_t(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            const PageAttributes& attributes = document->page(int32_t(i + 1))->attributes;
            EXPECT_EQ(boxText(attributes.mediaBox), boxText(expected[i].mediaBox)) << "page " << i + 1;
            EXPECT_EQ(boxText(attributes.cropBox), boxText(expected[i].cropBox)) << "page " << i + 1;
            EXPECT_EQ(attributes.rotate, expected[i].rotate) << "page " << i + 1;
            ++pagesChecked;
        }

        int32_t last = int32_t(expected.size());
        for (int32_t page : {1, last}) {
            PageQueryResult result = {0, 0, 0, 0, 0, 0, 0};
            ASSERT_EQ(queryPdfPage(file.path.c_str(), &result, 72, 72, page, nullptr, 0), kSuccess);
            EXPECT_EQ(result.pageCount, last);
            const double* media = expected[size_t(page - 1)].mediaBox;
            EXPECT_NEAR(result.width, media[2] - media[0], 1e-3);
            EXPECT_NEAR(result.height, media[3] - media[1], 1e-3);
            EXPECT_EQ(result.rotate, expected[size_t(page - 1)].rotate);
        }
    }
    RecordProperty("classicXrefFiles", classic);
    RecordProperty("xrefStreamFiles", streams);
    std::printf("real-world files: %d with a classic cross-reference table (%d pages checked), "
                "%d with a cross-reference stream\n",
                classic, pagesChecked, streams);
    EXPECT_GT(classic, 0);
}

}  // namespace
}  // namespace vn
