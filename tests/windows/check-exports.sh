#!/usr/bin/env bash
# The export and import tables of the Windows build, read with objdump -p:
#  - vnpdf.dll exports DllMain at 1, fltInfo, fltLoad, fltSave, fltDeletePage
#    at 100 to 103, fltPdfFacts and fltRepairFile above them, all by
#    undecorated name, and nothing else;
#  - it imports from VNKERNEL.DLL by ordinal only, exactly the fourteen
#    services' ordinals;
#  - VNKERNEL.DLL exports the services at those ordinals;
#  - every DLL and program imports only DLLs that Windows ships (and the
#    project's own), no runtime or dependency DLL.
#   check-exports.sh BUILD-DIR     prints "N passed, N failed"
set -uo pipefail
build=${1:?build folder}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
passed=0 failed=0
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what" >&2; fi
}

# "ordinal name" of the export table, ordinal counted from the table's base.
exports_of() {
  "$objdump" -p "$1" | awk '
    /^Export Address Table -- Ordinal Base/ { base = $NF }
    /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    names && NF == 0 { names = 0 }
    names { line = $0; gsub(/[][]/, " ", line); split(line, f, " "); print f[1] + base, f[2] }' | sort -n
}

# The DLL names of the import table, lower case.
imported_dlls() { "$objdump" -p "$1" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u; }

# The imports from one DLL: "ordinal" lines for imports by ordinal, "name"
# lines for imports by name.
imports_from() {
  "$objdump" -p "$1" | awk -v dll="$2" '
    /^\tDLL Name: / { inside = (tolower($3) == tolower(dll)); next }
    inside && /^\tvma:/ { next }
    inside && NF == 0 { inside = 0 }
    inside && NF >= 2 { if ($3 == "<none>") print "ordinal " $2; else print "name " $3 }' | sort
}

filter_exports=$'1 DllMain\n100 fltInfo\n101 fltLoad\n102 fltSave\n103 fltDeletePage\n104 fltPdfFacts\n105 fltRepairFile'
check "vnpdf.dll exports the entries at their ordinals by undecorated name" \
  test "$(exports_of "$build/vnpdf.dll")" = "$filter_exports"

service_ordinals="97 98 176 181 182 184 185 221 282 283 284 285 324 327"
expected=$(for o in $service_ordinals; do echo "ordinal $o"; done | sort)
check "vnpdf.dll imports the fourteen services from VNKERNEL.DLL by ordinal only" \
  test "$(imports_from "$build/vnpdf.dll" VNKERNEL.DLL)" = "$expected"

kernel_table=$(exports_of "$build/VNKERNEL.DLL")
missing=$(for entry in "97 setKernelThreadState@4" "98 getKernelThreadState@0" "176 kernelClose@8" "181 kernelOpen@16" \
    "182 kernelRead@16" "184 kernelSeek@16" "185 kernelWrite@16" "221 reorderBitmap@16" "282 kernelAlloc@4" \
    "283 kernelFree@4" "284 kernelRealloc@8" "285 kernelCalloc@8" "324 setBitmapPalette@8" "327 kernelThreadSetup@0"; do
  grep -qxF "$entry" <<<"$kernel_table" || echo "$entry"
done)
check "VNKERNEL.DLL exports the services at their ordinals (missing: ${missing:-none})" test -z "$missing"

# What Windows ships, and the project's own libraries.
allowed="advapi32.dll bcrypt.dll gdi32.dll kernel32.dll msvcrt.dll user32.dll ws2_32.dll shell32.dll ole32.dll vnkernel.dll"
for file in vnpdf.dll VNKERNEL.DLL VNFAX.DLL VNCMP.DLL vnpdf.exe fake-interpreter/full/VNPSI32.DLL; do
  # The tool is built only with VNPDF_WINDOWS_TOOL.
  [ "$file" = vnpdf.exe ] && [ ! -f "$build/$file" ] && continue
  [ -f "$build/$file" ] || { check "$file is built" false; continue; }
  foreign=$(imported_dlls "$build/$file" | while read -r dll; do
    case " $allowed " in *" $dll "*) ;; *) echo "$dll" ;; esac
  done)
  check "$file imports only system DLLs (found: ${foreign:-none})" test -z "$foreign"
done
check "the codec libraries export their procedures by undecorated name" \
  test "$(exports_of "$build/VNFAX.DLL" | awk '{print $2}')$(exports_of "$build/VNCMP.DLL" | awk '{print $2}')" = "V_SaveRawFaxfltSaveBuffer"

echo "check-exports: $passed passed, $failed failed"
[ "$failed" = 0 ]
