// The standard security handler's numbers that the writer stores, the
// password check reads and the tool names: the permission bits of /P and the
// revisions (/R) of the files this filter writes.
#pragma once

#include <cstdint>

// What a reader of an encrypted file may do, bit by bit of /P.
enum : uint32_t {
    kPermitPrint = 0x4,
    kPermitModify = 0x8,
    kPermitCopy = 0x10,
    kPermitAnnotate = 0x20,
    kPermitFillForms = 0x100,
    kPermitExtract = 0x200,
    kPermitAssemble = 0x400,
    kPermitPrintHighQuality = 0x800,
};
constexpr uint32_t kPermitAll = kPermitPrint | kPermitModify | kPermitCopy | kPermitAnnotate | kPermitFillForms |
                                kPermitExtract | kPermitAssemble | kPermitPrintHighQuality;

// The bits of /P set whatever is permitted: the reserved 0x40 and 0x80, and
// every bit from 0x1000 up. The two lowest bits stay clear.
constexpr uint32_t kPermitFixedBits = 0xFFFFF0C0u;
static_assert((kPermitFixedBits & kPermitAll) == 0 && (kPermitFixedBits | kPermitAll) == 0xFFFFFFFCu,
              "every bit of /P but the two lowest is a permission or fixed");

// /R of a file with a 40-bit key, and with a 128-bit key.
constexpr int32_t kSecurityRevision40Bit = 2;
constexpr int32_t kSecurityRevision128Bit = 3;
