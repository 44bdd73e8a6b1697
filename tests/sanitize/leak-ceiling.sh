#!/usr/bin/env bash
# Runs a sanitized test executable and checks what lsan.supp's lines hid in it, and the leaks it
# found: a line that names a library also matches any object of ours that the library allocated
# for us and we never freed, and any leak made in a callback of ours that the library called.
#
# - ONNX Runtime's, Mesa's software rasteriser's and x265's leaks are not suppressed here but
#   reported, each object with its size and the call site inside the library that allocated it
#   (the fast unwinder's stacks end one frame inside these libraries): only the libraries' own
#   sites that lsan-hidden.txt lists, with their sizes, pass. How many of these objects there are
#   changes from run to run (ONNX Runtime's threads, the driver's own leak, x265's encoders): they
#   cannot be counted.
# - What each other line hid (LeakSanitizer's table of the suppressions used: how many
#   allocations, how many bytes) must be the figure lsan-hidden.txt records for the executable.
# - Any other leak fails, as it does without this check.
#
#   leak-ceiling.sh COMMAND [ARG ...]    runs COMMAND (a test executable, named by its file name)
#   leak-ceiling.sh --log NAME FILE      checks a saved standard error as that of executable NAME
#
# ZENTIQ_LEAK_RECORD=FILE adds to FILE the figures found, as lines of lsan-hidden.txt, to update it
# after an intended change. The processes the executable starts run with the options it was given
# (ZENTIQ_CHILD_LSAN_OPTIONS, restored by ChildLeakOptions.cpp): all of lsan.supp, leaks fatal.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
table="${ZENTIQ_LEAK_TABLE:-$here/lsan-hidden.txt}"

# The size of ONNX Runtime's once-per-process string: the temporary folder's name and 10 bytes
# (/tmp when TMPDIR is unset; 15 bytes for an empty TMPDIR; none when the folder is missing).
temp_string_size() {
  if [ -z "${TMPDIR+set}" ]; then echo 14
  elif [ -z "$TMPDIR" ]; then echo 15
  else echo $(( ${#TMPDIR} + 10 ))
  fi
}

check_log() {
  local name="$1" log="$2" failed=0 tmpsize reports
  tmpsize="$(temp_string_size)"
  # Every leak report: its kind, the first frame past the allocator, the sizes of its objects.
  reports="$(awk '
    function flush() { if (kind != "") print kind "|" site "|" sizes; kind = "" }
    /^(Direct|Indirect) leak of [0-9]+ byte/ { flush(); kind = $1; site = ""; sizes = ""; next }
    kind != "" && /^ +#1 / { site = $0; sub(/^ +#1 0x[0-9a-f]+ +(in )?/, "", site) }
    kind != "" && /^0x[0-9a-f]+ \([0-9]+ bytes\)$/ { s = $2; sub(/^\(/, "", s); sizes = sizes " " s }
    END { flush() }' "$log")"
  local kind site sizes size module temps=0 own row entry expected owned
  mapfile -t owned < <(grep -E '^own ' "$table")
  while IFS='|' read -r kind site sizes; do
    [ -n "$kind" ] || continue
    # "(/path/libonnxruntime.so.1+0x1375cdc)", a frame of a library without symbols, or
    # "x265::x265_malloc(unsigned long) (/path/libx265.so.199+0x489043)", one with them.
    module=""
    if [[ "$site" =~ ^(.*\ )?\(([^\(\)]*/)?([^/\(\)]+\+0x[0-9a-f]+)\)$ ]]; then module="${BASH_REMATCH[3]}"; fi
    if [ -z "$sizes" ]; then
      echo "leak-ceiling: $name: a leak report without its objects (report_objects=1 is needed)" >&2
      failed=1
      continue
    fi
    for size in $sizes; do
      own=0
      if [ -n "$module" ]; then
        for row in "${owned[@]}"; do
          read -r _ entry expected <<<"$row"
          [ "$entry" = "$module" ] || continue
          if [ "$expected" = "tempdir" ] && [ "$size" = "$tmpsize" ]; then
            temps=$(( temps + 1 ))
            (( temps <= 1 )) && own=1
          elif [ "$expected" = "under" ] && [ "$kind" = "Indirect" ]; then
            # Storage of any size, reachable only from another leaked object: that one is
            # checked in its own right.
            own=1
          elif [ "$expected" = "$size" ]; then
            own=1
          fi
        done
      fi
      if [ "$own" = 0 ]; then
        echo "leak-ceiling: $name: $kind leak of $size bytes from ${site:-an unknown frame}:" \
          "a leak of ours (not one of the libraries' own objects that lsan-hidden.txt lists)" >&2
        failed=1
      fi
    done
  done <<<"$reports"

  # The table of the suppressions used (print_suppressions=1), against the figures recorded.
  local found recorded
  found="$(awk '/^Suppressions used:/ { on = 1; next }
               on && /^-+$/ { on = 0 }
               on && $1 ~ /^[0-9]+$/ { print $3, $1, $2 }' "$log" | sort)"
  recorded="$(awk -v name="$name" '$1 == "hid" && $2 == name { print $3, $4, $5 }' "$table" | sort)"
  if [ -n "${ZENTIQ_LEAK_RECORD:-}" ] && [ -n "$found" ]; then
    sed "s/^/hid $name /" <<<"$found" >>"$ZENTIQ_LEAK_RECORD"
  fi
  # A line may have several recorded figures, where what it hides changes with the timing. A
  # figure never seen, or a line that hid nothing where it always hid something, fails.
  local unseen missing
  unseen="$(comm -23 <(echo "$found" | sed '/^$/d') <(echo "$recorded" | sed '/^$/d'))"
  missing="$(comm -23 <(echo "$recorded" | awk 'NF { print $1 }' | sort -u) \
                      <(echo "$found" | awk 'NF { print $1 }' | sort -u))"
  if [ -n "$unseen" ] || [ -n "$missing" ]; then
    echo "leak-ceiling: $name: the suppressions hid other figures than lsan-hidden.txt records" \
      "(line, allocations, bytes): an object of ours may be leaked through a library" >&2
    [ -n "$recorded" ] && sed 's/^/  recorded: /' <<<"$recorded" >&2
    [ -n "$found" ] && sed 's/^/  found:    /' <<<"$found" >&2
    failed=1
  fi
  return "$failed"
}

if [ "${1:-}" = "--log" ]; then
  check_log "$2" "$3"
  exit $?
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/leak-ceiling-XXXXXX")"
trap 'rm -rf "$work"' EXIT
grep -v -e '^leak:libonnxruntime\.so$' -e '^leak:swrast_dri\.so$' -e '^leak:x265\*::' "$here/lsan.supp" >"$work/lsan.supp"
export ZENTIQ_CHILD_LSAN_OPTIONS="${LSAN_OPTIONS:-}"
# Leaks leave the exit status alone (the check decides), every other report aborts.
export LSAN_OPTIONS="${LSAN_OPTIONS:-}:suppressions=$work/lsan.supp:print_suppressions=1:report_objects=1:exitcode=0:abort_on_error=1"
# Standard error through tee (streamed, and whole once the pipeline ends), standard output as it is.
{ "$@" 2>&1 1>&3 3>&- | tee "$work/log" >&2; } 3>&1
status=${PIPESTATUS[0]}
check_log "$(basename "$1")" "$work/log" || { [ "$status" != 0 ] || status=1; }
exit "$status"
