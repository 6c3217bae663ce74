// The standard security handler's password tests: revisions 2 to 4 on MD5
// and RC4, revisions 5 and 6 on SHA-2 and AES. The gate decides whether an
// encrypted document may be opened and keeps the file key it found, with
// which the reader decrypts the streams it must read (object streams).
#pragma once

#include <cstdint>

#include "pdf/xref_table.h"

namespace vn {

struct PdfString;

constexpr int32_t kPasswordLength = 32;
// openMode of a document opened to be modified; any other value reads.
constexpr int32_t kOpenForModification = 1;

// The pad string that fills passwords to 32 bytes.
extern const uint8_t kPasswordPad[kPasswordLength];

// The first 32 bytes of password, filled up from the pad string; an absent
// password gives the pad string itself.
void padPassword(const PdfString* password, uint8_t padded[kPasswordLength]);

// Accepts a trailer without an "Encrypt" dictionary; otherwise sets the
// table's encrypted flag and accepts only when a password authenticates,
// leaving the table's security handler with the file key and the stream
// method. The table must be the thread's current table.
bool passwordGate(XrefTable& table, const PdfString* ownerPassword, const PdfString* userPassword, int32_t openMode,
                  int32_t requiredRevision);

// The owner test and then the user test of the given revision (2 for 40-bit
// keys, anything else the 128-bit tests of revision 3). ownerKey and userKey
// hold 32 bytes; requiredRevision of 1 or more must equal revision. A
// document opened for modification without its owner password needs
// permission to modify (or, from revision 3, to assemble).
bool authenticatePassword(const uint8_t ownerKey[kPasswordLength], const uint8_t userKey[kPasswordLength],
                          int32_t permissions, const PdfString& fileId, const PdfString* ownerPassword,
                          const PdfString* userPassword, int32_t openMode, int32_t requiredRevision, int32_t revision);

}  // namespace vn
