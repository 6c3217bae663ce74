#!/usr/bin/env bash
# The same inputs through both builds: the Windows build's test_crossbuild
# under wine writes its answers (descriptions of every page of the inputs,
# saved files, an update sequence's files), the Linux build's compares its
# own with them. The inputs: the named files of the install step's
# packages (unpacked), qpdf's rewrites of their PDFs (object streams,
# linearized, encrypted) and the fixture files.
#   tests/windows/compare-builds.sh WINDOWS-BUILD LINUX-BUILD
# Run from scripts/test-windows.sh with the prefix and server it set up.
set -uo pipefail
tree=$(cd "$(dirname "$0")/../.." && pwd)
windows=$(cd "${1:?Windows build folder}" && pwd)
linux=${2:?Linux build folder}
program=$linux/tests/test_crossbuild
if [ ! -x "$program" ] || [ ! -f "$windows/test_crossbuild.exe" ]; then
  echo "compare-builds: no $program or $windows/test_crossbuild.exe: build both first"
  exit 1
fi
work=$windows/cross-build
rm -rf "$work" && mkdir -p "$work/inputs" "$work/windows"
inputs=$work/inputs
list=$inputs/list.txt
: >"$list"

# The named files, as the real-world test lists them.
named=$(grep -o '"/usr/share/[^"]*"' "$tree/tests/support/shipped_files.h" | tr -d '"')
for path in $named; do
  [ -f "$path" ] || { echo "compare-builds: $path is not installed"; exit 1; }
  name=$(basename "$path" .gz)
  case $path in *.gz) zcat "$path" >"$inputs/$name" ;; *) cp "$path" "$inputs/$name" ;; esac
  printf '%s\n' "$name" >>"$list"
  case $name in
  *.pdf)
    base=${name%.pdf}
    while read -r tag password arguments; do
      out="$inputs/$base-$tag.pdf"
      eval "qpdf $arguments \"\$inputs/\$name\" \"\$out\"" >/dev/null 2>&1
      [ $? -le 3 ] && [ -s "$out" ] && printf '%s\t%s\n' "$base-$tag.pdf" "${password#-}" >>"$list"
    done <<'REWRITES'
objstm - --object-streams=generate
linearized - --linearize --object-streams=generate
rotated - --rotate=+90:1 --rotate=-90:2-z
rc4-40 u --allow-weak-crypto --encrypt u o 40 --
rc4-128 u --object-streams=generate --allow-weak-crypto --encrypt u o 128 --use-aes=n --
aes-128 u --object-streams=generate --encrypt u o 128 --use-aes=y --
aes-256 - --object-streams=generate --encrypt '' o 256 --
REWRITES
    ;;
  esac
done
for file in "$tree"/tests/data/pdf/*.pdf "$tree"/tests/data/dsc/*; do
  [ -f "$file" ] || continue
  cp "$file" "$inputs/fixture-$(basename "$file")"
  printf '%s\n' "fixture-$(basename "$file")" >>"$list"
done
echo "compare-builds: $(wc -l <"$list") inputs"

(cd "$windows" && VN_CROSS_BUILD_INPUTS=$inputs VN_CROSS_BUILD_OUT=$work/windows \
  timeout 900 wine ./test_crossbuild.exe >"$work/windows.log" 2>&1 </dev/null)
status=$?
if [ "$status" != 0 ] || [ ! -s "$work/windows/manifest.txt" ]; then
  echo "compare-builds: the Windows build wrote no answers (status $status)"; cat "$work/windows.log"; exit 1
fi
# The program's own copy of the filter finds the codec libraries by name.
VN_CROSS_BUILD_INPUTS=$inputs VN_CROSS_BUILD_IN=$work/windows LD_LIBRARY_PATH="$linux${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  "$program" >"$work/compare.log" 2>&1
status=$?
grep -E '^\[ compare' "$work/compare.log"
[ "$status" = 0 ] || { head -c 20000 "$work/compare.log"; exit 1; }
