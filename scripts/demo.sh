#!/usr/bin/env bash
# The main job on sample input: a PNG image saved as a raster PDF page by the
# filter, described back by the filter, and checked by qpdf.
set -euo pipefail
build=${1:-build}
out=out
mkdir -p "$out"
vnpdf="$build/vnpdf"

echo "== vnpdf save samples/sample.png $out/demo.pdf"
"$vnpdf" save samples/sample.png "$out/demo.pdf"
"$vnpdf" save samples/sample.png "$out/demo-1bit.pdf" --bpp 1
echo
echo "== vnpdf info $out/demo.pdf"
"$vnpdf" info "$out/demo.pdf"
echo
echo "== vnpdf info samples/sample.ps --dpi 300   (no DSC comments: a US-letter page)"
"$vnpdf" info samples/sample.ps --dpi 300
echo
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=eps2write -sOutputFile="$out/sample.eps" samples/sample.ps
echo "== vnpdf info $out/sample.eps --dpi 300   (the same page as EPS, by Ghostscript's eps2write)"
"$vnpdf" info "$out/sample.eps" --dpi 300
echo
echo "== qpdf --check $out/demo.pdf"
qpdf --check "$out/demo.pdf"
echo
echo "The raster PDFs are in $out/: demo.pdf (24 bits per pixel) and demo-1bit.pdf (1 bit per pixel)."
