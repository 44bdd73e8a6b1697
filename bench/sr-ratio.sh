#!/usr/bin/env bash
# The super-resolution effect beside a bare ONNX Runtime session of its network, at 480x270 and
# 960x540 input: runs SuperResolutionBench's BM_EffectBesideBareX4 RUNS times (default 5), pinned
# to the processors CORES (default 2,3: two, as the issue's machine has), and prints each run's
# medians and, over the runs, the median of each figure, with the load average before and after.
# ratio compares the effect with the bare session on the same picture; ratio_flat with the bare
# session on a flat input (0.5 everywhere); effect_faults, the page faults of an effect frame.
#
#   bench/sr-ratio.sh [BUILD]        BUILD: a Release build with the benchmarks (default build/release)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
runs="${RUNS:-5}"
cores="${CORES:-2,3}"
bench="$build/bench/SuperResolutionBench"
[ -x "$bench" ] || { echo "sr-ratio: $bench is missing: build the target SuperResolutionBench" >&2; exit 1; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq 1 "$runs"); do
  taskset -c "$cores" "$bench" --benchmark_filter='BM_EffectBesideBareX4' --benchmark_format=json \
    > "$out/run$run.json" 2> "$out/run$run.log" || { cat "$out/run$run.log" >&2; exit 1; }
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

/usr/bin/python3 - "$out" "$runs" <<'EOF'
import json, os, statistics, sys
folder, runs = sys.argv[1], int(sys.argv[2])
keys = ["effect_ms", "bare_ms", "bare_flat_ms", "ratio", "ratio_flat", "effect_faults", "bare_faults"]
figures = {}
for run in range(1, runs + 1):
    with open(os.path.join(folder, "run%d.json" % run)) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("error_occurred"):
                sys.exit("sr-ratio: %s: %s" % (b["name"], b.get("error_message", "")))
            size = "%dx%d" % (b["in_w"], b["in_h"])
            figures.setdefault(size, []).append(b)
            print("run %d %-8s " % (run, size) + " ".join("%s=%.3f" % (k, b[k]) for k in keys))
for size, rows in figures.items():
    print("median %-8s" % size + " ".join("%s=%.3f" % (k, statistics.median(r[k] for r in rows)) for k in keys))
EOF
