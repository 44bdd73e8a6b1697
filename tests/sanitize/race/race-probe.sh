#!/usr/bin/env bash
# The tree's check of its race reports (race-reports.sh, with the suppressions the tests use)
# passes the uninstrumented libraries' own hand-overs and none of ours: the probe races from a
# callback each library calls (FFmpeg's buffer free function, a buffer callback on libavcodec's
# frame threads, a callback on PulseAudio's mainloop thread, Mesa's GL debug callback) and through
# the runtime's interceptors from our code (delete, free, memcpy, memset, a vector's and a
# string's copy, a stream's write through libstdc++'s own code), and with one frame of ours
# alone (in main, in a pthread start function, in an exit handler; main's is named by what it
# wrote), the lock order of two threads' bodies that take PulseAudio's mainloop locks (a report that
# names no function of ours: the one lock-order inversion of the probe) and a race in a module of
# ours (the start function of a thread it made; found by the module's name, as the runtime may
# print its frames without their functions). The check must fail the probe with a report of each,
# and nothing else.
#
#   race-probe.sh <probe> <module> <check command ...>   (bash race-reports.sh --modules FILE)
set -euo pipefail
probe="$1" module="$2"
shift 2
work="$(mktemp -d "${TMPDIR:-/tmp}/race-probe-XXXXXX")"
trap 'rm -rf "$work"' EXIT

status=0
"$@" "$probe" "$module" >"$work/out" 2>"$work/err" || status=$?
if grep -q '^race-probe:' "$work/err"; then
  grep '^race-probe:' "$work/err" >&2
  exit 1
fi
if [ "$status" != 66 ]; then
  echo "race-probe: the check ended with status $status, not 66 (the probe's races failed)" >&2
  cat "$work/err" >&2
  exit 1
fi

probes="ProbeBufferFree ProbeGetBuffer ProbeMainloopDefer ProbeGlDebug ProbeDelete ProbeFree ProbeMemcpy ProbeMemset"
probes="$probes ProbeVectorCopy ProbeStringCopy ProbeStreamWrite writtenInMain ProbeThreadStart ProbeExitHandler"
probes="$probes LockOrderInThreadBodies libzentiq_race_probe_module"
# One line per failed report: the probe functions it names, or "other".
awk -v probes="$probes" '
  BEGIN { n = split(probes, list, " ") }
  /^WARNING: ThreadSanitizer:/ {
    if (reports++) print (names == "" ? "other" : names)
    names = $0 ~ /lock-order-inversion/ ? "LockOrderInThreadBodies" : ""
  }
  {
    for (i = 1; i <= n; i++)
      if ($0 ~ ("(^|[^A-Za-z0-9_])" list[i] "([^A-Za-z0-9_]|$)")) {
        if (index(" " names " ", " " list[i] " ") == 0) names = names (names == "" ? "" : " ") list[i]
      }
  }
  END { if (reports) print (names == "" ? "other" : names) }' "$work/err" >"$work/reports"

failed=0
for name in $probes; do
  if ! grep -qw "$name" "$work/reports"; then
    echo "race-probe: the race in $name is not reported" >&2
    failed=1
  fi
done
if grep -qx other "$work/reports"; then
  echo "race-probe: $(grep -cx other "$work/reports") reports besides the probe's own, which the check should pass" >&2
  failed=1
fi
if [ "$failed" != 0 ]; then
  cat "$work/err" >&2
  exit 1
fi
echo "race-probe: the races of the probe are reported, the libraries' own are not"
grep '^race-reports: ' "$work/err" | tail -n 1
