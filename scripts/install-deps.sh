#!/usr/bin/env bash
# Installs everything vnpdf needs on a Debian 12 machine (run as root):
# the i386 toolchain and libraries, and the black-box peers the tests use.
set -euo pipefail

packages=(
  g++-multilib cmake make pkg-config
  libgs-dev:i386 libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386
  libpng-dev:i386 libjpeg62-turbo-dev:i386 zlib1g-dev:i386 libtiff-dev:i386 libssl-dev:i386 libidn-dev:i386
  lib32asan8 lib32ubsan1
  ghostscript qpdf mupdf-tools ps2eps
  # pdfinfo: a peer of the whole-process benchmarks.
  poppler-utils
  # Peers of the coded-data benchmarks: tiff2pdf and cjpeg; cjpeg and djpeg make and read the decoders' test data.
  libtiff-tools libjpeg-turbo-progs
  # PostScript and PDF files made elsewhere, read by the tests as they ship.
  camlidl-doc gri-pdf-doc libtasn1-doc vim-runtime
  # Multi-page PostScript set by groff, and system fonts that pages name.
  groff-base fonts-dejavu-core
  # System calls counted by scripts/count-syscalls.sh (make count-syscalls).
  strace
  # The shape check of the sources (scripts/check-shape.py), run by the suite.
  python3
)

# The native fuzzing build needs clang with its runtimes and the 64-bit libraries.
# Each library is named with the native architecture: with i386 added, a bare
# name may already count as installed through its i386 package.
if [ "${1:-}" = "--fuzz" ]; then
  native=$(dpkg --print-architecture)
  packages=(clang libclang-rt-14-dev "libpng-dev:$native" "zlib1g-dev:$native" "libjpeg62-turbo-dev:$native"
            "libtiff-dev:$native" "libssl-dev:$native" "libidn-dev:$native")
fi
# The native ThreadSanitizer build: gcc's runtime and the 64-bit libraries and
# GoogleTest, with the peers the suites run.
if [ "${1:-}" = "--tsan" ]; then
  native=$(dpkg --print-architecture)
  packages=(g++ cmake make pkg-config libtsan2 "libgtest-dev:$native" "libgmock-dev:$native" "libpng-dev:$native"
            "zlib1g-dev:$native" "libjpeg62-turbo-dev:$native" "libtiff-dev:$native" "libssl-dev:$native" "libidn-dev:$native" ghostscript qpdf mupdf-tools ps2eps camlidl-doc
            gri-pdf-doc libtasn1-doc vim-runtime groff-base fonts-dejavu-core)
fi

# The 32-bit Windows build (make windows, make test-windows): mingw-w64 for
# i686 with POSIX threads, the mingw builds of zlib and libgcrypt, wine to run
# what it builds, and what scripts/windows-deps.sh needs to cross-build the
# other libraries from the distribution's source packages.
windows=0
if [ "${1:-}" = "--windows" ]; then
  windows=1
  packages=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64-i686
            libz-mingw-w64-dev libgcrypt-mingw-w64-dev wine wine32:i386
            dpkg-dev autoconf automake libtool cmake make pkg-config quilt
            # GoogleTest from source for the Windows test programs.
            googletest
            # The i386 libraries whose versions scripts/windows-gs.sh builds
            # the interpreter library at.
            libgs10:i386 liblcms2-2:i386 libfreetype6:i386 libopenjp2-7:i386 libjbig2dec0:i386)
fi

# apt-get source needs a source entry of the suites the binary packages come
# from: the same URIs, suites, components and key as the deb entries.
add_source_entries() {
  local list=/etc/apt/sources.list.d/vnpdf-sources.sources
  [ -f "$list" ] && return 1
  if [ ! -f /etc/apt/sources.list.d/debian.sources ]; then
    # One-line entries: the same lines as deb-src.
    [ -f /etc/apt/sources.list ] || return 1
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >/etc/apt/sources.list.d/vnpdf-sources.list
    return 0
  fi
  awk 'BEGIN { RS=""; ORS="\n\n" } /(^|\n)Types:[^\n]*deb([ \n]|$)/ && !/deb-src/ {
         sub(/Types:[^\n]*/, "Types: deb-src"); gsub(/\n#[^\n]*/, ""); print }' \
      /etc/apt/sources.list.d/debian.sources >"$list"
  return 0
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "$windows" = 1 ] && [ ! -f /etc/apt/sources.list.d/vnpdf-sources.sources ] &&
   [ ! -f /etc/apt/sources.list.d/vnpdf-sources.list ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: no deb-src entry for apt-get source; run as root to add it" >&2
    exit 1
  fi
  add_source_entries && need_update=1
fi
if [ ${#missing[@]} -eq 0 ]; then
  [ "${need_update:-0}" = 1 ] && apt-get update -q
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}; run as root to install them" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
