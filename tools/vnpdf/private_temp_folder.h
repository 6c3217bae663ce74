// The tool's own temporary folder: TMPDIR for the filter and the
// interpreter in it points at a folder only this process uses, removed
// with everything in it when the tool ends, whether it returns or exits or
// is ended by SIGINT, SIGTERM, SIGHUP or SIGQUIT.
#pragma once

namespace vntool {

// Makes the folder (readable, writable and searchable by the owner only)
// inside the TMPDIR the tool was given (else /tmp), points TMPDIR at it and
// arranges its removal: true. False when no folder can be made there;
// TMPDIR then stays, and only the calls that need a temporary file fail.
bool usePrivateTempFolder();

}  // namespace vntool
