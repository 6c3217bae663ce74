# 32-bit Windows (i686) with Debian's mingw-w64, the POSIX-threads variant:
# std::thread and std::mutex of the C++ runtime work, and winpthread is
# linked in statically with the C and C++ runtimes.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VNPDF_MINGW_TRIPLE i686-w64-mingw32)

set(CMAKE_C_COMPILER ${VNPDF_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VNPDF_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VNPDF_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VNPDF_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${VNPDF_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "ranlib")
set(CMAKE_DLLTOOL ${VNPDF_MINGW_TRIPLE}-dlltool CACHE FILEPATH "dlltool")

# Libraries and headers come from the mingw sysroot and from the prefix of
# the cross-built dependencies (VNPDF_WINDOWS_DEPS, scripts/windows-deps.sh).
set(CMAKE_FIND_ROOT_PATH /usr/${VNPDF_MINGW_TRIPLE})
if(DEFINED ENV{VNPDF_WINDOWS_DEPS})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{VNPDF_WINDOWS_DEPS})
endif()
if(VNPDF_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VNPDF_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives first, so that no dependency's DLL is needed at run time.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)

# Tests and tools run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
