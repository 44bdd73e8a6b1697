#!/usr/bin/env bash
# Runs a command of the ThreadSanitizer tree and decides from the race detector's reports of it
# and of every process it starts: the reports of our races fail it, those of the uninstrumented
# libraries' own hand-overs pass.
#
# The runtime checks what the libraries copy, allocate and free through it as it checks ours
# (ignore_noninstrumented_modules is off: on Linux it counts every module as uninstrumented, ours
# too). The libraries hand memory between their threads through atomics and futexes the detector
# cannot see, so it reports those hand-overs too. A report passes when what it shows of one side
# is the library's alone:
# - a data race, when one of its two access stacks holds at most one program counter past the
#   runtime's, and that one is a shared library's. The detector keeps a stack of the instrumented
#   functions entered, each shown by the frame that called it, and a call into the runtime (free,
#   memcpy, a lock) adds its caller; a function inlined at a counter prints as a line of its own
#   at the same module and offset, so counters are counted, not lines. A library on a thread of
#   its own that frees or copies shows that one counter; any function of ours on the thread (its
#   body, a callback the library calls) adds at least one more. Main, the start function of a
#   thread made by pthread_create and an exit handler show one counter too, in our executable, and
#   fail. Our delete shows our frame, our string copy through libstdc++ the libstdc++ frame and
#   the one that called our function. A stack restored with no frame at all (a thread of Qt's own
#   at its end: a function of ours shows its own frame) counts as the library's when a library
#   started its thread (not through libstdc++'s std::thread, which ours start through, nor main).
#   A stack the runtime could not restore may have been any function's that ran on the thread: it
#   counts as the library's only on a thread of Mesa's driver or rav1e, which we give no callback,
#   or of ONNX Runtime where no kernel of our operators ran (a thread that ran one is named
#   zentiq-ran-ours; Qt's pool runs our jobs, FFmpeg's threads our log callback, PulseAudio's
#   ours), and against Qt's own teardown at the exit of main (Qt's frame right above libc's) on a
#   thread Qt started: Qt joins its threads through futexes. So does Qt's destruction of a wait condition
#   of its own (the block made by QWaitCondition's constructor, a class we do not use; its free,
#   which names no block, once an earlier report of the process named it) against a lost stack on
#   a thread Qt started. Otherwise the report fails.
# - a data race, when Mesa's driver made both accesses, or Qt did in its event and pool code (the
#   frame that called the runtime is theirs on both stacks, and Qt's is a function it does not
#   export or one of its application, thread, event and object classes) or as it frees a block
#   shared by reference: they hand their objects between our threads (the driver's between our
#   contexts, Qt's event queues, thread pools and shared images) under locks of their own the
#   detector cannot see (futexes). An access of ours, also in a callback they call, fails, as
#   does Qt's method of a value (QByteArray::fill, QString::append) against anything but a free.
# - a data race, when Qt frees the count block of its guarded and shared pointers (QObject's
#   weak count as the object goes) against an atomic change of that count made by Qt's inline
#   code of QPointer, QWeakPointer or QSharedPointer compiled into ours (a copy dropped on another
#   thread): Qt frees the block only after its own atomic step on the count, which the detector
#   does not see in Qt's library. A plain access, or an atomic one through anything else, fails.
# - a data race, when FFmpeg's av_buffer_unref made one access (the free of a buffer as its last
#   reference goes, counted by atomics the detector cannot see) and FFmpeg the other (a copy made
#   through a reference it held). Our own access to the buffer against that free fails.
# - a lock-order inversion, when libraries took every lock in it, and a misused mutex (unlocking
#   one not locked, destroying one locked), when a library made the call: the frame that called
#   the runtime's lock is in a shared library. Mesa's, LLVM's and libgcc's locks are partly out of
#   the detector's sight. A lock taken or misused by a function of ours fails, also through a
#   library's call that takes the library's mutex for its caller (pa_threaded_mainloop_lock:
#   PulseAudio's pa_mutex_lock) within a function of ours: any frame past the wrapper (where a
#   function of ours was called: std::thread's or Qt's frame for a thread's body, Qt's for a slot),
#   or none on a thread our code started (its start function's own call).
# Every other report fails, printed whole; the passed are counted.
# The shared libraries the project builds (plug-ins among them) are ours, as our executables are:
# those in the list CMake writes (--modules), and any in which an access of a report was made
# directly (instrumented, so built with the tree: a copy of one under another name). A plug-in
# built elsewhere, without the sanitizer, counts as a library.
#
#   race-reports.sh [--modules LIST] COMMAND [ARG ...]   runs COMMAND (TSAN_OPTIONS as given, the
#                                       reports written to a folder of the run's own) and decides
#   race-reports.sh [--modules LIST] --log FILE ...      decides over saved reports (the runtime's
#                                       log files)
# LIST: the file names of the shared libraries the project builds, one a line.
#
# The runtime stops a process on a fault of its own (a CHECK failed, as two threads' reports of
# the libraries' hand-overs meet in its report code) with the exit status it was given, 0 here: the
# run was cut short, so its reports and status judge nothing. COMMAND then runs once more; a second
# such stop fails, as does a saved log that holds one.
#
# The exit status is COMMAND's, or 66 (the runtime's own) when it succeeded but a report fails, or
# 70 when the runtime stopped it.
set -uo pipefail

# Prints the reports that fail and whatever else the runtime wrote; the last line of standard
# output is "<failed> <passed>".
decide() {
  awk -v modules="$modules" '
    BEGIN { if (modules != "") while ((getline line < modules) > 0) if (line != "") ourmodule[line] = 1 }
    function module(line,    m) {
      # "#3 av_malloc <null> (libavutil.so.57+0x57b8c)", "#1 <null> <null> (<unknown module>)"
      m = line
      if (m !~ /\)$/) return ""
      sub(/^.*\(/, "", m); sub(/\+0x[0-9a-f]+\)$/, "", m); sub(/\)$/, "", m)
      return m
    }
    # The frame'"'"'s program counter: the runtime prints a function inlined there as a line of its
    # own, all with the same module and offset.
    function pc(line,    p) { p = line; if (p !~ /\)$/) return line; sub(/^.*\(/, "", p); return p }
    # "#1 QByteArray::fill(char, long long) <null> (libQt6Core.so.6+0x1bbf54)": its function.
    function called(line,    f) { f = line; sub(/^ *#[0-9]+ /, "", f); sub(/ \([^()]*\)$/, "", f); sub(/ [^ ]+$/, "", f); return f }
    function runtime(m) { return m ~ /^libtsan\.so/ }
    # Our code is linked into our executables and into the shared libraries the project builds
    # (the list CMake writes, --modules), or into one the sanitizer instrumented (an access made
    # in it directly: a copy of one under another name, a plug-in built with the tree); every other
    # shared library is a library of the system. libc'"'"'s frame that called main stands for main.
    function library(m, f) {
      return f != "__libc_start_call_main" && !(m in ourmodule) && !(m in instrumented) &&
        (m == "" || m ~ /\.so(\.|$)/ || m ~ /^<unknown module>/)
    }
    # The modules of a log where an access stack begins with no frame of the runtime'"'"'s: only
    # instrumented code calls the runtime for a plain access, the libraries through its
    # interceptors (free, memcpy), whose frame comes first.
    function learn(file,   line, top, m) {
      delete instrumented; top = 0
      while ((getline line < file) > 0) {
        if (line ~ /^  (Previous )?([Aa]tomic )?([Rr]ead|[Ww]rite) of size [0-9]+ at /) { top = 1; continue }
        if (top && line ~ /^    #0 /) { m = module(line); if (!runtime(m) && m ~ /\.so(\.|$)/) instrumented[m] = 1 }
        top = 0
      }
      close(file)
    }
    # The libraries whose own locks are futexes out of the detector'"'"'s sight.
    function family(m) { return m ~ /^swrast_dri\.so$/ ? "mesa" : m ~ /^libQt6[A-Za-z]*\.so/ ? "qt" : "" }
    # Threads whose library calls no function of ours: Mesa'"'"'s driver and rav1e'"'"'s encoder are
    # given no callback, and ONNX Runtime runs our operators'"'"' kernels only on the threads they
    # name so (RaceDetectorOursRanHere, engine/Base/RaceDetectorHandOver.h). Qt'"'"'s pool runs our
    # jobs, FFmpeg our log callback, PulseAudio our stream callbacks.
    function quiet(t,   m) {
      m = startedBy[t]
      return (family(m) == "mesa" || m ~ /^libonnxruntime\.so/ || m ~ /^librav1e\.so/) && threadName[t] != "zentiq-ran-ours"
    }
    # Qt'"'"'s event and pool code, which hands Qt'"'"'s own objects between threads; a function Qt does
    # not export (<null>) is no call of ours either. A value'"'"'s method (QByteArray::fill,
    # QString::append) reaches whatever value we gave it.
    function qtmachinery(f) {
      return f == "<null>" || f ~ /^(QtPrivate::)?(Q(Core|Gui)?Application|QThread(Pool)?|QEventLoop|Q(Abstract)?EventDispatcher[A-Za-z]*|QMetaObject|QMetaCallEvent|QObject|QRunnable|QEvent|QFutureInterfaceBase|QWaitCondition|QSemaphore)(Private|Data|Thread)?::/
    }
    # A library'"'"'s wrapper of its own mutex, which a caller takes through the library'"'"'s lock call
    # (pa_threaded_mainloop_lock takes PulseAudio'"'"'s pa_mutex_lock).
    function mutexcall(f) { return f ~ /(^|_)mutex_[a-z_]+$/ }
    function releases(f) { return f == "free" || f == "cfree" || f ~ /^operator delete/ }
    function endsection() {
      if (section == "access") {
        n = ++accesses
        accessFailed[n] = failedstack; accessThread[n] = thread; accessFrames[n] = frames
        accessPast[n] = past; accessFirst[n] = first; accessFunction[n] = firstfunction
        accessFunctions[n] = firstfunctions; accessOwner[n] = library(first, firstfunction)
        accessCall[n] = call; accessSecondFunction[n] = secondfunction; accessAtomic[n] = atomic
        accessAt[n] = at
      } else if (section == "lock" || section == "op") {
        if (frames > 0) {
          n = ++locks
          lockLibrary[n] = library(first, firstfunction); lockWrapper[n] = mutexcall(firstfunction)
          lockFollowed[n] = second != ""; lockThread[n] = section == "lock" ? thread : ""
        }
      } else if (section == "thread") {
        startedBy[thread] = starter; startedByUs[thread] = starterours; threadName[thread] = name
      } else if (section == "location") {
        qtwaitmade = firstfunction ~ /^QWaitCondition::QWaitCondition\(/
        if (qtwaitmade) qtwaitblock[blockat] = 1
      }
      section = ""
    }
    function newsection(kind_) {
      endsection(); section = kind_; frames = 0; past = 0; first = ""; firstfunction = ""; firstfunctions = ""
      firstpc = ""; second = ""; secondfunction = ""; call = ""; starter = ""; starterours = 0; failedstack = 0; atomic = 0
      name = ""
      delete seen
    }
    # Qt'"'"'s inline count of a guarded or shared pointer: the atomic step, then the pointer'"'"'s
    # own function, all inlined at the access'"'"'s first counter.
    # A template function prints its return type first ("bool QAtomicOps<int>::deref<int>(...)").
    function atomicstep(f) { return f ~ /^([^ (]+ )?(std::__atomic_base<|QAtomicOps<|QBasicAtomicInteger<|QAtomicInteger<)/ }
    # "  Write of size 8 at 0x7b1800326008 by main thread:": the address.
    function address(line,    a) { a = line; sub(/^.* at /, "", a); sub(/ .*$/, "", a); return a }
    function qtcount(fs,    parts, n, i) {
      n = split(fs, parts, "|")
      if (n < 2 || !atomicstep(parts[1])) return 0
      for (i = 2; i <= n; i++) {
        if (atomicstep(parts[i])) continue
        return parts[i] ~ /^(QWeakPointer<|QSharedPointer<|QPointer<|QtSharedPointer::)/
      }
      return 0
    }
    function ffmpeg(m) { return m ~ /^lib(av(util|codec|format|filter)|sw(scale|resample))\.so/ }
    # The last reference to an FFmpeg buffer let go, its free against FFmpeg'"'"'s own access.
    function lastreference(   i, j) {
      if (accesses != 2) return 0
      for (i = 1; i <= 2; i++) {
        j = 3 - i
        if (!accessFailed[i] && index("|" accessFunctions[i] "|", "|av_buffer_unref|") && ffmpeg(accessFirst[i]) &&
            !accessFailed[j] && ffmpeg(accessFirst[j])) return 1
      }
      return 0
    }
    function begin(kindline) {
      inreport = 1; text = ""
      kind = kindline; sub(/^WARNING: ThreadSanitizer: /, "", kind); sub(/ \(pid=[0-9]+\)$/, "", kind)
      accesses = 0; locks = 0
      delete accessFailed; delete accessThread; delete accessFrames; delete accessPast; delete accessFirst
      delete accessFunction; delete accessFunctions; delete accessOwner; delete accessCall; delete accessAtomic; delete accessAt
      delete startedBy; delete startedByUs; delete threadName; qtwaitmade = 0
      delete lockLibrary; delete lockWrapper; delete lockFollowed; delete lockThread
      section = ""; newsection("op")
    }
    function librarythread(t) { return t != "main" && (t in startedBy) && startedBy[t] != "" && !startedByUs[t] }
    # A lock is the library'"'"'s when a library'"'"'s frame called the runtime'"'"'s, but not one taken
    # through the library'"'"'s wrapper of its mutex (pa_threaded_mainloop_lock takes PulseAudio'"'"'s
    # pa_mutex_lock) within a function of ours: a frame past the wrapper is where a function of
    # ours was called (only ours are instrumented; a thread'"'"'s body shows std::thread'"'"'s or Qt'"'"'s
    # frame that called it), and with none past it the function of ours is the start function
    # of a thread our code started.
    function librarylock(k,   t) {
      if (!lockLibrary[k]) return 0
      if (!lockWrapper[k]) return 1
      t = lockThread[k]
      return !lockFollowed[k] && !(t != "main" && (t in startedBy) && startedByUs[t])
    }
    function lockspass(   k) {
      if (locks == 0) return 0
      for (k = 1; k <= locks; k++) if (!librarylock(k)) return 0
      return 1
    }
    # Qt hands its own objects between threads: through its event and pool code, or as it frees
    # an implicitly shared block when the last reference goes.
    function qtown(   i) {
      for (i = 1; i <= accesses; i++) if (releases(accessCall[i])) return 1
      for (i = 1; i <= accesses; i++) if (!qtmachinery(accessFunction[i])) return 0
      return 1
    }
    function racepasses(   i, own, common, f, shown) {
      if (accesses < 2) return 0
      own = 0; common = ""; shown = 0
      for (i = 1; i <= accesses; i++) {
        if (accessFailed[i]) {
          # The stack was lost: it is the library'"'"'s only on a thread where no function of ours runs.
          if (librarythread(accessThread[i]) && quiet(accessThread[i])) own = 1
          continue
        }
        if (accessFrames[i] == 0) {
          if (librarythread(accessThread[i])) own = 1
          continue
        }
        # One program counter past the runtime'"'"'s, in a library: main, the start function of a
        # thread and an exit handler of ours show theirs, in our executable.
        if (accessPast[i] == 0 || (accessPast[i] == 1 && accessOwner[i])) own = 1
        f = family(accessFirst[i])
        if (shown++ == 0) common = f
        else if (f != common) common = ""
      }
      # Qt at the exit of main (its application object going, after our main'"'"'s last call) against a
      # lost stack on a thread Qt started: Qt joins its threads through futexes.
      if (accesses == 2) for (i = 1; i <= 2; i++) {
        j = 3 - i
        if (accessFailed[i] && librarythread(accessThread[i]) && family(startedBy[accessThread[i]]) == "qt" &&
            !accessFailed[j] && accessThread[j] == "main" && accessPast[j] == 2 && family(accessFirst[j]) == "qt" &&
            accessSecondFunction[j] == "__libc_start_call_main") own = 1
      }
      # Qt'"'"'s own wait condition going, against a lost stack on a thread Qt started.
      if (accesses == 2) for (i = 1; i <= 2; i++) {
        j = 3 - i
        if (accessFailed[i] && librarythread(accessThread[i]) && family(startedBy[accessThread[i]]) == "qt" &&
            !accessFailed[j] && family(accessFirst[j]) == "qt" &&
            (qtwaitmade || (releases(accessCall[j]) && (accessAt[j] in qtwaitblock)))) own = 1
      }
      # Qt'"'"'s free of a pointer'"'"'s count block against Qt'"'"'s inline atomic step on that count.
      if (accesses == 2) for (i = 1; i <= 2; i++) {
        j = 3 - i
        if (!accessFailed[i] && accessAtomic[i] && qtcount(accessFunctions[i]) &&
            !accessFailed[j] && releases(accessCall[j]) && family(accessFirst[j]) == "qt") own = 1
      }
      # Mesa'"'"'s or Qt'"'"'s on both stacks shown (a lost stack may be anyone'"'"'s).
      return own || (shown == accesses && common != "" && (common != "qt" || qtown())) || lastreference()
    }
    function finish(   passes) {
      endsection()
      if (kind ~ /data race|heap-use-after-free/) passes = racepasses()
      else if (kind ~ /lock-order-inversion|mutex/) passes = lockspass()
      else passes = 0
      if (passes) passed++
      else { failed++; printf "race-reports: %s: a report of ours\n%s", FILENAME, text > "/dev/stderr" }
      inreport = 0
    }
    # A block is named within its own process'"'"'s log.
    FNR == 1 { delete qtwaitblock; learn(FILENAME) }
    /^==================$/ { if (inreport) finish(); next }
    /^WARNING: ThreadSanitizer: / { if (inreport) finish(); begin($0); text = $0 "\n"; next }
    !inreport {
      # The runtime sums up at exit, counting the passed reports too.
      if ($0 !~ /^ThreadSanitizer: reported [0-9]+ warnings$/ && $0 != "") print FILENAME ": " $0 > "/dev/stderr"
      next
    }
    { text = text $0 "\n" }
    /^SUMMARY: ThreadSanitizer: / { endsection(); next }
    /^    #[0-9]+ / {
      m = module($0); key = pc($0); fn = called($0)
      if (key in seen) {
        # Another function inlined at the same program counter.
        if (key == firstpc) firstfunctions = firstfunctions "|" fn
        next
      }
      seen[key] = 1; frames++
      if (runtime(m)) { if (call == "") call = fn; next }
      past++
      if (first == "") { first = m; firstfunction = fn; firstfunctions = fn; firstpc = key }
      else if (second == "") { second = m; secondfunction = fn }
      # The frame that called pthread_create, past libstdc++'"'"'s std::thread.
      if (starter == "" && m !~ /^libstdc\+\+\.so/) { starter = m; starterours = !library(m, fn) }
      next
    }
    /^    \[failed to restore the stack\]/ { failedstack = 1; next }
    /^  (Previous )?([Aa]tomic )?([Rr]ead|[Ww]rite) of size [0-9]+ at 0x[0-9a-f]+ by / {
      newsection("access")
      atomic = $0 ~ /[Aa]tomic ([Rr]ead|[Ww]rite) of size/
      at = address($0)
      thread = $0 ~ / by main thread/ ? "main" : $0
      if (thread != "main") { sub(/^.* by thread /, "", thread); sub(/[ :].*$/, "", thread) }
      next
    }
    /^  Location is heap block / {
      newsection("location"); blockat = address($0); next
    }
    /^  Mutex M[0-9]+ (acquired here while holding mutex|previously acquired by the same thread here)/ {
      # "... in thread T2:", "... in main thread:"; the same thread'"'"'s earlier lock follows its own.
      if ($0 ~ / in main thread:$/) lockat = "main"
      else if ($0 ~ / in thread T[0-9]+:$/) { lockat = $NF; sub(/:$/, "", lockat) }
      newsection("lock"); thread = lockat; next
    }
    /^  Thread T[0-9]+ .*created by .* at:$/ {
      newsection("thread"); thread = $2
      # "  Thread T57 'llvmpipe-0' (tid=8331, ...": the name it was given.
      if (match($0, /^  Thread T[0-9]+ '"'"'[^'"'"']*'"'"' \(tid=/)) { name = substr($0, RSTART, RLENGTH); sub(/^[^'"'"']*'"'"'/, "", name); sub(/'"'"' \(tid=$/, "", name) }
      next
    }
    /^  [^ ]/ { endsection(); next }
    END {
      if (inreport) finish()
      print failed + 0, passed + 0
    }' "$@"
}
modules=""

# The first line in the logs where the runtime says it stops the process, with its file; fails
# when there is none.
runtimefault() {
  grep -H -m 1 -E 'ThreadSanitizer: CHECK failed|^FATAL: ThreadSanitizer|ThreadSanitizer: (out of memory|failed to allocate)' "$@" | head -n 1 | grep .
}

main() {
  if [ "${1:-}" = "--modules" ]; then
    modules="$2"
    shift 2
    if [ ! -r "$modules" ]; then
      echo "race-reports: cannot read the list of the project's shared libraries $modules: configure the tree again (cmake -S . -B <tree>)" >&2
      return 2
    fi
  fi
  if [ "${1:-}" = "--log" ]; then
    shift
    local result failed passed fault
    if fault="$(runtimefault "$@")"; then
      echo "race-reports: the race detector's runtime stopped the run on a fault of its own, so its reports judge nothing: $fault" >&2
      return 70
    fi
    result="$(decide "$@" | tail -n 1)"
    read -r failed passed <<<"$result"
    echo "race-reports: $passed of the libraries' own passed, $failed of ours" >&2
    [ "$failed" = 0 ]
    return
  fi

  local status logs result failed passed fault attempt
  work="$(mktemp -d "${TMPDIR:-/tmp}/race-reports-XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  shopt -s nullglob
  for attempt in 1 2; do
    mkdir "$work/$attempt"
    # The runtime goes on after a report and leaves the exit status alone: this check decides. Two
    # reports on one address are both written (an address the libraries' report held may hold
    # ours later); a second report with the same two stacks would be decided alike and is left out.
    TSAN_OPTIONS="${TSAN_OPTIONS:-}:halt_on_error=0:exitcode=0:suppress_equal_addresses=0:log_path=$work/$attempt/tsan" "$@"
    status=$?
    logs=("$work/$attempt"/tsan.*)
    [ "${#logs[@]}" != 0 ] && fault="$(runtimefault "${logs[@]}")" || break
    if [ "$attempt" = 1 ]; then
      echo "race-reports: the race detector's runtime stopped the run on a fault of its own, so its reports judge nothing: running it again ($fault)" >&2
    else
      echo "race-reports: the race detector's runtime stopped the run again on a fault of its own: $fault" >&2
      return 70
    fi
  done
  if [ "${#logs[@]}" != 0 ]; then
    result="$(decide "${logs[@]}" | tail -n 1)"
    read -r failed passed <<<"$result"
    if [ "$failed" != 0 ]; then
      echo "race-reports: $failed reports of races of ours ($passed of the libraries' own passed)" >&2
      [ "$status" != 0 ] || status=66
    elif [ "$passed" != 0 ]; then
      echo "race-reports: $passed reports of the libraries' own hand-overs passed" >&2
    fi
  fi
  return "$status"
}

# Read whole before it runs, the exit with it: a test run keeps going while this file may change,
# and bash reads on from the offset it stopped at.
main "$@"; exit $?
