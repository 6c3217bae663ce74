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
# Each measured case and the baselines it is compared with.
pairs = {"fltSaveRaw": ["plainWrite"], "fltInfoEps": ["ghostscriptBbox"],
         "fltInfoPdf": ["qpdfShowNpages"], "fltSaveG4": ["tiff2pdfG4", "tiffcpG4"],
         "fltSaveJpeg": ["cjpegJpeg"]}
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    runs = {}
    sizes = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            runs[b["run_name"]] = b["real_time"]
            if "bytes" in b:
                sizes[b["run_name"]] = b["bytes"]
    # Cases set against another argument or another case by name.
    for name, base in (("fltSaveAppend/1000", "fltSaveAppend/1"),
                       ("fltSaveAppend/1000", "qpdfRewriteAppend/1000")):
        if name in runs and base in runs:
            print(f"{name}: {runs[name]:.3f} vs {base}: {runs[base]:.3f} -> ratio {runs[name] / runs[base]:.3g}")
    for name, time in sorted(runs.items()):
        case, _, arg = name.partition("/")
        for base in pairs.get(case, []):
            other = f"{base}/{arg}" if arg else base
            if other not in runs:
                continue
            print(f"{name}: {time:.3f} vs {other}: {runs[other]:.3f} -> ratio {time / runs[other]:.3g}")
            if name in sizes and sizes.get(other):
                print(f"{name}: {sizes[name]:.0f} bytes vs {other}: {sizes[other]:.0f} bytes"
                      f" -> size ratio {sizes[name] / sizes[other]:.3g}")
PY
