/*
 * Tests a file's cross-reference chain by letting the PDF reader open it by name as if for
 * modification. The caller's handle is given up for that time, then reopened and put back at its
 * old offset, so the caller can go on writing whatever the verdict.
 */
#include "writer/section_chain.h"

#include "pdf/password_check.h"
#include "pdf/pdf_document.h"
#include "pdf/stream/file_slice_stream.h"
#include "pdf/xref_table.h"
#include "platform/file_reader.h"
#include "platform/named_file.h"
#include "platform/redirected_io.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/results.h"

namespace vn {

// A rebuilt table fails even when its ok is set. One that is not ok still passes if it is
// encrypted and was not rebuilt.
bool chainReadsWithoutRebuild(const XrefTable& table)
{
    // A table whose password gate refused it was read whole before.
    return table.form != kXrefRebuilt && (table.ok || table.encrypted);
}

int32_t checkSectionChain(SaveContext& context, const char* fileName)
{
    // Taken before the close, since the reopened handle starts at offset 0.
    int32_t position = redirectedSeek(context.file, 0, kSeekCurrent);
    char path[kNamedFileSize] = {};
    int32_t madeCopy = 0;
    int32_t prepared = prepareNamedFile(fileName, context.file, path, &madeCopy);
    redirectedClose(context.file);
    context.file = -1;
    // Values below kNamedFileCopied are failures and pass through unchanged, except that a failed
    // temporary copy is reported as kErrorCreateFailed.
    int32_t result =
        prepared < kNamedFileCopied ? (prepared == kErrorTempCopy ? kErrorCreateFailed : prepared) : kSuccess;
    if (result == kSuccess) {
        FILE* file = sys::openFileForReading(path);
        FileSliceStream* stream = file ? FileSliceStream::create(file) : nullptr;
        if (!file)
            result = kErrorReadFailed;
        else if (!stream)
            result = kErrorNoMemory;
        else {
            // Offsets in a PDF count from its header, so bytes before it are skipped. A negative
            // answer leaves the stream at its start.
            int32_t header = findHeader(*stream);
            if (header >= 0)
                stream->advanceStart(header);
            // No passwords: the chain is read before the gate looks at them.
            XrefTable* table = createXrefTable(stream, nullptr, nullptr, kOpenForModification, 0);
            if (!table)
                result = kErrorNoMemory;
            else if (!chainReadsWithoutRebuild(*table))
                result = kErrorNotOwnFile;
            destroyXrefTable(table);
            stream->destroy();
        }
        if (file)
            std::fclose(file);
    }
    releaseNamedFile(path, madeCopy);
    // Reopened after a failed check too. If this fails, its error replaces the verdict.
    context.file = redirectedOpen(fileName, kOpenReadWrite, kModeWrite);
    if (context.file == -1)
        return kErrorCreateFailed;
    if (position >= 0 && redirectedSeek(context.file, position, kSeekStart) != position)
        return kErrorCreateFailed;
    return result;
}

}  // namespace vn
