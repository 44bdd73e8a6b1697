#!/usr/bin/env bash
# ONNX Runtime's line in lsan.supp names the whole library (see there), which would also hide an
# object of ours that the library allocated for us and we never released. The library's own
# leaks come in two sizes only, 14 and 152 bytes, so what the line hid in a process must add up
# from those: LeakSanitizer's table of the suppressions used gives, for each line, how many
# allocations it hid and their bytes. Any other sum fails the run.
#
#   leak-ceiling.sh COMMAND [ARG ...]   runs COMMAND with the table printed, then checks it
#   leak-ceiling.sh --log FILE          checks the tables in a saved standard error
set -uo pipefail

# Each table's line for the library, of every process that wrote into the log.
check_log() {
  local log="$1" count bytes template own failed=0
  while read -r count bytes template; do
    # own: how many of the count were 14-byte allocations, the rest 152.
    own=$(( (152 * count - bytes) ))
    if (( own < 0 || own % 138 != 0 || own / 138 > count )); then
      echo "leak-ceiling: the suppression of $template hid $count allocations of $bytes bytes in all," \
        "which are not the library's own (14 and 152 bytes each): an object of ours is leaked through it" >&2
      failed=1
    fi
  done < <(grep -E '^ *[0-9]+ +[0-9]+ +libonnxruntime\.so$' "$log")
  return "$failed"
}

if [ "${1:-}" = "--log" ]; then
  check_log "$2"
  exit $?
fi

log="$(mktemp "${TMPDIR:-/tmp}/leak-ceiling-XXXXXX")"
trap 'rm -f "$log"' EXIT
export LSAN_OPTIONS="${LSAN_OPTIONS:-}:print_suppressions=1"
# Standard error through tee (streamed, and whole once the pipeline ends), standard output as it is.
{ "$@" 2>&1 1>&3 3>&- | tee "$log" >&2; } 3>&1
status=${PIPESTATUS[0]}
check_log "$log" || { [ "$status" != 0 ] || status=1; }
exit "$status"
