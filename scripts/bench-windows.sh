#!/usr/bin/env bash
# The same jobs in the Linux build and in the Windows build under wine, in
# the same run, in turns: fltInfo of page 9,999 of a 10,000-page file and a
# 2550 x 3300 Group 4 save; each build's median and the ratio (Windows
# time / Linux time; above 1 the Windows build under wine is slower).
#   scripts/bench-windows.sh LINUX-BUILD WINDOWS-BUILD [TURNS]
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)
. "$tree/scripts/lib/wine-prefix.sh"
linux=$(cd "${1:?Linux build folder}" && pwd)
windows=$(cd "${2:?Windows build folder}" && pwd)
turns=${3:-3}
start_wine_prefix "$windows"
work=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT
mkdir -p "$work/linux" "$work/windows"
for turn in $(seq "$turns"); do
  "$linux/bench/cross_build_timing" "$work/linux" >>"$work/linux.txt"
  (cd "$windows" && wine ./cross_build_timing.exe "$work/windows" </dev/null >>"$work/windows.txt" 2>/dev/null)
done
python3 - "$work/linux.txt" "$work/windows.txt" <<'PY'
import sys, statistics
def medians(path):
    runs = {}
    for line in open(path):
        name, value = line.split()
        runs.setdefault(name, []).append(float(value))
    return {name: statistics.median(values) for name, values in runs.items()}
linux, windows = medians(sys.argv[1]), medians(sys.argv[2])
for name in linux:
    print(f"{name}: linux {linux[name]:.3f} ms, windows under wine {windows[name]:.3f} ms -> ratio {windows[name] / linux[name]:.3g}")
PY
