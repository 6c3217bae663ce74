// The same stream fed in one piece, in 1024-byte chunks, one byte at a
// time and in random pieces gives the same record. The streams are real
// files: the fixtures (made by groff, ps2epsi and Ghostscript, or shipped
// with installed packages), files Ghostscript's converters make here and
// now, and the PostScript manuals of installed packages.
#include "dsc_test_support.h"
#include "support/filter_library.h"
#include "support/folder_entries.h"
#include "support/ghostscript_conversions.h"
#include "support/gzip_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vn::test {
namespace {

// The name is the key that find looks up: the plain file name for a fixture, gs- and the output
// name for a file made here, the full path for a manual.
struct RealFile {
    std::string name;
    std::string bytes;
};

void addFolder(std::vector<RealFile>* files, const std::string& folder)
{
    for (const std::string& name : folderEntries(folder)) {
        std::string bytes = readFile(folder + "/" + name);
        if (!bytes.empty())
            files->push_back({name, bytes});
    }
}

// A three-page PDF of three paper sizes, and what Ghostscript's PostScript
// and EPS writers make of it.
void addGhostscriptFiles(std::vector<RealFile>* files, const TempDir& dir)
{
    // The drawing is only the source of the PDF and does not join the corpus itself. Its page
    // sizes 612 x 792, 595 x 842 and 842 x 595 come back as the page bounding boxes that
    // GhostscriptPostScriptPages expects.
    dir.write("shapes.ps",
              "%!\n<< /PageSize [612 792] >> setpagedevice\n"
              "newpath 72 72 moveto 300 72 lineto 300 300 lineto closepath 0.2 setgray fill showpage\n"
              "<< /PageSize [595 842] >> setpagedevice\n"
              "newpath 100 100 50 0 360 arc 0.5 setgray fill showpage\n"
              "<< /PageSize [842 595] >> setpagedevice\n"
              "newpath 50 50 moveto 700 500 lineto 10 setlinewidth stroke showpage\n");
    std::string pdf = dir.file("shapes.pdf");
    // Without the PDF nothing is added and no failure is recorded; the tests that need the files
    // skip when find returns null.
    if (convertWithGhostscript("pdfwrite", dir.file("shapes.ps"), pdf) != 0)
        return;
    struct Made {
        const char* name;
        const char* device;
        const char* switches;
    };
    // The EPS output takes page 2 alone, because an EPS file describes a single page.
    const Made made[] = {
        {"ps2write.ps", "ps2write", ""},
        {"eps2write.eps", "eps2write", "-dFirstPage=2 -dLastPage=2"},
    };
    for (const Made& m : made) {
        if (convertWithGhostscript(m.device, pdf, dir.file(m.name), m.switches) == 0)
            files->push_back({std::string("gs-") + m.name, readFile(dir.file(m.name))});
    }
}

// The PostScript manuals of packages that the install step brings.
void addInstalledManuals(std::vector<RealFile>* files)
{
    const char* manuals[] = {"/usr/share/doc/camlidl/camlidl-1.04.doc.ps.gz", "/usr/share/doc/gri/refcard.ps.gz",
                             "/usr/share/doc/gri/cmdrefcard.ps.gz"};
    for (const char* path : manuals) {
        std::string bytes = gunzipped(path, 4u * 1024 * 1024);
        // A failure lands on whichever test calls corpus first, as the list is built then.
        EXPECT_FALSE(bytes.empty()) << path << " is installed by scripts/install-deps.sh";
        // Manuals over 2 MiB stay out: each corpus file is scanned many times over, once a byte at
        // a time.
        if (!bytes.empty() && bytes.size() <= 2u * 1024 * 1024)
            files->push_back({path, bytes});
    }
}

// Built on the first call and then shared by the tests, so the conversions run once per process
// and pointers from find stay valid. The folder is static and declared first, because the lambda
// uses it while it fills the list.
const std::vector<RealFile>& corpus()
{
    static TempDir dir;
    static std::vector<RealFile> files = [] {
        std::vector<RealFile> all;
        addFolder(&all, std::string(VN_TEST_DATA_DIR) + "/dsc");
        if (havePeer("gs"))
            addGhostscriptFiles(&all, dir);
        addInstalledManuals(&all);
        return all;
    }();
    return files;
}

// The stream without its "%%EndComments" lines, so that the scan runs
// through every section.
std::string withoutEndComments(std::string bytes)
{
    // Only the last letter changes, at offset 12 of the 13 characters, which gives %%EndCommentz.
    // The length stays the same, so offsets found in the altered stream also hold in the original.
    for (size_t at = 0; (at = bytes.find("%%EndComments", at)) != std::string::npos; at += 13)
        bytes[at + 12] = 'z';
    return bytes;
}

// Every LF gets a CR before it, even one that has a CR already, so CR LF turns into CR CR LF.
// Offsets shift, so such a stream can be compared only with a reference of the same bytes.
std::string withCrLf(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (char c : bytes) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Cuts total into pieces of 1 to 3000 bytes that add up to it exactly, with the last one clipped
// to what is left. The same seed gives the same cuts, so a failure can be repeated; a total of 0
// gives no pieces.
std::vector<size_t> randomPieces(size_t total, uint32_t seed)
{
    std::vector<size_t> pieces;
    for (size_t done = 0; done < total;) {
        seed = seed * 1103515245u + 12345u;
        size_t n = 1 + (seed >> 8) % 3000;
        if (n > total - done)
            n = total - done;
        pieces.push_back(n);
        done += n;
    }
    return pieces;
}

// Scans the stream cut as pieces says (empty: one piece) and answers the
// finished record's differences from reference, or the record itself.
std::string compareCut(const std::string& bytes, const std::vector<size_t>& pieces, const DscScanner& reference)
{
    Session s;
    size_t at = 0;
    for (size_t n : pieces) {
        // The answer is ignored and feeding goes on, so pieces after the end of the header reach
        // the scanner too.
        dscFeed(s.get(), bytes.data() + at, uint32_t(n));
        at += n;
    }
    s.finish();
    return compareRecords(reference, *s.get());
}

void expectSameRecordHoweverCut(const std::string& name, const std::string& bytes)
{
    SCOPED_TRACE(name);
    Session whole;
    whole.feed(bytes);
    whole.finish();
    std::vector<size_t> kilobytes, single;
    // For 2500 bytes the pieces are 1024, 1024 and 452.
    for (size_t at = 0; at < bytes.size(); at += 1024)
        kilobytes.push_back(bytes.size() - at < 1024 ? bytes.size() - at : 1024);
    single.assign(bytes.size(), 1);
    EXPECT_EQ(compareCut(bytes, kilobytes, *whole.get()), "") << "1024-byte chunks";
    EXPECT_EQ(compareCut(bytes, single, *whole.get()), "") << "single bytes";
    EXPECT_EQ(compareCut(bytes, randomPieces(bytes.size(), uint32_t(bytes.size())), *whole.get()), "")
        << "random pieces";
}

TEST(Chunking, SameRecordHoweverTheInputIsCut)
{
    ASSERT_GE(corpus().size(), 8u);
    for (const RealFile& file : corpus()) {
        expectSameRecordHoweverCut(file.name, file.bytes);
        // Without its end line the header does not stop the scan, so pages and trailer are cut as
        // well.
        expectSameRecordHoweverCut(file.name + " without %%EndComments", withoutEndComments(file.bytes));
        expectSameRecordHoweverCut(file.name + " with CR LF", withCrLf(withoutEndComments(file.bytes)));
    }
}

// A whole-document scan reads the prolog, setup, pages and trailer of the
// stream as a scan of the stream without its "%%EndComments" line does,
// however the stream is cut; the header ends at that line, which is no
// unknown line (only a stray one elsewhere is).
TEST(Chunking, WholeDocumentScanGoesPastTheHeader)
{
    for (const RealFile& file : corpus()) {
        SCOPED_TRACE(file.name);
        // One reference serves both cuts. Its altered line keeps the length, so its offsets can be
        // compared directly with those of the original bytes.
        Session reference;
        reference.feed(withoutEndComments(file.bytes));
        reference.finish();
        const size_t headerEnd = file.bytes.find("%%EndComments");
        // The braces around the size make a list with one element, the whole stream as a single
        // piece, not a vector of that many zeros.
        const std::vector<size_t> cuts[] = {{file.bytes.size()}, randomPieces(file.bytes.size(), 7)};
        for (const std::vector<size_t>& pieces : cuts) {
            Session whole;
            whole->wholeDocument = 1;
            size_t at = 0;
            for (size_t n : pieces) {
                dscFeed(whole.get(), file.bytes.data() + at, uint32_t(n));
                at += n;
            }
            EXPECT_EQ(whole.finish(), reference.finish());
            if (headerEnd != std::string::npos && whole->isDsc) {
                // The expected offset is the first byte after the line end. With the comment at
                // 100 and CR LF at 113, the search gives 114 and the check for the pair moves it
                // to 115.
                size_t lineEnd = file.bytes.find_first_of("\r\n", headerEnd) + 1;
                if (file.bytes.compare(lineEnd - 1, 2, "\r\n") == 0)
                    ++lineEnd;
                EXPECT_EQ(whole->endComments, lineEnd);
            }
            EXPECT_EQ(whole->pagesValue, reference->pagesValue);
            // Stops on a difference, because the loop indexes both page lists by one count.
            ASSERT_EQ(whole->pageCount, reference->pageCount);
            for (uint32_t i = 0; i < whole->pageCount; ++i) {
                EXPECT_EQ(whole->pages[i].begin, reference->pages[i].begin) << "page " << i + 1;
                EXPECT_EQ(whole->pages[i].end, reference->pages[i].end) << "page " << i + 1;
                EXPECT_EQ(whole->pages[i].ordinal, reference->pages[i].ordinal) << "page " << i + 1;
            }
            EXPECT_EQ(whole->endProlog, reference->endProlog);
            EXPECT_EQ(whole->beginSetup, reference->beginSetup);
            EXPECT_EQ(whole->endSetup, reference->endSetup);
            EXPECT_EQ(whole->beginTrailer, reference->beginTrailer);
            EXPECT_EQ(whole->endTrailer, reference->endTrailer);
            for (const std::string& report : unknownReports(whole.log))
                EXPECT_FALSE(report.find("%%EndComments") != std::string::npos && report.find("Comments|") == 0)
                    << report;
        }
    }
    // A reset keeps the option.
    Session s;
    s->wholeDocument = 1;
    dscCreate(s.get());
    EXPECT_EQ(s->wholeDocument, 1);
    // Elsewhere feed answers 1 once the header has ended; here the scan must go on past it.
    EXPECT_NE(s.feed("%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%Page: 1 1\nshowpage\n%%Page: 2 2\nshowpage\n"), 1);
    s.finish();
    EXPECT_EQ(s->pageCount, 2u);
    // The three header lines take 15 + 11 + 14 = 40 bytes with their LFs.
    EXPECT_EQ(s->endComments, 40u);
}

TEST(Chunking, RealFilesAreRecognised)
{
    for (const RealFile& file : corpus()) {
        SCOPED_TRACE(file.name);
        Session s;
        s.feed(file.bytes);
        s.finish();
        EXPECT_EQ(s->isDsc, 1);
        ASSERT_NE(s->versionLine, nullptr);
        EXPECT_EQ(std::string(s->versionLine).substr(0, 10), "%!PS-Adobe");
    }
}

// Searches by exact name and returns null when there is none. A missing fixture is a failure for
// the callers, a missing Ghostscript output only a skip.
const RealFile* find(const std::string& name)
{
    for (const RealFile& file : corpus()) {
        if (file.name == name)
            return &file;
    }
    return nullptr;
}

TEST(Chunking, GhostscriptPostScriptPages)
{
    const RealFile* file = find("gs-ps2write.ps");
    if (!file)
        GTEST_SKIP() << "Ghostscript did not make the file";
    // This scan answers from the header alone, so the page records need the second one, of the
    // stream without its end line.
    Session header;
    EXPECT_EQ(header.feed(file->bytes), 1);
    EXPECT_EQ(header->pagesValue, 3);
    EXPECT_EQ(header->languageLevel, 2);
    ASSERT_NE(header->bbox, nullptr);

    Session all;
    all.feed(withoutEndComments(file->bytes));
    EXPECT_EQ(all.finish(), 0);
    ASSERT_EQ(all->pageCount, 3u);
    const int32_t sizes[3][2] = {{612, 792}, {595, 842}, {842, 595}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all->pages[i].ordinal, i + 1);
        ASSERT_NE(all->pages[i].bbox, nullptr);
        EXPECT_EQ(all->pages[i].bbox->urx, sizes[i][0]);
        EXPECT_EQ(all->pages[i].bbox->ury, sizes[i][1]);
        // The offset comes from the altered stream but is used in the original, which has the same
        // length.
        EXPECT_EQ(file->bytes.compare(all->pages[i].begin, 8, "%%Page: "), 0);
    }
    EXPECT_EQ(file->bytes.compare(all->beginProlog, 13, "%%BeginProlog"), 0);
    // The sections adjoin: the prolog ends where page 1 begins, the last page ends where the
    // trailer begins, and the trailer runs to the end of the file.
    EXPECT_EQ(all->endProlog, all->pages[0].begin);
    EXPECT_EQ(file->bytes.compare(all->beginTrailer, 9, "%%Trailer"), 0);
    EXPECT_EQ(all->pages[2].end, all->beginTrailer);
    EXPECT_EQ(all->endTrailer, file->bytes.size());
}

TEST(Chunking, GhostscriptEps)
{
    const RealFile* file = find("gs-eps2write.eps");
    if (!file)
        GTEST_SKIP() << "Ghostscript did not make the file";
    Session s;
    EXPECT_EQ(s.feed(file->bytes), 1);
    EXPECT_EQ(s->isEps, 1);
    ASSERT_NE(s->bbox, nullptr);
    EXPECT_GT(s->bbox->urx, s->bbox->llx);
    // Finishing after feed has answered 1 gives 0 and keeps the EPS flag.
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s->isEps, 1);
}

TEST(Chunking, GroffManualPage)
{
    const RealFile* file = find("groff-man-gzip.ps");
    ASSERT_NE(file, nullptr);
    Session s;
    s.feed(withoutEndComments(file->bytes));
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s->pagesValue, 6);
    EXPECT_EQ(s->pageCount, 6u);
    EXPECT_EQ(s->pageOrder, kDscOrderAscend);
    EXPECT_EQ(s->orientation, kDscPortrait);
    ASSERT_EQ(s->mediaCount, 1u);
    EXPECT_STREQ(s->media[0]->name, "Default");
    EXPECT_EQ(s->media[0]->width, 595);
    // Pointers are compared, so the default has to be the list's own entry, not an equal copy.
    EXPECT_EQ(s->defaultMedia, s->media[0]);
    EXPECT_NE(s->beginSetup, 0u);
    EXPECT_EQ(s->endSetup, s->pages[0].begin);
    EXPECT_STREQ(s->creator, "groff version 1.22.4");
    EXPECT_EQ(s.log.messages.size(), 0u);
}

TEST(Chunking, DosEpsFixture)
{
    const RealFile* file = find("dos-eps-drawing.eps");
    ASSERT_NE(file, nullptr);
    Session s;
    EXPECT_EQ(s.feed(file->bytes), 1);
    ASSERT_NE(s->epsHeader, nullptr);
    // The DOS EPS header takes 30 bytes; the PostScript follows it at once, then the TIFF preview,
    // which ends with the file.
    EXPECT_EQ(s->epsHeader->psBegin, 30u);
    EXPECT_EQ(s->epsHeader->tiffBegin, 30 + s->epsHeader->psLength);
    EXPECT_EQ(s->epsHeader->tiffBegin + s->epsHeader->tiffLength, file->bytes.size());
    EXPECT_EQ(s->isEps, 1);
    ASSERT_NE(s->bbox, nullptr);
    EXPECT_EQ(s->bbox->urx, 120);
    EXPECT_EQ(s->bbox->ury, 80);
}

TEST(Chunking, EpsiPreview)
{
    const RealFile* file = find("ps2epsi-drawing.epsi");
    ASSERT_NE(file, nullptr);
    std::string bytes = withoutEndComments(file->bytes);
    Session s;
    s.feed(bytes);
    s.finish();
    EXPECT_EQ(bytes.compare(s->beginPreview, 15, "%%BeginPreview:"), 0);
    // endPreview lies just past the line: 12 characters and one line-end byte make the 13 stepped
    // back.
    EXPECT_EQ(bytes.compare(s->endPreview - 13, 12, "%%EndPreview"), 0);
    // With the end line renamed, the preview is what ends the header.
    EXPECT_EQ(s->endComments, s->beginPreview);
}

TEST(Chunking, HandMadeFullStructure)
{
    const RealFile* file = find("pjl-preamble-full-structure.ps");
    ASSERT_NE(file, nullptr);
    Session s;
    s.feed(file->bytes);
    EXPECT_EQ(s.finish(), 0);
    EXPECT_EQ(s->hadCtrlD, 1);
    EXPECT_EQ(s->hadPjl, 1);
    // The title keeps its parentheses and escapes as they stand in the file: \( and \101 are not
    // decoded.
    EXPECT_STREQ(s->title, "(Escaped \\(title\\) \\101)");
    EXPECT_STREQ(s->creator, "hand made");
    EXPECT_EQ(s->pagesValue, 2);
    ASSERT_NE(s->bbox, nullptr);
    EXPECT_EQ(s->bbox->urx, 612);
    EXPECT_EQ(s->bbox->ury, 793);
    EXPECT_EQ(s->orientation, kDscPortrait);
    EXPECT_EQ(s->documentData, kDscDataClean7Bit);
    EXPECT_EQ(s->languageLevel, 2);
    ASSERT_EQ(s->mediaCount, 2u);
    EXPECT_STREQ(s->media[0]->name, "Letter");
    EXPECT_STREQ(s->media[1]->name, "a4");
    // "%%PaperSize:" finds the document medium renamed by the paper sizes.
    EXPECT_EQ(s->defaultMedia, s->media[0]);
    ASSERT_NE(s->viewMatrix, nullptr);
    ASSERT_EQ(s->pageCount, 2u);
    EXPECT_STREQ(s->pages[0].label, "one");
    EXPECT_EQ(s->pages[0].orientation, kDscLandscape);
    ASSERT_NE(s->pages[0].bbox, nullptr);
    EXPECT_EQ(s->pages[0].bbox->llx, 0);
    EXPECT_STREQ(s->pages[1].label, "two");
    EXPECT_EQ(s->pages[1].media, s->media[1]);
    EXPECT_EQ(s->embeddedDepth, 0);
    EXPECT_EQ(s.log.messages.size(), 0u);
}

}  // namespace
}  // namespace vn::test
