#!/usr/bin/env bash
# The Windows build's suite under wine: the export and import tables, then
# every test program of the build folder with the cases tests/windows/
# filters.txt leaves out, several at a time. No display: wine's null
# graphics driver. One prefix (WINEARCH=win32) in the build folder, its
# server started once for the whole run.
# With a Linux build folder, the same inputs then go through both builds
# (tests/windows/compare-builds.sh).
#   scripts/test-windows.sh BUILD-DIR [JOBS] [LINUX-BUILD-DIR]
set -uo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)
. "$tree/scripts/lib/wine-prefix.sh"
build=$(cd "${1:?build folder}" && pwd)
jobs=${2:-$(nproc)}

start_wine_prefix "$build"
trap 'wineserver -k >/dev/null 2>&1' EXIT

started=$(date +%s)
logs=$build/test-logs
rm -rf "$logs" && mkdir -p "$logs"
passed=0 failed=0

if bash "$tree/tests/windows/check-exports.sh" "$build" >"$logs/check-exports.log" 2>&1; then
  passed=$((passed + 1)); echo "PASS check-exports"
else
  failed=$((failed + 1)); echo "FAIL check-exports (log: $logs/check-exports.log)"; cat "$logs/check-exports.log"
fi

# The negative filter of one program, from the filters file.
filter_of() {
  awk -v program="$1" '$1 == program { print $2 }' "$tree/tests/windows/filters.txt" | paste -sd: -
}

run_one() {
  local program=$1 filter
  filter=$(filter_of "$program")
  [ "$filter" = "*" ] && { echo "SKIP $program (tests/windows/filters.txt)"; return 0; }
  cd "$build"
  timeout 900 wine "./$program.exe" ${filter:+--gtest_filter="-$filter"} >"$logs/$program.log" 2>&1
  local status=$?
  local summary
  summary=$(grep -E '^\[  PASSED  \]|^\[  FAILED  \] [0-9]+ test' "$logs/$program.log" | tr '\n' ' ')
  if [ "$status" = 0 ]; then echo "PASS $program $summary"; else echo "FAIL $program (status $status) $summary"; fi
}
export -f run_one filter_of
export tree build logs

programs=$(cd "$build" && ls test_*.exe | sed 's/\.exe$//')
results=$(printf '%s\n' $programs | xargs -P "$jobs" -I{} bash -c 'run_one {}')
echo "$results"
passed=$((passed + $(grep -c '^PASS' <<<"$results")))
failed=$((failed + $(grep -c '^FAIL' <<<"$results")))
if [ -n "${3:-}" ]; then
  if bash "$tree/tests/windows/compare-builds.sh" "$build" "$3" >"$logs/compare-builds.log" 2>&1; then
    passed=$((passed + 1)); echo "PASS compare-builds $(grep '^\[ compare' "$logs/compare-builds.log")"
  else
    failed=$((failed + 1)); echo "FAIL compare-builds (log: $logs/compare-builds.log)"; head -c 4000 "$logs/compare-builds.log"
  fi
fi
for program in $(grep '^FAIL' <<<"$results" | awk '{print $2}'); do
  grep -E '^\[  FAILED  \] [A-Z]' "$logs/$program.log" | sort -u
done
echo "test-windows: $(( $(date +%s) - started )) s"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
