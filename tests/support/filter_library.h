// The filter library as the kernel loads it (dlopen and dlsym by name), and
// the peers the tests use as oracles.
#pragma once

#include "vnkernel_host.h"

#include <string>
#include <vector>

namespace vn::test {

// The filter library loaded once for the whole test program.
const vnk::FilterLibrary& filterLibrary();

// A caller context with the kernel's own I/O functions: binding it undoes
// whatever an earlier test bound on the thread.
void* kernelCaller();

// Runs a shell command with its output captured (standard output and, unless
// the command sends it elsewhere, standard error); answers the exit status.
int runCommand(const std::string& command, std::string* output = nullptr);
std::string shellQuoted(const std::string& text);

// True when a peer program is on PATH.
bool havePeer(const char* program);

// Owns a kernel bitmap for the length of a scope.
struct BitmapHolder {
    explicit BitmapHolder(vnk::Bitmap* bitmap = nullptr) : bitmap(bitmap) {}
    ~BitmapHolder() { vnk::freeBitmap(bitmap); }
    BitmapHolder(const BitmapHolder&) = delete;
    BitmapHolder& operator=(const BitmapHolder&) = delete;
    vnk::Bitmap* operator->() const { return bitmap; }
    vnk::Bitmap* get() const { return bitmap; }
    vnk::Bitmap* bitmap;
};

}  // namespace vn::test
