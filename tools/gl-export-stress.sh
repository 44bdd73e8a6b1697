#!/usr/bin/env bash
# Runs short exports through the SDR-to-HDR path, several side by side on a loaded machine, to
# bring out races between the GL contexts of an export's threads (exporter, frame sender, encoder
# filter), which a single run meets rarely. Not a CTest entry: it runs for minutes.
#
#   tools/gl-export-stress.sh [-b BUILD | -e EXE] [-m MINUTES] [-j COPIES] [-l LOADERS] [-f FILTER]
#
# BUILD: a test build (default build/test), or EXE: an end-to-end test executable kept from
# another build, to compare two builds on one machine; COPIES: exports side by side (default half the
# cores); LOADERS: CPU hogs beside them (default the cores less COPIES, at least 2). Each copy
# runs the end-to-end export cases of FILTER in a loop until MINUTES are up. A copy that ends on a
# signal is a crash, one that exits non-zero a failure: their output is kept. Prints one line per
# crash or failure and a summary:
#   runs N, crashes N, failures N, sanitizer reports N, first crash after S s, total S s
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/test"
minutes=10
cores="$(nproc)"
copies=$(( cores / 2 > 0 ? cores / 2 : 1 ))
loaders=""
filter="TaskEndToEnd.InverseToneMappingWritesAnHdrFile:TaskEndToEnd.AllThreeStagesRunInTurn"
exe=""
while getopts "b:e:m:j:l:f:" option; do
  case "$option" in
    b) build="$OPTARG" ;;
    e) exe="$OPTARG" ;;
    m) minutes="$OPTARG" ;;
    j) copies="$OPTARG" ;;
    l) loaders="$OPTARG" ;;
    f) filter="$OPTARG" ;;
    *) sed -n '6,14p' "$0"; exit 2 ;;
  esac
done
[ -n "$loaders" ] || loaders=$(( cores - copies > 2 ? cores - copies : 2 ))
[ -n "$exe" ] || exe="$build/tests/engine/EnhanceTask/EndToEnd/test_engine_EnhanceTask_e2e"
[ -x "$exe" ] || { echo "no test executable at $exe: build the tests first" >&2; exit 2; }
# A sanitized build (scripts/test --sanitize) runs with the options its tests get from CTest; a
# sanitizer's report ends a run with a failure, and the summary counts them.
if grep -q '^ZENTIQ_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:use_sigaltstack=0:detect_stack_use_after_return=0:intercept_tls_get_addr=0}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/sanitize/lsan.supp:print_suppressions=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitize/ubsan.supp}"
fi

work="$(mktemp -d /tmp/gl-export-stress.XXXXXX)"
echo "output kept in $work"
start=$(date +%s)
deadline=$(( start + minutes * 60 ))

hogs=()
for _ in $(seq "$loaders"); do
  ( while :; do :; done ) &
  hogs+=($!)
done
trap 'kill "${hogs[@]}" 2>/dev/null; exit 130' INT TERM

copy() {
  local id="$1" run=0
  while [ "$(date +%s)" -lt "$deadline" ]; do
    run=$((run + 1))
    local log="$work/copy$id-run$run.log"
    # A fresh HOME and temp folder each: the runs share nothing but the machine.
    local home="$work/home$id"
    mkdir -p "$home"
    HOME="$home" TMPDIR="$home" XDG_CACHE_HOME="$home/cache" LC_ALL=C TZ=UTC \
      "$exe" --gtest_filter="$filter" >"$log" 2>&1
    local status=$?
    local now=$(( $(date +%s) - start ))
    if [ "$status" -gt 128 ]; then
      echo "crash: copy $id run $run, signal $((status - 128)), after $now s: $log"
      echo "crash $now" >>"$work/results"
    else
      [ "$status" -eq 0 ] || echo "failed: copy $id run $run (exit $status), after $now s: $log"
      echo "run $status" >>"$work/results"
      [ "$status" -eq 0 ] && rm -f "$log"
    fi
  done
}

pids=()
for id in $(seq "$copies"); do
  copy "$id" &
  pids+=($!)
done
wait "${pids[@]}"
kill "${hogs[@]}" 2>/dev/null
wait 2>/dev/null

total=$(( $(date +%s) - start ))
# grep -c prints 0 itself when nothing matches (and exits 1).
runs=$(grep -c . "$work/results" 2>/dev/null || true)
crashes=$(grep -c '^crash' "$work/results" 2>/dev/null || true)
runs=${runs:-0}
crashes=${crashes:-0}
first=$(grep '^crash' "$work/results" 2>/dev/null | awk '{print $2}' | sort -n | head -1)
failures=$(grep -c '^run [1-9]' "$work/results" 2>/dev/null || true)
reports=$(grep -lE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$work"/*.log 2>/dev/null | wc -l)
echo "runs $runs, crashes $crashes, failures ${failures:-0}, sanitizer reports $reports, first crash after ${first:-none} s, total $total s"
[ "$crashes" -eq 0 ] && [ "${failures:-0}" -eq 0 ]
