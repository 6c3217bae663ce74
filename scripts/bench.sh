#!/usr/bin/env bash
# Runs every benchmark and prints each measured case beside its baseline as
# a ratio (case time / baseline time; below 1 is faster than the baseline).
set -euo pipefail
build=${1:-build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for bench in "$build"/bench/*_bench; do
  echo "== $(basename "$bench")"
  "$bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
           --benchmark_report_aggregates_only=true \
           --benchmark_out="$out/$(basename "$bench").json" --benchmark_out_format=json
done
python3 - "$out" <<'PY'
import json, sys, glob, os
# Each measured case and the baselines it is compared with, argument for
# argument (a case without an argument against a baseline without one).
pairs = {
    "fltSaveRaw": ["plainWrite"],
    "fltSaveG4": ["tiff2pdfG4", "tiffcpG4"],
    "fltSaveJpeg": ["cjpegJpeg"],
    "fltInfoEps": ["ghostscriptBbox"],
    "fltInfoPdf": ["qpdfShowNpages"],
    "fltInfoPage9999": ["mutoolInfoPage9999", "qpdfNpagesOf10000"],
    "fltInfoObjStm": ["qpdfShowNpagesObjStm", "mutoolInfoObjStm"],
    "wholeProcessFilter": ["wholeProcessQpdf", "wholeProcessMutool", "wholeProcessPdfinfo"],
    "wholeProcessTool": ["wholeProcessQpdf", "wholeProcessMutool", "wholeProcessPdfinfo"],
    "fltLoadPage": ["ghostscriptBareDisplay", "ghostscriptNullDevice"],
    "fltLoadPageRowsDiscarded": ["ghostscriptBareDisplay"],
    "vnpdfPostScriptPage": ["gsPostScriptPage"],
    "vnpdfAllPostScriptPages": ["gsAllPostScriptPages"],
    "vnpdfAllPdfPages": ["gsAllPdfPages", "mutoolAllPdfPages"],
    "vnpdfPdfTextPage": ["gsPdfTextPage", "mutoolPdfTextPage"],
    "inflateBlocks": ["zlibInflate"],
    "inflateBytes": ["zlibInflate"],
    "inflatePng": ["zlibInflate"],
    "jpegBlocks": ["libjpegDecode"],
    "jpegBytes": ["libjpegDecode"],
    "jpegScalar": ["libjpegDecode"],
}
# Cases set against another argument or another case by full name.
named = [("fltSaveAppend/1000", "fltSaveAppend/1"),
         ("fltSaveAppend/1000", "qpdfRewriteAppend/1000"),
         ("fltInfoAsciiPassword", "qpdfShowNpagesAes256"),
         ("fltInfoPreparedSpelling", "fltInfoAsciiPassword"),
         ("fltInfoBytesAsWritten", "fltInfoAsciiPassword"),
         ("fltInfoWrongPassword", "fltInfoAsciiPassword"),
         # Whole processes: the tool's pages each in a process of their own,
         # against its old loop in one process, and against the peers.
         ("toolRenderAllPages/1/real_time", "fltLoadAllPagesInOneProcess/real_time"),
         ("toolRenderAllPages/1/real_time", "ghostscriptAllPages/real_time"),
         ("toolRenderAllPages/4/real_time", "ghostscriptAllPages/real_time"),
         ("toolRenderAllPages/4/real_time", "ghostscriptAllPagesAntialiased/real_time"),
         ("toolRenderAllPages/4/real_time", "mutoolDrawAllPages/real_time"),
         ("toolRenderAllPages/4/real_time", "toolRenderAllPages/1/real_time")]

def ratio(name, base, runs):
    print(f"{name}: {runs[name]:.3f} vs {base}: {runs[base]:.3f} -> ratio {runs[name] / runs[base]:.3g}")

for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    runs, sizes, rates, pages = {}, {}, {}, {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        runs[b["run_name"]] = b["real_time"]
        if b.get("pages", 1) > 1:
            pages[b["run_name"]] = b["pages"]
        if "bytes" in b:
            sizes[b["run_name"]] = b["bytes"]
        if "items_per_second" in b:
            rates[b["run_name"]] = b["items_per_second"]
    for name, base in named:
        if name in runs and base in runs:
            ratio(name, base, runs)
    # Cases over many pages: the time per page, which stays flat when the
    # cost grows linearly with the page count.
    for name in sorted(pages, key=lambda n: (n.split("/")[0], pages[n])):
        print(f"{name}: {runs[name] / pages[name]:.3f} per page of {pages[name]:.0f}")
    # Throughput on n threads against the same case on one thread.
    def threadCount(name):
        tail = name.rpartition("/threads:")[2]
        return int(tail) if tail.isdigit() else 0
    for name, rate in sorted(rates.items(), key=lambda item: (item[0].rpartition("/threads:")[0], threadCount(item[0]))):
        case, _, threads = name.rpartition("/threads:")
        one = rates.get(f"{case}/threads:1")
        if case and one and threads != "1":
            print(f"{name}: {rate:.0f} calls/s vs {case}/threads:1: {one:.0f} -> ratio {rate / one:.3g}")
    # Whole processes on N-page files: what each further page costs, between
    # 1,000 and 10,000 pages and between 10,000 and 100,000.
    for case in ("wholeProcessFilter", "wholeProcessQpdf", "wholeProcessMutool", "wholeProcessPdfinfo"):
        for kind, label in (("1", "object streams"), ("0", "classic")):
            times = [runs.get(f"{case}/{n}/{kind}/real_time") for n in (1000, 10000, 100000)]
            if None in times:
                continue
            low = (times[1] - times[0]) / 9000 * 1000
            high = (times[2] - times[1]) / 90000 * 1000
            print(f"{case} ({label}): {low:.2f} us a page from 1,000 to 10,000 pages, "
                  f"{high:.2f} us from 10,000 to 100,000")
    for name in sorted(runs):
        case, slash, arg = name.partition("/")
        for base in pairs.get(case, []):
            # Runs of a fixed iteration count carry it in their name.
            other = next((n for n in runs if n == base + slash + arg or n.startswith(f"{base}/{arg}/")), None)
            if not other:
                continue
            ratio(name, other, runs)
            if sizes.get(name) and sizes.get(other):
                print(f"{name}: {sizes[name]:.0f} bytes vs {other}: {sizes[other]:.0f} bytes"
                      f" -> size ratio {sizes[name] / sizes[other]:.3g}")
PY
