#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzzing build for a while each.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
# An input that takes longer than this is a finding: no input may cost more
# than a small multiple of its size.
input_seconds=${3:-5}
status=0
for fuzzer in "$build"/tests/*_fuzzer; do
  name=$(basename "$fuzzer" _fuzzer)
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  [ -d "tests/data/$name" ] && cp -n tests/data/"$name"/* "$corpus"/ 2>/dev/null || true
  echo "== $name: $seconds s"
  if ! "$fuzzer" "$corpus" -max_total_time="$seconds" -timeout="$input_seconds" -print_final_stats=1 \
       -artifact_prefix="$build/crash-$name-" 2>"$build/$name.log"; then
    echo "$name: fault found, see $build/$name.log and $build/crash-$name-*"
    status=1
  fi
  grep -E 'stat::number_of_executed_units|Done' "$build/$name.log" | tail -2 || true
done
exit $status
