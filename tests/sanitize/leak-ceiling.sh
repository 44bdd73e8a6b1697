#!/usr/bin/env bash
# Runs a sanitized test executable and checks what lsan.supp's lines hid in it, and the leaks it
# found: a line that names a library also matches any object of ours that the library allocated
# for us and we never freed, and any leak made in a callback of ours that the library called.
#
# - ONNX Runtime's, Mesa's software rasteriser's, x265's, fontconfig's and pocl's leaks are not
#   suppressed here but reported, each object with its size and the call site inside the library
#   that allocated it (the fast unwinder's stacks end one frame inside these libraries): only the
#   libraries' own sites that lsan-hidden.txt lists, with their sizes, pass. How many of these
#   objects there are changes from run to run (ONNX Runtime's threads, the driver's own leak,
#   x265's encoders): they cannot be counted.
# - What each other line hid (LeakSanitizer's table of the suppressions used: how many
#   allocations, how many bytes) must be the figure lsan-hidden.txt records for the executable.
# - Any other leak fails, as it does without this check.
# - So do the processes the executable starts, each checked the same way, under the name
#   EXECUTABLE/CHILD: they write their reports into this run's folder (log_path), as what they
#   print goes to whoever started them, and the check reads them when the executable has ended.
#   The figures of a child's lines are checked for each process, and a line that always hid
#   something must have done so in one of them at least (a short start may hide nothing).
# - When LeakSanitizer itself fails (its tracer, which stops the threads and scans them, dies),
#   no leak was checked: that is said as such and fails, as neither a pass nor a leak.
#
#   leak-ceiling.sh COMMAND [ARG ...]    runs COMMAND (a test executable, named by its file name)
#   leak-ceiling.sh --as NAME COMMAND [ARG ...]
#                                        runs COMMAND, a launcher that is not sanitized (a test
#                                        script): every sanitized process under it is a child of NAME
#   leak-ceiling.sh --log NAME FILE      checks a saved standard error as that of executable NAME
#
# ZENTIQ_LEAK_RECORD=FILE adds to FILE the figures found, as lines of lsan-hidden.txt, to update it
# after an intended change. A test executable hands its children their options through
# ZENTIQ_CHILD_LSAN_OPTIONS (restored by ChildLeakOptions.cpp).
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

# Every leak report of LOG is one of the libraries' own objects that the table lists.
check_reports() {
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
  return "$failed"
}

# LeakSanitizer's table of the suppressions used (print_suppressions=1): line, allocations, bytes.
hidden_figures() {
  awk '/Suppressions used:/ { on = 1; next }
       on && /^-+$/ { on = 0 }
       on && $1 ~ /^[0-9]+$/ { print $3, $1, $2 }' "$1" | sort
}

recorded_figures() {
  awk -v name="$1" '$1 == "hid" && $2 == name { print $3, $4, $5 }' "$table" | sort
}

# Every figure FOUND (hidden_figures) is one recorded for NAME; with CHECK_MISSING, every line
# recorded for NAME hid something. A line may have several recorded figures, where what it hides
# changes with the timing.
check_figures() {
  local name="$1" found="$2" check_missing="$3" recorded unseen missing=""
  recorded="$(recorded_figures "$name")"
  unseen="$(comm -23 <(echo "$found" | sed '/^$/d') <(echo "$recorded" | sed '/^$/d'))"
  if [ "$check_missing" = 1 ]; then
    missing="$(comm -23 <(echo "$recorded" | awk 'NF { print $1 }' | sort -u) \
                        <(echo "$found" | awk 'NF { print $1 }' | sort -u))"
  fi
  if [ -n "$unseen" ] || [ -n "$missing" ]; then
    echo "leak-ceiling: $name: the suppressions hid other figures than lsan-hidden.txt records" \
      "(line, allocations, bytes): an object of ours may be leaked through a library" >&2
    [ -n "$recorded" ] && sed 's/^/  recorded: /' <<<"$recorded" >&2
    [ -n "$found" ] && sed 's/^/  found:    /' <<<"$found" >&2
    return 1
  fi
  return 0
}

# LeakSanitizer could not check at all: its tracer died, or it could not stop the threads.
check_tracer() {
  local name="$1" log="$2" how
  grep -q 'LeakSanitizer has encountered a fatal error' "$log" || return 0
  how="$(grep -m1 -o 'Tracer caught signal [0-9]*' "$log" || true)"
  echo "leak-ceiling: $name: LeakSanitizer failed before it could look for leaks${how:+ (${how,})}:" \
    "not a leak, but no leak was checked in this run" >&2
  return 1
}

record() {
  if [ -n "${ZENTIQ_LEAK_RECORD:-}" ] && [ -n "$2" ]; then
    sed "s|^|hid $1 |" <<<"$2" >>"$ZENTIQ_LEAK_RECORD"
  fi
}

check_log() {
  local name="$1" log="$2" failed=0 found
  check_tracer "$name" "$log" || failed=1
  check_reports "$name" "$log" || failed=1
  found="$(hidden_figures "$log")"
  record "$name" "$found"
  check_figures "$name" "$found" 1 || failed=1
  return "$failed"
}

# The reports the processes under NAME wrote into FOLDER (log.<executable>.<pid>).
check_children() {
  local name="$1" folder="$2" failed=0 file base exe pid child found bad
  declare -A seen=()
  for file in "$folder"/log.*; do
    [ -e "$file" ] || continue
    base="${file##*/log.}"
    pid="${base##*.}"
    exe="${base%.*}"
    child="$name/$exe"
    bad=0
    check_tracer "$child" "$file" || bad=1
    check_reports "$child" "$file" || bad=1
    found="$(hidden_figures "$file")"
    record "$child" "$found"
    check_figures "$child" "$found" 0 || bad=1
    seen[$child]+="$found"$'\n'
    # What else a child reported (an error of the address or undefined behaviour checks) went
    # here instead of to its standard error: said here, and it fails.
    if grep -Eq 'ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer)|runtime error:' "$file"; then
      echo "leak-ceiling: $child: the process reported an error" >&2
      bad=1
    fi
    if [ "$bad" = 1 ]; then
      echo "leak-ceiling: $child (process $pid) reported:" >&2
      sed 's/^/  | /' "$file" >&2
      failed=1
    fi
  done
  # The lines recorded for a child that no process of it hid anything through.
  for child in "${!seen[@]}"; do
    found="$(sed '/^$/d' <<<"${seen[$child]}" | sort -u)"
    local missing
    missing="$(comm -23 <(recorded_figures "$child" | awk 'NF { print $1 }' | sort -u) \
                        <(echo "$found" | awk 'NF { print $1 }' | sort -u))"
    if [ -n "$missing" ]; then
      echo "leak-ceiling: $child: lines that lsan-hidden.txt records hid nothing in any of its processes:" \
        "an object of ours may be leaked through a library" >&2
      sed 's/^/  recorded, not found: /' <<<"$missing" >&2
      failed=1
    fi
  done
  return "$failed"
}

if [ "${1:-}" = "--log" ]; then
  check_log "$2" "$3"
  exit $?
fi
name=""
launcher=0
if [ "${1:-}" = "--as" ]; then
  name="$2"
  launcher=1
  shift 2
fi
name="${name:-$(basename "$1")}"

work="$(mktemp -d "${TMPDIR:-/tmp}/leak-ceiling-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/children"
grep -v -e '^leak:libonnxruntime\.so$' -e '^leak:swrast_dri\.so$' -e '^leak:x265\*::' "$here/lsan.supp" >"$work/lsan.supp"
# Leaks leave the exit status alone (the check decides), every other report aborts.
options="${LSAN_OPTIONS:-}:suppressions=$work/lsan.supp:print_suppressions=1:report_objects=1:exitcode=0:abort_on_error=1"
# log_exe_name: each process's file is named after its executable and its process id.
export ZENTIQ_CHILD_LSAN_OPTIONS="$options:log_path=$work/children/log:log_exe_name=1"
if [ "$launcher" = 1 ]; then
  export LSAN_OPTIONS="$ZENTIQ_CHILD_LSAN_OPTIONS"
else
  export LSAN_OPTIONS="$options"
fi
# Standard error through tee (streamed, and whole once the pipeline ends), standard output as it is.
{ "$@" 2>&1 1>&3 3>&- | tee "$work/log" >&2; } 3>&1
status=${PIPESTATUS[0]}
failed=0
check_log "$name" "$work/log" || failed=1
check_children "$name" "$work/children" || failed=1
[ "$failed" = 0 ] || [ "$status" != 0 ] || status=1
exit "$status"
