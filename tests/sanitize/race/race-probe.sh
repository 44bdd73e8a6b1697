#!/usr/bin/env bash
# The race suppressions hide the uninstrumented libraries' own accesses and none of ours: the
# probe races from a callback each library calls (FFmpeg's buffer free function, a buffer callback
# on libavcodec's frame threads, a callback on PulseAudio's mainloop thread). ThreadSanitizer, run
# with the suppressions the tests use, must report a race in each of the three, and nothing else.
#
#   race-probe.sh <probe>
set -euo pipefail
probe="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/race-probe-XXXXXX")"
trap 'rm -rf "$work"' EXIT

export TSAN_OPTIONS="${TSAN_OPTIONS:-}:halt_on_error=0:exitcode=0"
"$probe" >"$work/out" 2>"$work/err" || {
  echo "race-probe: the probe failed (status $?)" >&2
  cat "$work/err" >&2
  exit 1
}
if grep -q '^race-probe:' "$work/err"; then
  grep '^race-probe:' "$work/err" >&2
  exit 1
fi

# One line per report: the probe functions it names, or "other".
awk '/^WARNING: ThreadSanitizer:/ { if (n++) print (names == "" ? "other" : names); names = "" }
     /Probe(BufferFree|GetBuffer|MainloopDefer)/ {
       match($0, /Probe(BufferFree|GetBuffer|MainloopDefer)/)
       name = substr($0, RSTART, RLENGTH)
       if (index(names, name) == 0) names = names (names == "" ? "" : " ") name
     }
     END { if (n) print (names == "" ? "other" : names) }' "$work/err" >"$work/reports"

failed=0
for name in ProbeBufferFree ProbeGetBuffer ProbeMainloopDefer; do
  if ! grep -qw "$name" "$work/reports"; then
    echo "race-probe: the race in $name is not reported" >&2
    failed=1
  fi
done
if grep -qx other "$work/reports"; then
  echo "race-probe: $(grep -cx other "$work/reports") reports besides the probe's own, which the suppressions should hide" >&2
  failed=1
fi
if [ "$failed" != 0 ]; then
  cat "$work/err" >&2
  exit 1
fi
echo "race-probe: the races of the probe are reported, the libraries' own are not"
