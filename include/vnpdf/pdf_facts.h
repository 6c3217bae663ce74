// fltPdfFacts: what a PDF file is made of, for the command-line tool and
// other hosts that find the export by name (it is not one the kernel calls).
#pragma once

#include "vnpdf/abi.h"

extern "C" {

// How the cross-reference information was read.
enum : int32_t {
    kPdfXrefClassic = 0,  // "xref" tables
    kPdfXrefStream = 1,   // cross-reference streams
    kPdfXrefHybrid = 2,   // an "xref" table with "XRefStm"
    kPdfXrefRebuilt = 3,  // no section could be read: rebuilt by scanning the file
};

// The method of the stream crypt filter.
enum : int32_t {
    kPdfCryptNone = 0,
    kPdfCryptRc4 = 1,
    kPdfCryptAes128 = 2,
    kPdfCryptAes256 = 3,
    kPdfCryptUnknown = 4,
};

// What disagrees between the AES-256 "Perms" entry (revisions 5 and 6) and
// the "P" and "EncryptMetadata" entries; such a file still opens.
enum : int32_t {
    kPdfPermsAbsent = 1,              // no 16-byte "Perms" string
    kPdfPermsUndecrypted = 2,         // it does not decrypt to "adb" with the file key
    kPdfPermsPermissionsDiffer = 4,   // its permissions are not "P"
    kPdfPermsMetadataDiffers = 8,     // its "T" or "F" is not "EncryptMetadata"
};

struct PdfFactsRequest {
    // In: the file by name, and a user password (NUL-terminated; empty = none).
    const char* fileName;
    char password[64];
    // Out, filled when the answer is 1.
    int32_t versionMajor;  // from the "%PDF-" header, or the catalog's newer "Version"
    int32_t versionMinor;
    int32_t pageCount;
    int32_t xrefForm;             // kPdfXref...
    int32_t encrypted;            // 1 when the file has an "Encrypt" dictionary
    int32_t encryptionVersion;    // "V" and "R" of it; 0 when not encrypted
    int32_t encryptionRevision;
    int32_t keyBits;              // length of the file key in bits
    int32_t cryptMethod;          // kPdfCrypt...
    int32_t permsChecked;         // 1 when the file is of revision 5 or 6 and "Perms" was checked
    int32_t permsMismatch;        // kPdfPerms... bits; 0 when "Perms" agrees
};

typedef int32_t(VN_STDCALL* PdfFactsFunction)(PdfFactsRequest* request);

// 1; -13 without a request or file name; -1 when memory is short; -722 when
// a password was given that does not open the encrypted file; -728 when the
// file is no PDF that opens (encrypted without the password, too). On a
// failure only encrypted is filled.
VN_EXPORT int32_t VN_STDCALL fltPdfFacts(PdfFactsRequest* request);

}
