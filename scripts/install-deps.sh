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
  # Peers of the coded-data benchmarks: tiff2pdf and cjpeg; cjpeg and djpeg make and read the decoders' test data.
  libtiff-tools libjpeg-turbo-progs
  # PostScript and PDF files made elsewhere, read by the tests as they ship.
  camlidl-doc gri-pdf-doc libtasn1-doc vim-runtime
  # Multi-page PostScript set by groff, and system fonts that pages name.
  groff-base fonts-dejavu-core
  # System calls counted by scripts/count-syscalls.sh (make count-syscalls).
  strace
)

# The native fuzzing build needs clang with its runtimes and the 64-bit libraries.
if [ "${1:-}" = "--fuzz" ]; then
  packages=(clang libclang-rt-14-dev libpng-dev zlib1g-dev libjpeg62-turbo-dev libtiff-dev libssl-dev libidn-dev)
fi
# The native ThreadSanitizer build: gcc's runtime and the 64-bit libraries and
# GoogleTest, with the peers the suites run.
if [ "${1:-}" = "--tsan" ]; then
  native=$(dpkg --print-architecture)
  packages=(g++ cmake make pkg-config libtsan2 "libgtest-dev:$native" "libgmock-dev:$native" "libpng-dev:$native"
            "zlib1g-dev:$native" "libjpeg62-turbo-dev:$native" "libtiff-dev:$native" "libssl-dev:$native" "libidn-dev:$native" ghostscript qpdf mupdf-tools ps2eps camlidl-doc
            gri-pdf-doc libtasn1-doc vim-runtime groff-base fonts-dejavu-core)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}; run as root to install them" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
