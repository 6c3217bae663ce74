#include "writer/page_update.h"

#include "pdf/password_check.h"
#include "pdf/pdf_array.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_object.h"
#include "pdf/pdf_string.h"
#include "pdf/xref_table.h"
#include "platform/named_file.h"
#include "platform/redirected_io.h"
#include "platform/system_services.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/results.h"
#include "writer/own_file.h"
#include "writer/page_writer.h"
#include "writer/pdf_output.h"
#include "writer/raster_layout.h"
#include "writer/section_chain.h"
#include "writer/security.h"
#include "writer/update_sections.h"

#include <cstring>
#include <initializer_list>

namespace vn {

namespace {

// The reader takes object numbers below its table's most entries, and the
// page list kids of up to seven digits (see readPageList): an update whose
// objects would go beyond would leave a file that does not open, and is
// refused.
constexpr int32_t kMaxObjectCount = kMaxXrefSize;
static_assert(kMaxObjectCount - 1 <= 9999999, "kids of up to seven digits");

int32_t settlePageMode(SaveContext& context)
{
    if (context.mode == kModeReplace)
        return context.pageNumber >= 1 && context.pageNumber <= context.pageCount ? kSuccess
                                                                                  : kErrorInvalidRequest;
    // Count digits beyond four would move the kids where no reader looks.
    if (context.pageCount >= kMaxPageCount)
        return kErrorInvalidRequest;
    if (context.mode == kModeInsert) {
        if (context.pageNumber > context.pageCount)
            context.mode = kModeAppend;
        else if (context.pageNumber < 1)
            context.pageNumber = 1;
    }
    return kSuccess;
}

// Holds the passwords and the named file of the password check; the
// passwords' bytes are overwritten before they are freed.
struct PasswordCheck {
    PdfString* owner = nullptr;
    PdfString* user = nullptr;
    char path[kNamedFileSize] = {};
    int32_t madeCopy = 0;
    ~PasswordCheck()
    {
        for (PdfString* password : {owner, user})
            if (password)
                sys::wipeMemory(password->chars, size_t(password->length));
        PdfString::destroy(owner);
        PdfString::destroy(user);
        releaseNamedFile(path, madeCopy);
    }
};

// lastGroupFirst and xrefSize move on by one group; the caller's commit
// writes them into the block.
int32_t advanceBlock(SaveContext& context, int32_t first)
{
    context.lastGroupFirst = first;
    context.xrefSize += kPageGroupSize;
    return kSuccess;
}

// The trailer lines of an encrypted update.
void addTrailerEncryption(SaveContext& context, UpdateTail& tail, const char* encryptLine, const char* idLine)
{
    if (!context.security.enabled)
        return;
    char identifier[kIdentifierHexLength + 1];
    fileIdentifierHex(context.security, identifier);
    tail.add("%s", encryptLine);
    tail.add(idLine, identifier, identifier);
}

// The first string of the newest trailer's /ID: the identifier the file's
// key was made with, and so the one its updates use and carry on, whatever
// its value (files of earlier versions of this writer share one). false
// unless it is 16 bytes, the only length this writer makes.
bool readFileIdentifier(const PdfDocument& document, uint8_t identifier[kFileIdentifierLength])
{
    if (!document.xref || !document.xref->trailer.is(ObjectKind::dictionary))
        return false;
    PdfObject ids;
    PdfObject first;
    document.xref->trailer.dictionaryValue()->lookup("ID", ids);
    if (ids.is(ObjectKind::array) && ids.arrayValue()->length >= 1)
        ids.arrayValue()->get(0, first);
    const PdfString* text = first.is(ObjectKind::string) ? first.stringValue() : nullptr;
    bool found = text && text->length == int32_t(kFileIdentifierLength);
    if (found)
        std::memcpy(identifier, text->chars, kFileIdentifierLength);
    first.release();
    ids.release();
    return found;
}

bool equalString(const PdfObject& value, const uint8_t* bytes, int32_t count)
{
    return value.is(ObjectKind::string) && value.stringValue() && value.stringValue()->length == kPasswordLength &&
           std::memcmp(value.stringValue()->chars, bytes, size_t(count)) == 0;
}

// Whether the state made from the request's passwords and settings is the
// file's own: the same revision, /P, /O and /U (its first 16 bytes from
// revision 3 on), and so the same file key. The document's table is the
// thread's current one while the document lives.
bool matchesFileSecurity(const PdfDocument& document, const SecurityState& security)
{
    if (!document.xref || !document.xref->trailer.is(ObjectKind::dictionary))
        return false;
    PdfObject encrypt;
    document.xref->trailer.dictionaryValue()->lookup("Encrypt", encrypt);
    bool same = false;
    if (encrypt.is(ObjectKind::dictionary)) {
        const PdfDictionary& dictionary = *encrypt.dictionaryValue();
        PdfObject revision, permissions, owner, user;
        dictionary.lookup("R", revision);
        dictionary.lookup("P", permissions);
        dictionary.lookup("O", owner);
        dictionary.lookup("U", user);
        int32_t r = securityRevision(security);
        same = revision.is(ObjectKind::integer) && revision.integerValue() == r &&
               permissions.is(ObjectKind::integer) && permissions.integerValue() == security.permissions &&
               equalString(owner, security.ownerValue, kPasswordLength) &&
               equalString(user, security.userValue, r == 2 ? kPasswordLength : 16);
        revision.release();
        permissions.release();
        owner.release();
        user.release();
    }
    encrypt.release();
    return same;
}

int32_t reopenAt(SaveContext& context, int32_t position)
{
    context.file = redirectedOpen(context.request->fileName, kOpenReadWrite, kModeWrite);
    if (context.file == -1)
        return kErrorCreateFailed;
    if (position >= 0 && redirectedSeek(context.file, position, kSeekStart) != position)
        return kErrorCreateFailed;
    return kSuccess;
}

}  // namespace

int32_t readExistingFile(SaveContext& context)
{
    int32_t file = context.file;
    VN_TRY(checkOwnFile(file));
    VN_TRY(readPageList(file, &context.pageList, &context.pageCount));
    VN_TRY(readPreviousSection(file, &context.prevStartxref));
    uint32_t lastGroupFirst;
    uint32_t xrefSize;
    VN_TRY(readBlockValue(file, kLastGroupFirstAt, &lastGroupFirst));
    VN_TRY(readBlockValue(file, kXrefSizeAt, &xrefSize));
    // Every operation keeps xrefSize one group beyond lastGroupFirst.
    if (lastGroupFirst < 4 || xrefSize != lastGroupFirst + kPageGroupSize)
        return kErrorNotOwnFile;
    if (xrefSize > uint32_t(kMaxObjectCount - kPageGroupSize))
        return kErrorInvalidRequest;
    context.lastGroupFirst = int32_t(lastGroupFirst);
    context.xrefSize = int32_t(xrefSize);
    return settlePageMode(context);
}

int32_t checkPasswords(SaveContext& context)
{
    const SaveRequest& request = *context.request;
    PasswordCheck check;
    if (request.ownerPassword[0] && !(check.owner = PdfString::create(request.ownerPassword)))
        return kErrorNoMemory;
    if (request.userPassword[0] && !(check.user = PdfString::create(request.userPassword)))
        return kErrorNoMemory;
    bool passwordGiven = check.owner || check.user;

    int32_t position = redirectedSeek(context.file, 0, kSeekCurrent);
    int32_t prepared = prepareNamedFile(request.fileName, context.file, check.path, &check.madeCopy);
    redirectedClose(context.file);
    context.file = -1;
    if (prepared == kErrorNoMemory)
        return kErrorNoMemory;
    if (prepared == kErrorTempCopy)
        return kErrorCreateFailed;
    if (prepared < 1)
        return prepared == kErrorReadFailed ? kErrorReadFailed : kErrorPdfOpen;

    PdfString* name = PdfString::create(check.path);
    if (!name)
        return kErrorNoMemory;
    // The pages themselves are not needed: one is kept, the others counted.
    PdfDocument* document = PdfDocument::open(name, check.owner, check.user, kOpenForModification,
                                              int32_t(request.strongKey), 1);
    if (!document) {
        PdfString::destroy(name);
        return kErrorNoMemory;
    }
    bool ok = document->ok != 0;
    bool encrypted = document->encrypted != 0;
    // A new section's /Prev names the newest one: on top of a chain that
    // reads only through a rebuild it would leave a file no reader opens.
    bool rebuilt = document->xref && !chainReadsWithoutRebuild(*document->xref);
    bool sameSecurity = false;
    uint8_t identifier[kFileIdentifierLength];
    if (ok && encrypted && passwordGiven && readFileIdentifier(*document, identifier)) {
        setUpSecurity(context.security, request, identifier);
        sameSecurity = matchesFileSecurity(*document, context.security);
    }
    PdfDocument::destroy(document);

    VN_TRY(reopenAt(context, position));
    if (rebuilt)
        return kErrorNotOwnFile;
    if (!ok)
        return !encrypted ? kErrorPdfOpen : passwordGiven ? kErrorPasswordWrong : kErrorPasswordMissing;
    // Passwords for a file without encryption would put /Encrypt into a
    // trailer whose object 4 is a page.
    if (passwordGiven && !encrypted)
        return kErrorInvalidRequest;
    // Pages of an encrypted file must be encrypted as the file says; with no
    // password, or settings other than the file's, they would not decrypt.
    if (encrypted && !passwordGiven)
        return kErrorPasswordMissing;
    if (encrypted && !sameSecurity) {
        clearSecurity(context.security);
        return kErrorPasswordWrong;
    }
    return kSuccess;
}

// The page group goes before the tail that links it into the page tree, so
// that a file whose update stops part way shows its earlier pages to every
// reader, rebuilding ones included.
int32_t writeAppendSection(SaveContext& context)
{
    int32_t first = context.lastGroupFirst + kPageGroupSize;
    int32_t insertAt = context.mode == kModeInsert ? context.pageNumber - 1 : context.pageCount;
    VN_TRY(writeInfoUpdate(context));
    context.imageIndex = context.pageCount + 1;
    VN_TRY(writePageGroup(context, first));

    UpdateTail tail(context);
    VN_TRY(tail.addPagesObject(context.pageCount + 1, -1, first + kGroupPage, insertAt));
    int32_t xrefOffset;
    tail.addXrefStart(&xrefOffset);
    tail.add("%s", kXrefSubsectionPages);
    tail.addXrefEntries(3, 1);
    tail.add(kXrefSubsectionGroup, first);
    tail.addXrefEntries(first, kPageGroupSize);
    tail.add(kTrailerUpdateStart, context.xrefSize + kPageGroupSize);
    addTrailerEncryption(context, tail, kTrailerEncryptUpdate, kTrailerIdUpdate);
    tail.add(kTrailerUpdateEnd, context.prevStartxref, xrefOffset);
    VN_TRY(tail.write());
    return advanceBlock(context, first);
}

int32_t writeReplaceSection(SaveContext& context)
{
    const SaveRequest& request = *context.request;
    int32_t first = context.lastGroupFirst + kPageGroupSize;
    int32_t replaced = *static_cast<const int32_t*>(context.pageList.at(uint32_t(context.pageNumber - 1)));
    VN_TRY(writeInfoUpdate(context));
    context.imageIndex = 1;
    VN_TRY(writePageGroup(context, first));

    int32_t pointWidth;
    int32_t pointHeight;
    pageSizeInPoints(context, &pointWidth, &pointHeight);
    UpdateTail tail(context);
    context.replacedOffset = tail.position();
    tail.beginObject(replaced);
    tail.add(kPageObjectUpdate, replaced, pointWidth, pointHeight, context.imageIndex, first + kGroupImage,
             request.bitsPerPixel > 8 ? "C" : "I", first + kGroupContents);
    int32_t xrefOffset;
    tail.addXrefStart(&xrefOffset);
    tail.add(kXrefSubsectionReplaced, replaced);
    tail.addXrefEntries(replaced, 1);
    tail.add("%s", kXrefFreedEntry);
    tail.add(kXrefSubsectionReplaceGroup, first);
    tail.addXrefEntries(first, kPageGroupSize);
    tail.add(kTrailerReplaceStart, context.xrefSize + kPageGroupSize, context.prevStartxref);
    addTrailerEncryption(context, tail, kTrailerEncryptNew, kTrailerIdNew);
    tail.add(kTrailerReplaceEnd, xrefOffset);
    VN_TRY(tail.write());
    return advanceBlock(context, first);
}

int32_t writePageUpdate(SaveContext& context)
{
    return context.mode == kModeReplace ? writeReplaceSection(context) : writeAppendSection(context);
}

}  // namespace vn
