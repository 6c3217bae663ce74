// The fixed file name the interpreter library is loaded by, in the normal
// search order, once per thread that renders.
#pragma once

constexpr char kInterpreterLibraryName[] = "libgs.so.10";
