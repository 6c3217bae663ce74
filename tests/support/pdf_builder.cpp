/*
 * Writes PDF files from object bodies, noting where each object starts so that the table and
 * startxref agree with the bytes. buildPdf does this for all of them; the page builders just
 * prepare bodies, in an order that has to match the object numbers written in their references.
 */
#include "support/pdf_builder.h"

#include <cstdio>

namespace vn::test {

std::string buildPdf(const std::vector<std::string>& objects, int root, const std::string& header)
{
    std::string pdf = header;
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is added, so it points at the object's number. The header counts
        // too: the default one of 9 bytes puts object 1 at offset 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    // The count includes the free entry of object 0, so two bodies give "0 3" here and /Size 3 in
    // the trailer.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " + std::to_string(root) +
           " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string buildPagesPdf(const std::vector<std::string>& mediaBoxes, const std::string& pageExtra)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (size_t i = 0; i < mediaBoxes.size(); ++i) {
        kids += std::to_string(i + 3) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBoxes[i] + " " + pageExtra + " >>");
    }
    // Filled in last because the kids come from the loop, while the place in the list has to be
    // object 2. Two boxes give "3 0 R 4 0 R" and /Count 2.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(mediaBoxes.size()) + " >>";
    return buildPdf(objects);
}

std::string buildBoxesPdf(const std::string& pageEntries, const std::string& pagesEntries)
{
    // Black on white, which every depth holds without halftoning; odd sizes
    // and places, one square across the origin.
    const std::string content = "0 g -101 -203 151 253 re f\n"
                                "17 23 101 57 re f\n"
                                "203 301 53 49 re f\n"
                                "401 99 121 83 re f\n"
                                "51 601 301 21 re f\n"
                                "333 333 5 5 re f\n"
                                "561 741 39 41 re f\n";
    // No media box is written here, so one of the two arguments has to supply it. The content ends
    // in a newline, which /Length counts and which puts endstream on its own line.
    return buildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pagesEntries + " >>",
                     "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + pageEntries + " >>",
                     "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream"});
}

}  // namespace vn::test
