// The tool's own temporary folder: TMPDIR for the filter and the
// interpreter in it points at a folder only this process uses, removed
// with everything in it when the tool ends, whether it returns or exits or
// is ended by SIGINT, SIGTERM, SIGHUP or SIGQUIT.
#pragma once

#include <csignal>
#include <sys/types.h>

namespace vntool {

// Makes the folder (readable, writable and searchable by the owner only)
// inside the TMPDIR the tool was given (else /tmp), points TMPDIR at it and
// arranges its removal: true. False when no folder can be made there;
// TMPDIR then stays, and only the calls that need a temporary file fail.
bool usePrivateTempFolder();

// Removes the folder at path with everything in it, folders inside
// included; async-signal-safe.
void removeFolderTree(const char* path);

#ifndef _WIN32
// A child process that may write into the folder: a signal that ends the
// tool kills and reaps it before the folder goes. False when the tool
// already knows as many as it can hold (256); the child then goes
// unnoticed by the signal handlers.
bool addFolderWriter(pid_t writer);
// The child has ended and been reaped.
void dropFolderWriter(pid_t writer);

// In a child process just forked: the folder stays the parent's to remove,
// and the signals that would remove it act by default again.
void disownPrivateTempFolder();

// Blocks the signals that remove the folder, the old mask into previous
// (for sigprocmask), so that a fork and the record of its child cannot be
// cut apart by one of them.
void blockFolderSignals(sigset_t* previous);
#endif

}  // namespace vntool
