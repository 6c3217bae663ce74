// The standard security handler of the files this writer makes: revision 2
// with a 40-bit key or revision 3 with a 128-bit key, RC4 over every stream.
#pragma once

#include "vnpdf/permissions.h"
#include "vnpdf/records.h"
#include "writer/raster_layout.h"

#include <cstddef>
#include <cstdint>

namespace vn {

constexpr uint32_t kPermissionsFixedBits = kPermitFixedBits;
constexpr uint32_t kFileIdentifierLength = 16;
constexpr uint32_t kMaxObjectKeyLength = 16;

static_assert(kIdentifierHexLength == 2 * kFileIdentifierLength, "two hexadecimal digits a byte");

struct SecurityState {
    int32_t enabled;        // 1 when a user or owner password is given
    int32_t strong;         // 1: revision 3 with a 128-bit key
    int32_t version;        // /V: 2 when strong, else 1
    int32_t keyLength;      // bytes: 16 when strong, else 5
    int32_t permissions;    // /P
    uint8_t ownerValue[32]; // /O
    uint8_t userValue[32];  // /U
    uint8_t fileKey[16];    // the first keyLength bytes are the file key
    // The file's /ID (both its strings) and an input of its key: fresh for
    // a new file, so that no two files share a key stream, and the file's
    // own for an update.
    uint8_t fileIdentifier[kFileIdentifierLength];
};

// The state of a call that encrypts nothing.
void clearSecurity(SecurityState& security);

// Overwrites the keys and values, so that they do not outlast the call.
void wipeSecurity(SecurityState& security);

// Whether the request asks for encryption: a user or an owner password.
bool wantsSecurity(const SaveRequest& request);

// 16 fresh bytes from the system's random source, the identifier of a new
// file: kSuccess, or kErrorCreateFailed when the system gives none (no file
// may be written then).
int32_t makeFileIdentifier(uint8_t identifier[kFileIdentifierLength]);

// Fills the state from the request's passwords, strongKey and permissions
// and the file's identifier. With both passwords empty encryption stays off
// and the state is cleared.
void setUpSecurity(SecurityState& security, const SaveRequest& request,
                   const uint8_t identifier[kFileIdentifierLength]);

// The identifier as the /ID line writes it: 32 lowercase hexadecimal digits.
void fileIdentifierHex(const SecurityState& security, char hex[kIdentifierHexLength + 1]);

// The /R value: 3 when strong, else 2.
int32_t securityRevision(const SecurityState& security);

// The RC4 key of object (number, generation) into key; answers its length
// (10 bytes for a 40-bit file key, 16 for a 128-bit one).
uint32_t objectKey(const SecurityState& security, int32_t objectNumber, int32_t generation,
                   uint8_t key[kMaxObjectKeyLength]);

// Encrypts one whole stream's bytes in place under the object's key (one
// key stream, started afresh). Does nothing when encryption is off.
void encryptStream(const SecurityState& security, int32_t objectNumber, int32_t generation, uint8_t* bytes,
                   size_t count);

// The 32 bytes of an O or U value as the body of a literal string: "(", ")"
// and backslash escaped, the carriage return as backslash r and the line
// feed as backslash n, every other byte as it is. out needs room for 64 bytes; answers the count written.
size_t escapeSecurityValue(const uint8_t value[32], char out[64]);

}  // namespace vn
