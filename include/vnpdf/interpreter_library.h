// The fixed file name the interpreter library is loaded by, in the normal
// search order, once per thread that renders.
#pragma once

#ifdef _WIN32
constexpr char kInterpreterLibraryName[] = "VNPSI32.DLL";
#else
constexpr char kInterpreterLibraryName[] = "libgs.so.10";
#endif
