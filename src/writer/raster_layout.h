// The texts and fixed fields of the raster PDF files this writer makes and
// re-opens. Every text stands here once, byte for byte; the writer, the page
// updates and the readers of the layout share them.
#pragma once

#include <cstdint>

namespace vn {

// The 12-character token of the marker line that follows the version line.
constexpr char kOwnMarker[] = "vnpdfraster1";
constexpr char kOwnHeaderPlain[] = "%PDF-1.2\n%vnpdfraster1\n";
constexpr char kOwnHeaderStrong[] = "%PDF-1.4\n%vnpdfraster1\n";
constexpr uint32_t kOwnHeaderLength = 23;
static_assert(sizeof(kOwnMarker) - 1 == 12, "the marker token has 12 characters");
static_assert(sizeof(kOwnHeaderPlain) - 1 == kOwnHeaderLength, "own header is 23 bytes");
static_assert(sizeof(kOwnHeaderStrong) - 1 == kOwnHeaderLength, "own header is 23 bytes");

// OwnFileBlock: four little-endian 32-bit values and a line feed after the header.
constexpr uint32_t kPagesOffsetAt = 23;
constexpr uint32_t kLastGroupFirstAt = 27;
constexpr uint32_t kXrefSizeAt = 31;
constexpr uint32_t kFileLengthAt = 35;
constexpr uint32_t kOwnFileBlockEnd = 40;
constexpr uint32_t kFileLengthPlaceholder = 11;

// Objects of a page group, counted from its first object N.
constexpr int32_t kPageGroupSize = 7;
enum PageGroupObject : int32_t {
    kGroupPage = 0,
    kGroupContents = 1,
    kGroupContentsLength = 2,
    kGroupImage = 3,
    kGroupImageLength = 4,
    kGroupPalette = 5,
    kGroupPaletteLength = 6,
};

// Fixed objects of a new file.
constexpr char kInfoObject[] = "1 0 obj\n<<\n/Producer ()\n>>\nendobj\n";
constexpr char kCatalogObject[] = "2 0 obj\n<<\n/Type /Catalog\n/Pages 3 0 R\n>>\nendobj\n";
constexpr char kPagesObjectNew[] = "3 0 obj\n<<\n/Type /Pages\n/Count 1\n/Kids [%d 0 R ]\n>>\nendobj\n";
// Object 4, the encryption dictionary, around the escaped O and U strings.
constexpr char kEncryptObjectStart[] = "4 0 obj\n<<\n/Filter /Standard\n/R %d\n/O (";
constexpr char kEncryptObjectMiddle[] = ")\n/U (";
constexpr char kEncryptObjectEnd[] = ")\n/P %d /V %d /Length %d\n>>\nendobj\n";
constexpr int32_t kEncryptObjectNumber = 4;
// Object 1 as the updates write it again.
constexpr char kInfoObjectUpdate[] = "1 0 obj\r<< \r/Producer ()\r>> \rendobj\r";

// Where the page count's digits start in object 3, in both line-end forms,
// and where the kids start after d count digits (kKidsAt + d).
constexpr uint32_t kPageCountAt = 31;
constexpr uint32_t kKidsAt = 39;

// The page group's objects, always with line feeds.
constexpr char kPageObject[] =
    "%d 0 obj\n<<\n/Type /Page\n/MediaBox [ 0 0 %d %d ]\n/Parent 3 0 R\n/Resources <<\n/XObject <<\n"
    "/Im%d %d 0 R\n>>\n/ProcSet [ /PDF /Image%s ]\n>>\n/Contents %d 0 R\n>>\nendobj\n";
constexpr char kContentsObjectStart[] = "%d 0 obj\n<<\n/Length %d 0 R\n>>\nstream\n";
constexpr char kContentsData[] = "q\n%d 0 0 %d 0 0 cm\n/Im%d Do\nQ";
constexpr char kStreamEnd[] = "\nendstream\nendobj\n";
constexpr char kImageStreamEnd[] = "\rendstream\nendobj\n";
constexpr char kLengthObject[] = "%d 0 obj\n%d\nendobj\n";
constexpr char kPaletteObjectStart[] = "%d 0 obj\n<<\n/Length %d 0 R\n%s>>\nstream\n";
constexpr char kPaletteFilterNone[] = "\n";
constexpr char kPaletteFilterAscii85[] = "/Filter [ /ASCII85Decode ]\n";
constexpr char kPaletteFilterAsciiHex[] = "/Filter [ /ASCIIHexDecode ]\n";
// The palette of an image of more than 8 bits per pixel.
constexpr char kNoPaletteData[] = "A";

#define VN_IMAGE_HEAD "%d 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Name /Im%d\n/Width %d\n/Height %d\n" \
                      "/BitsPerComponent %d\n/Length %d 0 R\n"
constexpr char kImageObjectRgb[] = VN_IMAGE_HEAD "/ColorSpace /DeviceRGB\n";
constexpr char kImageObjectGray[] = VN_IMAGE_HEAD "/ColorSpace /DeviceGray\n";
constexpr char kImageObjectMono[] = VN_IMAGE_HEAD "/ColorSpace [/DeviceGray]\n";
constexpr char kImageObjectIndexed[] = VN_IMAGE_HEAD "/ColorSpace [ /Indexed /DeviceRGB %d %d 0 R ]\n";
#undef VN_IMAGE_HEAD

constexpr char kDecodeParmsG3OneD[] = "/DecodeParms [ %s <<\n/Columns %d\n>> ]\n";
constexpr char kDecodeParmsG3TwoD[] = "/DecodeParms [ %s <<\n/K 1\n/Columns %d\n>> ]\n";
constexpr char kDecodeParmsG4[] = "/DecodeParms [ %s <<\n/K -1\n/Columns %d\n>> ]\n";

// The image's filter line and its four pieces.
constexpr char kFilterLine[] = "%s%s%s%sstream\n";
constexpr char kFilterOpenPlain[] = " ";
constexpr char kFilterOpen[] = "/Filter [";
constexpr char kWrapFilterNone[] = " ";
constexpr char kWrapFilterAscii85[] = " /ASCII85Decode  ";
constexpr char kWrapFilterAsciiHex[] = " /ASCIIHexDecode ";
constexpr char kCodecFilterRaw[] = " ";
constexpr char kCodecFilterJpeg[] = " /DCTDecode ";
constexpr char kCodecFilterLzw[] = " /LZWDecode ";
constexpr char kCodecFilterFax[] = " /CCITTFaxDecode ";
constexpr char kFilterClosePlain[] = ">>\n";
constexpr char kFilterClose[] = "]\n>>\n";

// Cross-reference section and trailer of a new file.
constexpr char kXrefNewStart[] = "xref\n0 %d\n0000000000 65535 f \n";
constexpr char kXrefEntryNew[] = "%s 00000 n \n";
constexpr char kTrailerNewStart[] = "trailer\n<<\n/Size %d\n/Root 2 0 R\n/Info 1 0 R\n";
// The two lines of an encrypted file's trailer; the /ID line takes the file
// identifier's 32 hexadecimal digits in both its strings.
constexpr char kTrailerEncryptNew[] = "/Encrypt 4 0 R\n";
constexpr char kTrailerIdNew[] = "/ID[<%s><%s>]\n";
constexpr char kTrailerNewEnd[] = ">>\nstartxref\n%d\n%%%%EOF\n";
constexpr uint32_t kXrefEntryLength = 20;

// Incremental updates: carriage returns, with "\r\n" only at the end of
// cross-reference entries.
constexpr char kPagesObjectUpdateStart[] = "3 0 obj\r<<\r/Type /Pages\r/Count %d\r/Kids [";
constexpr char kKidReference[] = "%d 0 R ";
constexpr char kPagesObjectUpdateEnd[] = "]\r>>\rendobj\r";
constexpr char kPageObjectUpdate[] =
    "%d 0 obj\r<<\r/Type /Page\r/MediaBox [ 0 0 %d %d ]\r/Parent 3 0 R\r/Resources <<\r/XObject <<\r"
    "/Im%d %d 0 R\r>>\r/ProcSet [ /PDF /Image%s ]\r>>\r/Contents %d 0 R\r>>\rendobj\r";
constexpr char kXrefUpdateStart[] = "xref\r0 %d\r0000000000 65535 f\r\n";
constexpr char kXrefEntryUpdate[] = "%s 00000 n\r\n";
constexpr char kXrefFreedEntry[] = "0000000000 00001 f\r\n";
constexpr char kXrefSubsectionPages[] = "3 1 \r";
constexpr char kXrefSubsectionGroup[] = "%d 7 \r";
constexpr char kXrefSubsectionDeleted[] = "%d 1 \r";
// The replace update's subsections carry no space before the line end.
constexpr char kXrefSubsectionReplaced[] = "%d 2\r";
constexpr char kXrefSubsectionReplaceGroup[] = "%d 7\r";
constexpr char kTrailerUpdateStart[] = "trailer\r<<\r/Size %d\r/Info 1 0 R \r/Root 2 0 R \r";
constexpr char kTrailerUpdateEnd[] = "/Prev %d \r>>\rstartxref\r%d\r%%%%EOF\r";
constexpr char kTrailerReplaceStart[] = "trailer\r<<\r/Size %d\r/Info 1 0 R\r/Root 2 0 R\r/Prev %d\r";
constexpr char kTrailerReplaceEnd[] = ">>\rstartxref\r%d\r%%%%EOF\r";
// What a deletion looks for in the previous trailer of an encrypted file.
constexpr char kEncryptEntry[] = "/Encrypt 4 0 R";
constexpr char kIdEntryStart[] = "/ID[<";
constexpr uint32_t kIdentifierHexLength = 32;
// An append's or insert's form of the encrypted trailer's two lines (a
// replace takes the new-file form above).
constexpr char kTrailerEncryptUpdate[] = "/Encrypt 4 0 R\r";
constexpr char kTrailerIdUpdate[] = "/ID[<%s><%s>]\r";

// Page lists are read for 1 to 9999 pages (four count digits).
constexpr int32_t kMaxPageCount = 9999;

}  // namespace vn
