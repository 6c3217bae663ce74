#!/usr/bin/env bash
# Cross-builds the libraries the Windows build links statically (libpng,
# libjpeg-turbo, libtiff, libidn) for i686-w64-mingw32 from the
# distribution's own source packages, Debian's patches applied, at the
# versions of the i386 packages the Linux build uses. zlib and libgcrypt come
# with their mingw packages (scripts/install-deps.sh --windows).
#
# The libraries go into one prefix that later builds reuse: each library is
# built once per version (a stamp in the prefix names it), so a second run,
# or a fresh clone on the same machine, builds nothing.
#
#   scripts/windows-deps.sh [PREFIX]     prints the prefix on its last line
#
# PREFIX defaults to $VNPDF_WINDOWS_DEPS, else /var/cache/vnpdf-windows/deps
# where that can be written, else build-windows-deps/ in the work tree.
set -euo pipefail

tree=$(cd "$(dirname "$0")/.." && pwd)
. "$tree/scripts/lib/source-packages.sh"
host=i686-w64-mingw32
prefix=$(cache_folder "${1:-${VNPDF_WINDOWS_DEPS:-}}" deps "$tree")
jobs=${JOBS:-$(nproc)}

# name binary-package: "source version" of the libraries, in build order.
libraries=(
  "libpng libpng16-16:i386"
  "libjpeg libjpeg62-turbo:i386"
  "libtiff libtiff6:i386"
  "libidn libidn12:i386"
)

export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-gcc-ar-posix RANLIB=$host-gcc-ranlib-posix
export CFLAGS="-O2" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:/usr/$host/lib/pkgconfig" PKG_CONFIG_PATH=

common_configure=(--host="$host" --build="$(gcc -dumpmachine)" --prefix="$prefix" --disable-shared --enable-static)

build_libpng() {
  ./configure "${common_configure[@]}" --disable-hardware-optimizations
  make -j"$jobs"
  make install
}

build_libjpeg() {
  cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/i686-mingw.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
        -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
  cmake --build build-mingw -j "$jobs" --target jpeg-static
  # Only the library and its headers: the programs need the console runtime.
  install -d "$prefix/lib" "$prefix/include"
  install -m 644 build-mingw/libjpeg.a "$prefix/lib/libjpeg.a"
  install -m 644 jpeglib.h jerror.h jmorecfg.h build-mingw/jconfig.h "$prefix/include/"
}

build_libtiff() {
  # The source package carries CMake files and no configure script.
  cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/i686-mingw.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DVNPDF_WINDOWS_DEPS="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF \
        -Djpeg=OFF -Dold-jpeg=OFF -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlerc=OFF -Dlibdeflate=OFF \
        -Dzlib=ON -Dopengl=OFF
  cmake --build build-mingw -j "$jobs"
  cmake --install build-mingw
}

build_libidn() {
  ./configure "${common_configure[@]}" --disable-nls --disable-doc --disable-java --disable-csharp \
              --disable-valgrind-tests --without-libiconv-prefix --without-libintl-prefix am_cv_func_iconv=no
  make -j"$jobs" -C gl
  make -j"$jobs" -C lib/gl
  make -j"$jobs" -C lib
  make -C lib install
}

started=$(date +%s)
built=()
for entry in "${libraries[@]}"; do
  read -r name binary <<<"$entry"
  installed_source "$binary" windows-deps || exit 1
  stamp="$prefix/.built-$name-${version//[:~]/_}"
  [ -f "$stamp" ] && continue
  work=$(mktemp -d "${TMPDIR:-/tmp}/vnpdf-windows-$name.XXXXXX")
  log="$prefix/build-$name.log"
  echo "windows-deps: $source $version for $host (log: $log)"
  set +e
  (
    set -e
    cd "$work"
    : >"$log"
    unpack_source "$source" "$version" "$log" windows-deps || exit 1
    cd "$(find . -mindepth 1 -maxdepth 1 -type d | head -n 1)"
    echo "$source $fetched" >"$prefix/.source-$name"
    "build_$name" >>"$log" 2>&1
  )
  status=$?
  set -e
  if [ "$status" != 0 ]; then
    echo "windows-deps: building $name failed; see $log" >&2
    rm -rf "$work"
    exit 1
  fi
  rm -rf "$work"
  rm -f "$prefix"/.built-"$name"-*
  touch "$stamp"
  built+=("$name")
done
if [ ${#built[@]} -gt 0 ]; then
  echo "windows-deps: built ${built[*]} in $(( $(date +%s) - started )) s"
fi
echo "$prefix"
