/*
 * Assembles PDF text whose structure makes a reader repeat work, nest deeply or scan far. Some
 * builders hand object bodies to buildPdf, which numbers them by position and writes the table;
 * the others write the bytes themselves, because they go without a table or need offsets of their
 * own. The two section chains start from onePageWithTable and end with newestSection, whose
 * startxref tells the reader where to begin.
 */
#include "support/hostile_pdfs.h"

#include <cstdio>
#include <vector>

#include "support/pdf_builder.h"

namespace vn::test {

namespace {

std::string fontDictionaries(int fonts)
{
    std::string text;
    for (int i = 0; i < fonts; ++i) {
        text += "/F" + std::to_string(i) + " << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Widths [";
        for (int w = 0; w < 20; ++w)
            text += std::to_string(500 + w) + " ";
        text += "] >> ";
    }
    return "<< /Font << " + text + ">> /ProcSet [/PDF /Text] >>";
}

// All levels open before the first one closes. With levels 2 and lengthFrom 4 the body is "<<
// /Length 4 0 R /A << /Length 4 0 R /A 1 >> stream", a newline and " >> stream"; no level gets an
// endstream.
std::string nestedStreams(int levels, int lengthFrom)
{
    std::string ref = std::to_string(lengthFrom) + " 0 R";
    std::string body;
    for (int i = 0; i < levels; ++i)
        body += "<< /Length " + ref + " /A ";
    body += "1";
    for (int i = 0; i < levels; ++i)
        body += " >> stream\n";
    return body;
}

}  // namespace

// The nested body is fourth in the list and so becomes object 4, the number it must name to refer
// to itself. With pair, object 4 names 5 and the added object 5 names 4; moving an entry in the
// list would break both references.
std::string lengthFromItsOwnObject(int levels, bool pair)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /Resources 4 0 R /MediaBox [0 0 612 792] >>",
        nestedStreams(levels, pair ? 5 : 4),
    };
    if (pair)
        objects.push_back(nestedStreams(levels, 4));
    return buildPdf(objects);
}

std::string pagesSharingResources(int pages, int fonts)
{
    // The empty second entry keeps number 2 for the Pages node until the kids are known. The
    // shared resources are object 3, so page i becomes object i + 4: three pages give the kids "4
    // 0 R 5 0 R 6 0 R".
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", fontDictionaries(fonts)};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(i + 4) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /Resources 3 0 R /MediaBox [0 0 612 792] >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return buildPdf(objects);
}

// /Count equals times although object 3 is the one page in the file, so the count agrees with the
// length of the kids array and not with the number of page objects.
std::string kidsNamingOnePage(int times, int fonts)
{
    std::string kids;
    for (int i = 0; i < times; ++i)
        kids += "3 0 R ";
    return buildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(times) + " >>",
        "<< /Type /Page /Parent 2 0 R /Resources " + fontDictionaries(fonts) + " /MediaBox [0 0 612 792] >>",
    });
}

std::string openBrackets(size_t count)
{
    // Nothing closes the brackets, so the " >>" after them falls inside the innermost array and
    // not at the end of the catalog.
    return buildPdf({"<< /Type /Catalog /Pages 2 0 R /Foo " + std::string(count, '[') + " >>"});
}

std::string numbersInOneArray(size_t count)
{
    std::string numbers;
    // Each number takes two bytes, a digit and a space, so this one reservation holds the whole
    // text.
    numbers.reserve(count * 2);
    for (size_t i = 0; i < count; ++i)
        numbers += "0 ";
    return buildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /Foo [" + numbers + "] /MediaBox [0 0 612 792] >>",
    });
}

std::string nestedBrackets(int depth)
{
    return buildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /Foo " + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') +
            " /MediaBox [0 0 612 792] >>",
    });
}

std::string trailersToTheEnd(int count)
{
    std::string pdf = "%PDF-1.4\n";
    // The key /A gets no value and no ">>", so the next trailer keyword lies inside this
    // dictionary. A reader that starts again at each keyword goes through count, then count - 1,
    // then count - 2 groups, which grows with the square of count.
    for (int i = 0; i < count; ++i)
        pdf += "trailer\n<< /Root 1 0 R /A\n";
    return pdf;
}

std::string arraysLeftOpenAfterAnXrefStream(int count, int padding)
{
    std::string pdf = "%PDF-1.5\n"
                      "1 0 obj\n<< /Type /XRef /Size 5 /W [1 1 1] /Root 2 0 R /Length 3 >>\nstream\n";
    // The length is given because the bytes include zeros, which would end a plain C string early.
    // Three bytes match both /Length 3 and the one-byte fields of /W [1 1 1].
    pdf.append("\x01\x00\x00", 3);
    pdf += "\nendstream\nendobj\n"
           "2 0 obj\n<< /Type /Catalog /Pages 3 0 R >>\nendobj\n"
           "3 0 obj\n<< /Type /Pages /Kids [4 0 R] /Count 1 >>\nendobj\n"
           "4 0 obj\n<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] >>\nendobj\n";
    std::string numbers;
    // Two bytes are added at a time, so an odd padding is rounded up: 5 gives 6 bytes. Zero or
    // less gives none.
    while (int(numbers.size()) < padding)
        numbers += "0 ";
    for (int i = 0; i < count; ++i)
        pdf += std::to_string(5 + i) + " 0 obj\n[ " + numbers + "\n";
    return pdf;
}

namespace {

// One page and its table; chain then adds the sections given their offsets
// (newest first), each naming the next as its "Prev", the last the table.
std::string onePageWithTable(size_t* table)
{
    std::string pdf = "%PDF-1.4\n";
    const char* objects[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"};
    size_t offsets[3];
    for (int i = 0; i < 3; ++i) {
        offsets[i] = pdf.size();
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    *table = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[32];
        // The space before the newline brings the entry to 20 bytes, the fixed size a classic
        // table needs for a reader to find entries by multiplication.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    // There is no startxref here: newestSection writes it at the very end, where readers look for
    // it.
    return pdf + "trailer\n<< /Size 4 /Root 1 0 R >>\n";
}

// A section of fixed length naming prev.
std::string minimalSection(size_t prev)
{
    char text[64];
    // Ten padded digits keep every section at 33 bytes for any offset below ten billion, which
    // lets sectionChainAcrossWindows work out all places before it writes a section.
    std::snprintf(text, sizeof text, "xref trailer<</Prev %010zu>>\n", prev);
    return text;
}

std::string newestSection(size_t prev, size_t at)
{
    return "xref\ntrailer\n<< /Size 4 /Root 1 0 R /Prev " + std::to_string(prev) + " >>\nstartxref\n" +
           std::to_string(at) + "\n%%EOF\n";
}

}  // namespace

// Each section points back to the one written just before it. With two sections at A and B after a
// table at T, the reader goes from the newest to B, then A, then T.
std::string sectionChain(int sections)
{
    size_t prev = 0;
    std::string pdf = onePageWithTable(&prev);
    for (int i = 0; i < sections; ++i) {
        size_t at = pdf.size();
        pdf += minimalSection(prev);
        prev = at;
    }
    return pdf + newestSection(prev, pdf.size());
}

std::string sectionChainAcrossWindows(int sections)
{
    size_t table = 0;
    std::string pdf = onePageWithTable(&table);
    const size_t length = minimalSection(0).size();
    // The first run has room for the odd section out, and 128 KB of spaces follow it. Five
    // sections put steps 0, 2 and 4 in the first run (99 bytes) and steps 1 and 3 in the second.
    const size_t runs[2] = {pdf.size(), pdf.size() + size_t(sections + 1) / 2 * length + (size_t(128) << 10)};
    // Chain step i stands in run i % 2, at place i / 2 of it.
    std::vector<size_t> offsets;
    for (int i = 0; i < sections; ++i)
        offsets.push_back(runs[i % 2] + size_t(i / 2) * length);
    // The file gets its full size first, filled with spaces, so that sections can be put in place
    // in chain order rather than in file order.
    pdf.resize(runs[1] + size_t(sections / 2) * length, ' ');
    // The replacement has the same length as what it replaces, so the offsets worked out above
    // stay right. Step i names step i + 1, and the last step names the table.
    for (int i = 0; i < sections; ++i)
        pdf.replace(offsets[size_t(i)], length, minimalSection(i + 1 < sections ? offsets[size_t(i) + 1] : table));
    // Step 0 is the first older section the reader meets; with no sections the newest one names
    // the table directly.
    return pdf + newestSection(sections ? offsets[0] : table, pdf.size());
}

std::string catalogsWithoutAPageTree(int count, bool leftOpen)
{
    std::string pdf = "%PDF-1.4\n"
                      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\nendobj\n";
    for (int i = 0; i < count; ++i) {
        // Numbers go on after the three objects of the real page. With count 2, object 4 names 5
        // and object 5 names 6, which is not in the file, so the chain ends without reaching a
        // page tree.
        pdf += std::to_string(4 + i) + " 0 obj\n<< /Type /Catalog /Pages " + std::to_string(5 + i) + " 0 R";
        // Left open, each dictionary takes in the objects written after it.
        pdf += leftOpen ? "\n" : " >>\nendobj\n";
    }
    return pdf;
}

}  // namespace vn::test
