// fltPdfFacts: version, encryption, the form of the cross-reference
// information and the page count of a PDF file, read by the PDF reader.
#include "vnpdf/pdf_facts.h"

#include <cstring>

#include "pdf/document_catalog.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_string.h"
#include "pdf/security_handler.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/xref_table.h"
#include "platform/heap.h"
#include "platform/system_services.h"
#include "vnpdf/results.h"

namespace vn {

namespace {

// The export hands on the reader's bits of what disagrees in "Perms" as they are.
static_assert(kPdfPermsAbsent == kPermsAbsent && kPdfPermsUndecrypted == kPermsUndecrypted &&
                  kPdfPermsPermissionsDiffer == kPermsPermissionsDiffer &&
                  kPdfPermsMetadataDiffers == kPermsMetadataDiffers,
              "the Perms bits of the export are the reader's");

// "1.7" into its two numbers; false when the text is no version.
bool parseVersion(const char* text, int32_t& major, int32_t& minor)
{
    // The tests stop at the first character that does not fit, so a short NUL-terminated text is
    // not read past its end. Anything after the third character is ignored: "1.75" gives 1 and 7.
    if (text[0] < '0' || text[0] > '9' || text[1] != '.' || text[2] < '0' || text[2] > '9')
        return false;
    major = text[0] - '0';
    minor = text[2] - '0';
    return true;
}

// A form without a case of its own is reported as classic.
int32_t reportedForm(int32_t form)
{
    switch (form) {
    case kXrefStream:
        return kPdfXrefStream;
    case kXrefHybrid:
        return kPdfXrefHybrid;
    case kXrefRebuilt:
        return kPdfXrefRebuilt;
    default:
        return kPdfXrefClassic;
    }
}

// There is no default case, so a compiler can warn when CryptMethod gains a value that is not
// handled here; such a value would be reported as unknown.
int32_t reportedMethod(CryptMethod method)
{
    switch (method) {
    case CryptMethod::none:
        return kPdfCryptNone;
    case CryptMethod::rc4:
        return kPdfCryptRc4;
    case CryptMethod::aesV2:
        return kPdfCryptAes128;
    case CryptMethod::aesV3:
        return kPdfCryptAes256;
    case CryptMethod::unknown:
        break;
    }
    return kPdfCryptUnknown;
}

// Takes the version from the header first and lets the catalog only raise it. A catalog that is no
// dictionary, or has no usable "Version" name, leaves the header's version standing.
void readVersion(PdfDocument& document, PdfFactsRequest& request)
{
    FileSliceStream& stream = *document.stream;
    // Eight bytes are read and the ninth stays 0, so header + 5 is a terminated text of at most
    // three characters.
    char header[9] = {};
    stream.seek(int32_t(stream.sliceStart()));
    for (int32_t i = 0; i < 8; ++i) {
        int32_t c = stream.readByte();
        header[i] = char(c < 0 ? 0 : c);
    }
    // An unreadable header counts as 0.0, which a valid catalog version above that then replaces.
    if (std::memcmp(header, "%PDF-", 5) != 0 || !parseVersion(header + 5, request.versionMajor, request.versionMinor))
        request.versionMajor = request.versionMinor = 0;

    // The catalog may name a newer version than the header does.
    PdfObject root;
    PdfObject version;
    document.xref->fetch(document.xref->rootNumber, document.xref->rootGeneration, root);
    if (root.is(ObjectKind::dictionary))
        root.dictionaryValue()->lookup("Version", version);
    int32_t major;
    int32_t minor;
    // parseVersion must come before the comparison, because it sets major and minor only when it
    // succeeds. Both are single digits, so 1.7 against 1.4 compares as 17 against 14.
    if (version.is(ObjectKind::name) && parseVersion(version.nameText(), major, minor) &&
        major * 10 + minor > request.versionMajor * 10 + request.versionMinor) {
        request.versionMajor = major;
        request.versionMinor = minor;
    }
    root.release();
    version.release();
}

// Opens the document, copies its facts into the request and destroys it on each path after a
// successful allocation. When the opening fails, encrypted is the only result field written.
int32_t describePdf(PdfFactsRequest* request)
{
    if (!request || !request->fileName)
        return kErrorInvalidRequest;
    request->encrypted = 0;
    bool withPassword = request->password[0] != '\0';
    // One byte longer than the request's field and zeroed, so a password that fills the field
    // completely still ends in a NUL.
    char password[sizeof request->password + 1] = {};
    std::memcpy(password, request->password, sizeof request->password);
    PdfDocument* document = PdfDocument::openForReading(request->fileName, withPassword ? password : nullptr, 1);
    // Wiped before the first return that follows, so no path leaves the copy on the stack.
    sys::wipeMemory(password, sizeof password);
    if (!document)
        return kErrorNoMemory;
    // Stored before ok is tested, so that a caller whose open failed can still see that the file
    // is encrypted.
    request->encrypted = document->encrypted;
    if (!document->ok) {
        PdfDocument::destroy(document);
        // An encrypted file opened without a password gives kErrorPdfOpen with encrypted set; the
        // password is blamed only when one was given.
        return withPassword && request->encrypted ? kErrorPasswordWrong : kErrorPdfOpen;
    }
    readVersion(*document, *request);
    request->pageCount = document->pageCount();
    request->xrefForm = reportedForm(document->xref->form);
    const SecurityHandler* security = document->xref->security;
    // Without a security handler the encryption fields become 0 and the method kPdfCryptNone, so
    // nothing from an earlier call remains in the request.
    request->encryptionVersion = security ? security->version : 0;
    request->encryptionRevision = security ? security->revision : 0;
    // keyLength counts bytes: 16 is reported as 128 bits.
    request->keyBits = security ? security->keyLength * 8 : 0;
    request->cryptMethod = security ? reportedMethod(security->streamMethod) : kPdfCryptNone;
    request->permsChecked = security ? security->permsChecked : 0;
    request->permsMismatch = security ? security->permsMismatch : 0;
    PdfDocument::destroy(document);
    return kSuccess;
}

}  // namespace

}  // namespace vn

extern "C" int32_t VN_STDCALL fltPdfFacts(PdfFactsRequest* request)
{
    // As the kernel's exports: a reading that ran out of memory says so,
    // rather than what it made of the file.
    vn::sys::clearOutOfMemory();
    int32_t result = vn::describePdf(request);
    // The flag outranks even kSuccess, as the fields may then come from an incomplete reading.
    return vn::sys::outOfMemory() ? vn::kErrorNoMemory : result;
}
