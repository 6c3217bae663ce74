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
echo "== the same page as Group 4 and as JPEG data, the JPEG file encrypted (128-bit key)"
"$vnpdf" save samples/sample.png "$out/demo-g4.pdf" --coding g4
password_file=$(mktemp)
trap 'rm -f "$password_file"' EXIT
echo "demo" > "$password_file"
"$vnpdf" save samples/sample.png "$out/demo-jpeg.pdf" --coding jpeg --strong --user-password-file "$password_file"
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
echo "== a copy of $out/demo.pdf updated: a page appended at 8 bits, a Group 4 page inserted first, page 2 deleted"
cp "$out/demo.pdf" "$out/demo-updated.pdf"
"$vnpdf" save samples/sample.png "$out/demo-updated.pdf" --append --bpp 8
"$vnpdf" save samples/sample.png "$out/demo-updated.pdf" --insert 1 --coding g4
"$vnpdf" delete "$out/demo-updated.pdf" --page 2
qpdf --show-npages "$out/demo-updated.pdf"
echo
echo "== vnpdf render $out/demo-updated.pdf --pages all -o $out/demo-page-%d.png --dpi 100"
"$vnpdf" render "$out/demo-updated.pdf" --pages all -o "$out/demo-page-%d.png" --dpi 100
echo
echo "== vnpdf render $out/sample.eps -o $out/demo-eps.png --dpi 150"
"$vnpdf" render "$out/sample.eps" -o "$out/demo-eps.png" --dpi 150
echo
echo "== qpdf --check $out/demo.pdf"
qpdf --check "$out/demo.pdf"
echo
echo "== qpdf --show-encryption --password=demo $out/demo-jpeg.pdf"
qpdf --show-encryption --password=demo "$out/demo-jpeg.pdf" | head -4
echo
echo "The raster PDFs are in $out/: demo.pdf (24 bits per pixel), demo-1bit.pdf (1 bit per pixel),"
echo "demo-g4.pdf (Group 4) and demo-jpeg.pdf (JPEG, user password \"demo\"); demo-updated.pdf has"
echo "had pages appended, inserted and deleted by incremental update, and demo-page-*.png and"
echo "demo-eps.png are pages rendered back through Ghostscript."
