#!/usr/bin/env bash
# The leak suppressions hide the libraries' own leaks and none of ours: the probe uses fontconfig,
# PulseAudio and ONNX Runtime as the program does (which makes the libraries leak what they keep)
# and leaks one object of each that it asked for itself. LeakSanitizer, run with the suppressions
# the sanitized tests use, must report the fontconfig and PulseAudio objects as direct leaks, and no
# other direct leak; the ONNX Runtime one, which the library's whole-library line hides, must fail
# leak-ceiling.sh's check of what that line hid.
#
#   leak-probe.sh <probe> <leak-ceiling.sh>
set -euo pipefail
probe="$1"
ceiling="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/leak-probe-XXXXXX")"
server=""
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

# RtAudio leaves allocations of its own behind only when it lists the devices of a running server:
# a private one, with a null sink, as the audio output tests start.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" PULSE_SERVER="unix:$work/runtime/pulse/native"
if command -v pulseaudio >/dev/null; then
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    -L "module-null-sink sink_name=nullsink rate=48000" -L module-native-protocol-unix \
    >"$work/pulseaudio.log" 2>&1 &
  server=$!
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi
pactl info >/dev/null 2>&1 || echo "leak-probe: no PulseAudio server here; RtAudio lists no devices" >&2

# The addresses of the leaked objects tie each report to the object it is about; the stacks
# cannot, as the fast unwinder stops one frame inside a library built without frame pointers.
export LSAN_OPTIONS="${LSAN_OPTIONS:-}:report_objects=1:print_suppressions=1"
status=0
"$probe" >"$work/out" 2>"$work/err" || status=$?
if [ "$status" = 0 ]; then
  echo "leak-probe: LeakSanitizer found no leak at all" >&2
  cat "$work/err" >&2
  exit 1
fi

# Every object listed under a "Direct leak" report.
awk '/^(Direct|Indirect) leak of/ { direct = ($1 == "Direct") }
     /^0x[0-9a-f]+ \(/ { if (direct) print $1 }' "$work/err" | sort -u >"$work/direct"
grep '^leaked ' "$work/out" | awk '{ print $3 }' | sort -u >"$work/ours"
if [ "$(wc -l <"$work/ours")" != 2 ]; then
  echo "leak-probe: the probe did not say which two objects it leaked" >&2
  cat "$work/out" "$work/err" >&2
  exit 1
fi

failed=0
while read -r what address; do
  if ! grep -qx "$address" "$work/direct"; then
    echo "leak-probe: the $what the probe leaked ($address) is not reported" >&2
    failed=1
  fi
done < <(grep '^leaked ' "$work/out" | awk '{ print $2, $3 }')
others="$(comm -23 "$work/direct" "$work/ours")"
if ! grep -q '^hidden OrtSessionOptions ' "$work/out"; then
  echo "leak-probe: the probe did not leak its ONNX Runtime object" >&2
  failed=1
elif bash "$ceiling" --log "$work/err" 2>/dev/null; then
  echo "leak-probe: the OrtSessionOptions the probe leaked passed the check of what ONNX Runtime's line hid" >&2
  failed=1
fi
if [ -n "$others" ]; then
  echo "leak-probe: direct leaks besides the probe's own, which the suppressions should hide:" $others >&2
  failed=1
fi
if [ "$failed" != 0 ]; then
  cat "$work/err" >&2
  exit 1
fi
echo "leak-probe: the leaks of the probe are reported, the libraries' own are not"
