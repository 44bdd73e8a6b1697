#!/usr/bin/env bash
# Runs the thumbnail stress bench (bench/ThumbnailStressBench.cpp) RUNS times on a loaded machine
# and sums its figures: rounds, requests, deliveries, stalls, seconds.
#   tools/thumbnail-stress.sh [build folder] [runs]
# Environment: STRESS_CPUS (stress-ng --cpu workers beside it, default 15; 0 for none),
# FILTER (a --benchmark_filter, default all), STRESS_BENCH (another build of the bench, run as it
# is: to compare before and after a change), and the bench's own ZENTIQ_STRESS_* variables.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/test}"
runs="${2:-5}"
cpus="${STRESS_CPUS:-15}"
bench="${STRESS_BENCH:-}"
if [ -z "$bench" ]; then
  cmake --build "$build" --target ThumbnailStressBench >/dev/null
  bench="$build/bench/ThumbnailStressBench"
fi

load=""
if [ "$cpus" -gt 0 ]; then
  command -v stress-ng >/dev/null || { echo "thumbnail-stress: stress-ng is missing (apt-get install stress-ng)" >&2; exit 1; }
  stress-ng --cpu "$cpus" --quiet &
  load=$!
  trap 'kill "$load" 2>/dev/null || true' EXIT
fi

log="$(mktemp)"
start=$(date +%s)
for run in $(seq "$runs"); do
  "$bench" --benchmark_filter="${FILTER:-.}" --benchmark_format=csv 2>&1 | tee -a "$log" | grep -E "^STALL|^\"BM_" || true
  echo "run $run done"
done
end=$(date +%s)
# CSV columns: name,iterations,real_time,cpu_time,time_unit,...,then the counters.
python3 - "$log" "$((end - start))" <<'EOF'
import csv, sys
rows = [r for r in csv.reader(open(sys.argv[1])) if r and r[0].startswith('BM_')]
header = next(r for r in csv.reader(open(sys.argv[1])) if r and r[0] == 'name')
sums = {}
for r in rows:
    record = dict(zip(header, r))
    name = record['name'].split('/iterations')[0]
    s = sums.setdefault(name, {'runs': 0, 'rounds': 0, 'requests': 0, 'deliveries': 0, 'stalls': 0})
    s['runs'] += 1
    s['rounds'] += int(record['iterations'])
    for key in ('requests', 'deliveries', 'stalls'):
        s[key] += int(float(record[key]))
for name, s in sums.items():
    print(f"{name}: runs {s['runs']}, rounds {s['rounds']}, requests {s['requests']}, "
          f"deliveries {s['deliveries']}, stalls {s['stalls']}")
print(f"wall time {sys.argv[2]} s")
EOF
rm -f "$log"
