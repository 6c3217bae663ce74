// Named files of the packages scripts/install-deps.sh installs: PDFs and
// PostScript manuals that no one here wrote.
#pragma once

namespace vn::test {

inline const char* const kShippedPdfs[] = {
    "/usr/share/doc/camlidl/camlidl-1.04.doc.pdf",
    "/usr/share/doc/gri/gri.pdf.gz",
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
};
inline const char* const kShippedPostScript[] = {
    "/usr/share/doc/camlidl/camlidl-1.04.doc.ps.gz",
    "/usr/share/doc/gri/cmdrefcard.ps.gz",
    "/usr/share/doc/gri/refcard.ps.gz",
};

}  // namespace vn::test
