#!/usr/bin/env bash
# The libraries' own leaks that leak-ceiling.sh checks one by one, which no probe can make on
# demand (Mesa's rasteriser leaves its own only now and then, x265's come from encoders): saved
# reports in LeakSanitizer's form, each of which the check must pass or refuse.
#
#   leak-ceiling-cases.sh <leak-ceiling.sh>
set -uo pipefail
ceiling="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/leak-ceiling-cases-XXXXXX")"
trap 'rm -rf "$work"' EXIT

mesa="/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"
x265="/lib/x86_64-linux-gnu/libx265.so.199"
fontconfig="/lib/x86_64-linux-gnu/libfontconfig.so.1"
pocl="/lib/x86_64-linux-gnu/libpocl.so.2.10.0"

# One report: kind, allocator, first frame past it (as LeakSanitizer prints it after the address:
# " (module+offset)" without symbols), the objects' sizes.
report() {
  local kind="$1" allocator="$2" frame="$3" total=0 count=0 size
  shift 3
  for size in "$@"; do total=$(( total + size )); count=$(( count + 1 )); done
  printf '%s leak of %d byte(s) in %d object(s) allocated from:\n' "$kind" "$total" "$count"
  printf '    #0 0x7f9651cb83b7 in __interceptor_%s ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:77\n' "$allocator"
  printf '    #1 0x7f9632ecf361 %s\n\nObjects leaked above:\n' "$frame"
  for size in "$@"; do printf '0x615000829180 (%d bytes)\n' "$size"; done
  echo
}
record() { report Direct calloc " ($mesa+0x6cf361)" "$@"; }
storage() { report "$1" posix_memalign " ($mesa+0x6ceee4)" "${@:2}"; }
x265_10() { report Direct posix_memalign "in x265_10bit::x265_malloc(unsigned long) ($x265+0x4e73d3)" "$@"; }
x265_8() { report Direct posix_memalign "in x265::x265_malloc(unsigned long) ($x265+0x489043)" "$@"; }
copies() { report "$1" malloc "in x265_10bit::x265_copy_params(x265_param*, x265_param*) ($x265+0x4f316a)" "${@:2}"; }
parsed() { report "$1" malloc "in x265_10bit::x265_param_parse(x265_param*, char const*, char const*) ($x265+0x4eca23)" "${@:2}"; }
strbuf() { report Direct malloc " ($fontconfig+0x28421)" "$@"; }
kernel() { report Direct _Znwm " ($pocl+0xc3e4a)" "$@"; }
# LeakSanitizer's own failure, after the tests passed: its tracer died while it scanned the threads.
tracer() {
  printf 'Tracer caught signal 11: addr=0x7f3a1c000000 pc=0x7f3a2b4e1f3c sp=0x7f3a0f7fecf0\n'
  printf '==4242==LeakSanitizer has encountered a fatal error.\n'
  printf '==4242==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1\n'
}

# Each case: its name, pass or refuse (refuse:REGEX, with the reason the check must give), and the
# report.
cases=(
  "the driver's textures with their storage|pass|$(record 496 496; storage Indirect 2073600 17664 7168)"
  "storage nothing leaked points at|refuse|$(record 496; storage Direct 7168)"
  "another size at the record's site|refuse|$(record 480; storage Indirect 7168)"
  "x265's per-encoder objects, both builds|pass|$(x265_10 1168 1168; x265_8 1168)"
  "another x265 object|refuse|$(x265_8 1168 1200)"
  "the mastering display string, copied or hanging from a copy|pass|$(copies Direct 69 69; copies Indirect 69; parsed Direct 69)"
  "a longer parameter string|refuse|$(parsed Direct 69 80)"
  "fontconfig's grown string buffers|pass|$(strbuf 192 192 192)"
  "another size at fontconfig's string buffer|refuse|$(strbuf 192 200)"
  "pocl's kernel compiler's object|pass|$(kernel 16)"
  "another size at pocl's site|refuse|$(kernel 16 48)"
  "the tracer's death, told as such|refuse:LeakSanitizer failed before it could look for leaks \\(tracer caught signal 11\\): not a leak|$(tracer)"
)
failed=0
for entry in "${cases[@]}"; do
  name="${entry%%|*}"
  rest="${entry#*|}"
  expected="${rest%%|*}"
  printf '%s\n' "${rest#*|}" >"$work/log"
  status=0
  bash "$ceiling" --log leak_ceiling_cases "$work/log" 2>"$work/err" || status=$?
  reason=""
  if [[ "$expected" == refuse:* ]]; then
    reason="${expected#refuse:}"
    expected=refuse
  fi
  if [ "$expected" = pass ] && [ "$status" != 0 ]; then
    echo "leak-ceiling-cases: $name: refused, but is the libraries' own:" >&2
    cat "$work/err" >&2
    failed=1
  elif [ "$expected" = refuse ] && [ "$status" = 0 ]; then
    echo "leak-ceiling-cases: $name: passed the check" >&2
    failed=1
  elif [ -n "$reason" ] && ! grep -Eq "$reason" "$work/err"; then
    echo "leak-ceiling-cases: $name: refused, but not for its reason (expected /$reason/):" >&2
    cat "$work/err" >&2
    failed=1
  elif [ "$expected" = pass ]; then
    echo "leak-ceiling-cases: $name: passed"
  else
    echo "leak-ceiling-cases: $name: refused"
  fi
done
exit "$failed"
