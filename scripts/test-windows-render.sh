#!/usr/bin/env bash
# The interpreter library's export table and calling convention, then the
# Windows build's pages through the real interpreter library
# (VNPSI32.DLL, scripts/windows-gs.sh) under wine against the Linux build's
# pages of the same requests, then the benchmark of the two builds.
#
# The Linux build's test_windows_render makes the input files (with the
# peers) and its pages into a reference folder; the Windows build's
# test_windows_render.exe renders each listed page again under wine, with
# the interpreter's folder on its library path, and compares.
#   scripts/test-windows-render.sh LINUX-BUILD WINDOWS-BUILD
set -uo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)
. "$tree/scripts/lib/wine-prefix.sh"
linux=$(cd "${1:?Linux build folder}" && pwd)
windows=$(cd "${2:?Windows build folder}" && pwd)
if [ ! -f "$windows/interpreter/VNPSI32.DLL" ]; then
  echo "test-windows-render: $windows has no interpreter/VNPSI32.DLL (make windows builds it)" >&2
  exit 1
fi

start_wine_prefix "$windows"
reference=$(mktemp -d "${TMPDIR:-/tmp}/vnpdf-windows-render.XXXXXX")
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$reference"' EXIT

started=$(date +%s)
status=0
bash "$tree/tests/windows/check-interpreter.sh" "$windows" || status=1
VN_WINDOWS_RENDER_REFERENCE=$reference "$linux/tests/test_windows_render" \
  --gtest_filter='WindowsRenderReference.*' --gtest_brief=1 || exit 1
# The interpreter is found on the library path, as in an installation where
# it lies beside the toolkit's programs or on PATH.
export WINEPATH="Z:$windows/interpreter"
(cd "$windows" && VN_WINDOWS_RENDER_REFERENCE="Z:$reference" wine ./test_windows_render.exe) || status=1

# The same pages through the tools: vnpdf render of the Linux build against
# vnpdf.exe render under wine, each page's pixels exactly the same.
printf 'user\n' >"$reference/password.txt"
tool_cases=(
  "pdfwrite, page 2|two-pages.pdf|--page 2 --dpi 100 --bpp 24"
  "pdfwrite, 1 bit|two-pages.pdf|--page 1 --dpi 150 --bpp 1"
  "qpdf linearized|linearized.pdf|--dpi 96 --bpp 24"
  "qpdf encrypted, user password|rc4-128.pdf|--page 2 --dpi 120 --bpp 24 --password-file PASSWORD"
  "multi-page PostScript, page 3|groff.ps|--page 3 --dpi 72 --bpp 8"
  "EPS with an offset bounding box|offset.eps|--dpi 144 --bpp 24"
  "whole-page mode|offset.eps|--dpi 72 --bpp 24 --whole-page"
)
tool_passed=0
for entry in "${tool_cases[@]}"; do
  IFS='|' read -r name file options <<<"$entry"
  linux_png=$reference/tool-linux.png windows_png=$reference/tool-windows.png
  rm -f "$linux_png" "$windows_png"
  # shellcheck disable=SC2086
  "$linux/vnpdf" render "$reference/$file" -o "$linux_png" ${options//PASSWORD/$reference/password.txt} >/dev/null
  # shellcheck disable=SC2086
  (cd "$windows" && wine ./vnpdf.exe render "Z:$reference/$file" -o "Z:$windows_png" \
     ${options//PASSWORD/Z:$reference/password.txt} >/dev/null)
  if python3 "$tree/tests/windows/same-pixels.py" "$linux_png" "$windows_png"; then
    tool_passed=$((tool_passed + 1))
  else
    echo "FAIL vnpdf.exe render, $name: not the Linux tool's pixels"
    status=1
  fi
done
echo "vnpdf.exe render: $tool_passed of ${#tool_cases[@]} pages the Linux tool's pixels exactly"

# The benchmark: one page of text at 300 dpi, 24 bits, through each build,
# three runs of each taken in turn (this machine's speed wanders between
# runs): the fastest median of each build, and their ratio.
rounds=${VNPDF_BENCH_ROUNDS:-10}
text=$reference/text.ps
linux_ms= windows_ms=
for run in 1 2 3; do
  linux_ms+=" $("$linux/bench/text_page_load" "$text" "$rounds" | tail -n 1)"
  windows_ms+=" $(cd "$windows" && wine ./text_page_load.exe "Z:$text" "$rounds" | tr -d '\r' | tail -n 1)"
done
linux_best=$(tr ' ' '\n' <<<"$linux_ms" | grep . | sort -n | head -n 1)
windows_best=$(tr ' ' '\n' <<<"$windows_ms" | grep . | sort -n | head -n 1)
if [ "$(wc -w <<<"$linux_ms")" = 3 ] && [ "$(wc -w <<<"$windows_ms")" = 3 ]; then
  echo "fltLoad of a text page, 300 dpi, 24 bits, medians of $rounds (ms):" \
       "Linux build$linux_ms, Windows build under wine$windows_ms;" \
       "fastest $linux_best and $windows_best, ratio $(awk -v w="$windows_best" -v l="$linux_best" 'BEGIN { printf "%.2f", w / l }')"
else
  echo "test-windows-render: the benchmark did not run"
  status=1
fi
echo "test-windows-render: $(( $(date +%s) - started )) s"
exit $status
