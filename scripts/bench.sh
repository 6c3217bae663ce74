#!/usr/bin/env bash
# Runs every benchmark and prints each measured case beside its baseline as
# a ratio (case time / baseline time; below 1 is faster than the baseline).
set -euo pipefail
build=${1:-build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for bench in "$build"/bench/*_bench; do
  echo "== $(basename "$bench")"
  "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
           --benchmark_out="$out/$(basename "$bench").json" --benchmark_out_format=json
done
python3 - "$out" <<'PY'
import json, sys, glob, os
pairs = {"fltSaveRaw": ["plainWrite"], "fltInfoEps": ["ghostscriptBbox"],
         "fltInfoPdf": ["qpdfShowNpages"],
         "fltInfoObjStm": ["qpdfShowNpagesObjStm", "mutoolInfoObjStm"]}
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    runs = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            runs[b["run_name"]] = b["real_time"]
    for name, time in sorted(runs.items()):
        case, _, arg = name.partition("/")
        for base in pairs.get(case, []):
            # Runs of a fixed iteration count carry it in their name.
            other = next((n for n in runs if n == f"{base}/{arg}" or n.startswith(f"{base}/{arg}/")), None)
            if other:
                ratio = time / runs[other]
                print(f"{name}: {time:.3f} vs {other}: {runs[other]:.3f} -> ratio {ratio:.3g}")
PY
