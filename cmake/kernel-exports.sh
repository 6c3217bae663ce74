#!/bin/sh
# Writes the export list of VNKERNEL.DLL: the services at their ordinals
# (the given .def file) and, by name, every other symbol the kernel's own
# objects define, for the host programs (the tool, the tests).
#   kernel-exports.sh NM SERVICES.def OUTPUT.def OBJECT...
set -eu
nm=$1 services=$2 output=$3
shift 3
"$nm" -g --defined-only "$@" >"$output.symbols"
awk '
  FNR == NR { print; if (started && NF > 0 && $1 !~ /^;/) listed[$1] = 1; if ($1 == "EXPORTS") started = 1; next }
  NF == 3 && $2 ~ /^[TDRB]$/ {
    name = substr($3, 2)                # i386 names carry a leading underscore
    if (name ~ /^(\.|__)/ || (name in listed) || (name in done)) next
    done[name] = 1
    print "    " name (($2 == "T") ? "" : " DATA")
  }' "$services" "$output.symbols" >"$output"
rm -f "$output.symbols"
