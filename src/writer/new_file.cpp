/*
 * Writes a complete one-page PDF from the header to the trailer. The order matters, because object
 * offsets are known only once the output has reached them: the own-file block goes out early with
 * a gap for the Pages offset, which is patched after the page group. The cross-reference table
 * follows the last object and is built from the offsets gathered in the context. The new file's
 * numbers are put into the context at the end, so they are set only on success.
 */
#include "platform/redirected_io.h"
#include "vnpdf/results.h"
#include "writer/own_file.h"
#include "writer/page_writer.h"
#include "writer/pdf_output.h"
#include "writer/raster_layout.h"
#include "writer/security.h"

#include <cstdio>
#include <cstdlib>

namespace vn {

namespace {

// Comparing instead of subtracting avoids integer overflow.
int compareObjectNumbers(const void* a, const void* b)
{
    int32_t left = static_cast<const ObjectOffsetEntry*>(a)->objectNumber;
    int32_t right = static_cast<const ObjectOffsetEntry*>(b)->objectNumber;
    return left < right ? -1 : left > right;
}

int32_t writeOwnFileBlock(SaveContext& context, int32_t lastGroupFirst, int32_t xrefSize)
{
    uint8_t block[kOwnFileBlockEnd - kOwnHeaderLength];
    // The leading zero holds the place of the Pages offset until writeNewFile patches it. Each
    // value is stored lowest byte first, so a first group object of 5 becomes 05 00 00 00 in bytes
    // 4 to 7.
    const uint32_t values[4] = {0, uint32_t(lastGroupFirst), uint32_t(xrefSize), kFileLengthPlaceholder};
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            block[4 * i + b] = uint8_t(values[i] >> (8 * b));
    block[16] = '\n';
    return writeBytes(context, block, sizeof block);
}

int32_t writeEncryptionObject(SaveContext& context)
{
    const SecurityState& security = context.security;
    char escaped[64];
    VN_TRY(beginObject(context, kEncryptObjectNumber));
    VN_TRY(writeFormat(context, kEncryptObjectStart, securityRevision(security)));
    // One buffer serves both values, so the owner value must be written out before the user value
    // is escaped into it.
    VN_TRY(writeBytes(context, escaped, uint32_t(escapeSecurityValue(security.ownerValue, escaped))));
    VN_TRY(writeText(context, kEncryptObjectMiddle));
    VN_TRY(writeBytes(context, escaped, uint32_t(escapeSecurityValue(security.userValue, escaped))));
    return writeFormat(context, kEncryptObjectEnd, security.permissions, security.version, security.keyLength * 8);
}

}  // namespace

int32_t writeNewFile(SaveContext& context)
{
    bool strong = context.security.enabled && context.security.strong;
    // Objects 1 to 3 are info, catalog and Pages; encryption takes one more number, which moves
    // the page group from 4 to 5.
    int32_t first = context.security.enabled ? 5 : 4;
    int32_t size = first + kPageGroupSize;

    VN_TRY(writeText(context, strong ? kOwnHeaderStrong : kOwnHeaderPlain));
    VN_TRY(writeOwnFileBlock(context, first, size));
    VN_TRY(beginObject(context, 1));
    VN_TRY(writeText(context, kInfoObject));
    VN_TRY(beginObject(context, 2));
    VN_TRY(writeText(context, kCatalogObject));
    VN_TRY(writePageGroup(context, first));

    int32_t pagesOffset = outputPosition(context);
    if (pagesOffset < 0)
        return kErrorShortWrite;
    VN_TRY(writeBlockValue(context.file, kPagesOffsetAt, uint32_t(pagesOffset)));
    // The patch moved the file position, so output has to return to the end. If the end is not
    // pagesOffset, the offset just stored would be wrong.
    if (redirectedSeek(context.file, 0, kSeekEnd) != pagesOffset)
        return kErrorShortWrite;
    VN_TRY(beginObject(context, 3));
    VN_TRY(writeFormat(context, kPagesObjectNew, first + kGroupPage));
    if (context.security.enabled)
        VN_TRY(writeEncryptionObject(context));

    int32_t xrefOffset = outputPosition(context);
    if (xrefOffset < 0)
        return kErrorShortWrite;
    auto* entries = static_cast<ObjectOffsetEntry*>(context.offsets.at(0));
    // Pages and encryption are written after the page group but have lower numbers, while the
    // table must list objects by number.
    std::qsort(entries, context.offsets.count, sizeof(ObjectOffsetEntry), compareObjectNumbers);
    VN_TRY(writeFormat(context, kXrefNewStart, size));
    for (uint32_t i = 0; i < context.offsets.count; ++i) {
        char digits[16];
        // Table entries have a fixed width: offset 1234 becomes 0000001234.
        std::snprintf(digits, sizeof digits, "%010d", entries[i].offset);
        VN_TRY(writeFormat(context, kXrefEntryNew, digits));
    }
    VN_TRY(writeFormat(context, kTrailerNewStart, size));
    if (context.security.enabled) {
        VN_TRY(writeText(context, kTrailerEncryptNew));
        char identifier[kIdentifierHexLength + 1];
        fileIdentifierHex(context.security, identifier);
        // A new file has no earlier revision, so both identifier strings are the same.
        VN_TRY(writeFormat(context, kTrailerIdNew, identifier, identifier));
    }
    VN_TRY(writeFormat(context, kTrailerNewEnd, xrefOffset));
    context.lastGroupFirst = first;
    context.xrefSize = size;
    context.pagesOffset = pagesOffset;
    return kSuccess;
}

}  // namespace vn
