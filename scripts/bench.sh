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
pairs = {"fltSaveRaw": "plainWrite", "fltInfoEps": "ghostscriptBbox",
         "fltInfoPdf": "qpdfShowNpages"}
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    runs = {}
    rates = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            runs[b["run_name"]] = b["real_time"]
            if "items_per_second" in b:
                rates[b["run_name"]] = b["items_per_second"]
    # Throughput on n threads against the same case on one thread.
    def threadCount(name):
        tail = name.rpartition("/threads:")[2]
        return int(tail) if tail.isdigit() else 0
    for name, rate in sorted(rates.items(), key=lambda item: (item[0].rpartition("/threads:")[0], threadCount(item[0]))):
        case, _, threads = name.rpartition("/threads:")
        one = rates.get(f"{case}/threads:1")
        if case and one and threads != "1":
            print(f"{name}: {rate:.0f} calls/s vs {case}/threads:1: {one:.0f} -> ratio {rate / one:.3g}")
    for name, time in sorted(runs.items()):
        case, _, arg = name.partition("/")
        base = pairs.get(case)
        if base and f"{base}/{arg}" in runs:
            ratio = time / runs[f"{base}/{arg}"]
            print(f"{name}: {time:.3f} vs {base}/{arg}: {runs[base + '/' + arg]:.3f} -> ratio {ratio:.3g}")
PY
