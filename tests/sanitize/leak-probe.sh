#!/usr/bin/env bash
# The leak check of the sanitized tests hides the libraries' own leaks and none of ours: the probe
# uses fontconfig, PulseAudio, ONNX Runtime, libdbus, x265 and Mesa's GL driver as the program
# does, and in each case but the baseline leaks one thing of its own besides, itself or in a
# process it starts. Run through leak-ceiling.sh, with the suppressions and the figures of
# lsan-hidden.txt, the baseline must pass and every other case must fail with the reason that case
# is about.
#
#   leak-probe.sh <probe> <leak-ceiling.sh>
set -euo pipefail
probe="$1"
ceiling="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/leak-probe-XXXXXX")"
server=""
runtime="$work/runtime"
# The server's socket is runtime/pulse/native, and a socket's address holds 107 bytes: under a
# long TMPDIR the runtime folder is a short one of its own instead.
[ $((${#runtime} + 13)) -lt 100 ] || runtime="$(mktemp -d /tmp/zentiq-pulse-XXXXXX)"
trap '[ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$work"; [ "$runtime" = "$work/runtime" ] || rm -rf "$runtime"' EXIT

# RtAudio leaves allocations of its own behind only when it lists the devices of a running server:
# a private one, with a null sink, as the audio output tests start.
mkdir -p -m 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime" PULSE_SERVER="unix:$runtime/pulse/native"
if command -v pulseaudio >/dev/null; then
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
    -L "module-null-sink sink_name=nullsink rate=48000" -L module-native-protocol-unix \
    >"$work/pulseaudio.log" 2>&1 &
  server=$!
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi
pactl info >/dev/null 2>&1 || echo "leak-probe: no PulseAudio server here; RtAudio lists no devices" >&2

# Each case and what the check's refusal must say.
cases=(
  "fontconfig|Direct leak of [0-9]+ bytes from .*libfontconfig"
  "pa_mainloop|Direct leak of [0-9]+ bytes from pa_xmalloc0 .*libpulse"
  "ort_100_204|leak of 100 bytes from .*libonnxruntime"
  "ort_290|leak of 290 bytes from .*libonnxruntime"
  "ort_string|leak of 14 bytes from .*libonnxruntime"
  "pa_xmalloc|found: +\\^pa_xmalloc\\$"
  "dbus_callback|found: +libdbus-1\\.so"
  "x265_malloc|leak of 100 bytes from .*x265_malloc"
  "mesa_callback|leak of 496 bytes from .*OnDebugMessage"
  # The same leaks in a process the executable starts, which writes its reports elsewhere.
  "child:ort_290|zentiq_leak_probe/zentiq_leak_probe: .*leak of 290 bytes from .*libonnxruntime"
  "child:dbus_callback|zentiq_leak_probe/zentiq_leak_probe: the suppressions hid"
)
failed=0
if ! bash "$ceiling" "$probe" baseline >"$work/out" 2>"$work/err"; then
  echo "leak-probe: the probe's baseline, which leaks nothing of ours, failed the check:" >&2
  cat "$work/out" "$work/err" >&2
  failed=1
fi
for entry in "${cases[@]}"; do
  name="${entry%%|*}"
  reason="${entry#*|}"
  status=0
  bash "$ceiling" "$probe" "$name" >"$work/out" 2>"$work/err" || status=$?
  if ! grep -q '^leaked ' "$work/out"; then
    echo "leak-probe: $name: the probe did not leak what the case is about" >&2
    cat "$work/out" "$work/err" >&2
    failed=1
  elif [ "$status" = 0 ]; then
    echo "leak-probe: $name: the leak of ours passed the check" >&2
    cat "$work/out" "$work/err" >&2
    failed=1
  elif ! grep -Eq "$reason" "$work/err"; then
    echo "leak-probe: $name: refused, but not for its leak (expected /$reason/):" >&2
    grep '^leak-ceiling' "$work/err" >&2 || cat "$work/err" >&2
    failed=1
  else
    echo "leak-probe: $name refused:"
    grep -E '^leak-ceiling|^  (recorded|found):' "$work/err" | sed 's/^/  /'
  fi
done
[ "$failed" = 0 ] || exit 1
echo "leak-probe: the baseline passes, every leak of ours is refused"
