#!/usr/bin/env bash
# Counts the system calls of describing page 9,999 of a 10,000-page PDF:
# the vnpdf tool (the whole process: loading, the kernel, fltInfo), then
# mutool info on that page and qpdf --show-npages, on the same file, each
# under strace -c -f. Prints each total and its file reads and seeks.
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pdf="$work/pages-10000.pdf"
python3 - "$pdf" <<'PY'
import sys
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (i + 3) for i in range(10000)) + b"] /Count 10000 >>"]
objs += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"] * 10000
out, offsets = b"%PDF-1.4\n", []
for i, body in enumerate(objs):
    offsets.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, body)
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
count() {
  local name=$1; shift
  strace -c -f -o "$work/count.txt" "$@" >/dev/null 2>&1 || true
  awk -v name="$name" '
    $NF == "total" { total = $4 }
    $NF ~ /^(read|pread64|_llseek|lseek)$/ { io += $4 }
    END { printf "%-28s %7d system calls, %6d reads and seeks\n", name, total, io }' "$work/count.txt"
}
count "vnpdf info --page 9999" "$build/vnpdf" info "$pdf" --page 9999
count "mutool info 9999" mutool info "$pdf" 9999
count "qpdf --show-npages" qpdf --show-npages "$pdf"
