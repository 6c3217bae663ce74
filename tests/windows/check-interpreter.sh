#!/usr/bin/env bash
# The interpreter library of the Windows build (interpreter/VNPSI32.DLL),
# read with objdump:
#  - it exports the thirteen entry points the filter binds, by undecorated
#    name;
#  - each returns with the standard convention, taking its arguments off
#    the stack ("ret $N", four bytes an argument), as the filter calls them;
#    a library left in the C convention ends them with a bare "ret";
#  - it imports only DLLs that Windows ships.
#   check-interpreter.sh BUILD-DIR     prints "N passed, N failed"
set -uo pipefail
build=${1:?build folder}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
dll=$build/interpreter/VNPSI32.DLL
passed=0 failed=0
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}
[ -f "$dll" ] || { echo "FAILED: $dll is missing" >&2; echo "0 passed, 1 failed"; exit 1; }

table=$("$objdump" -p "$dll")
base=$(awk '/^ImageBase/ { print $2 }' <<<"$table")
# "index name" of the name table, "index rva" of the address table.
names=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && NF == 0 { on = 0 }
             on { line = $0; gsub(/[][]/, " ", line); split(line, f, " "); print f[1], f[2] }' <<<"$table")
addresses=$(awk '/Export RVA$/ { line = $0; gsub(/[][]/, " ", line); split(line, f, " "); print f[1], f[4] }' <<<"$table")

# The operand of the first return of the function at the export, in bytes
# ("0" for a bare ret), or nothing when the name is not exported.
popped_by() {
  local index rva start
  index=$(awk -v name="$1" '$2 == name { print $1 }' <<<"$names")
  [ -n "$index" ] || return 0
  rva=$(awk -v index_="$index" '$1 == index_ { print $2 }' <<<"$addresses")
  start=$((0x$base + 0x$rva))
  local operand
  operand=$("$objdump" -d --start-address=$start --stop-address=$((start + 1024)) "$dll" |
    awk '$0 ~ /\tret/ { if (match($0, /\$0x[0-9a-f]+/)) print substr($0, RSTART + 3, RLENGTH - 3); else print 0; exit }')
  [ -n "$operand" ] && echo $((16#$operand))
}

# name arguments: the thirteen entry points in the filter's order.
entries=(
  "gsapi_revision 2" "gsapi_new_instance 2" "gsapi_delete_instance 1" "gsapi_set_stdio 4"
  "gsapi_set_poll 2" "gsapi_set_display_callback 2" "gsapi_init_with_args 3" "gsapi_run_string 4"
  "gsapi_run_file 4" "gsapi_run_string_begin 3" "gsapi_run_string_continue 5" "gsapi_run_string_end 3"
  "gsapi_exit 1"
)
for entry in "${entries[@]}"; do
  read -r name arguments <<<"$entry"
  popped=$(popped_by "$name")
  check "$name is exported by its undecorated name" test -n "$popped"
  check "$name takes its $arguments arguments off the stack (ret \$$((arguments * 4)), found ${popped:-nothing})" \
    test "${popped:-x}" = "$((arguments * 4))"
done

windows_dlls="advapi32.dll gdi32.dll kernel32.dll msvcrt.dll user32.dll winspool.drv shell32.dll ole32.dll"
for imported in $("$objdump" -p "$dll" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u); do
  check "VNPSI32.DLL imports $imported, which Windows ships" grep -qw "$imported" <<<"$windows_dlls"
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
