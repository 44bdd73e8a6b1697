#!/usr/bin/env bash
# Reports race-reports.sh must pass or fail whatever the timing, which no probe makes on demand
# (the libraries' own hand-overs come and go with it, Mesa's locks and libgcc's frame registry
# show only now and then): saved reports in ThreadSanitizer's form, each passed or refused.
#
#   race-reports-cases.sh <race-reports.sh>
set -uo pipefail
check="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/race-reports-cases-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Frames as the runtime prints them: the runtime's own, a library's without symbols, ours.
tsan() { printf '    #%d %s ../../../../src/libsanitizer/tsan/tsan_interceptors_posix.cpp:706 (libtsan.so.2+0x47e82)\n' "$1" "$2"; }
lib() { printf '    #%d %s <null> (%s+0x8bd1d)\n' "$1" "$2" "$3"; }
ours() { printf '    #%d %s /src/engine/Some.cpp:12 (test_engine_Exporter+0x539032)\n' "$1" "$2"; }
# A frame at a given program counter ("module+offset"): the runtime prints each function inlined
# there as a line of its own, all at that counter.
at() { printf '    #%d %s %s (%s)\n' "$1" "$2" "$3" "$4"; }
# A data race of two access stacks (each given as the frames' text; "failed" a stack the runtime
# could not restore, "empty" one it restored with no frame), and where the second's thread, T57,
# was started (its frames; none: a thread the report does not show) and its name, if any.
race() {
  printf '==================\nWARNING: ThreadSanitizer: data race (pid=4270)\n'
  printf '  Write of size 8 at 0x7b5c0000dc80 by thread T53:\n%s\n\n' "$1"
  if [ "$2" = failed ]; then
    printf '  Previous read of size 8 at 0x7b5c0000dc80 by thread T57:\n    [failed to restore the stack]\n\n'
  elif [ "$2" = empty ]; then
    printf '  Previous read of size 8 at 0x7b5c0000dc80 by thread T57:\n\n'
  else
    printf '  Previous read of size 8 at 0x7b5c0000dc80 by thread T63 (mutexes: write M0):\n%s\n\n' "$2"
  fi
  printf '  Location is heap block of size 96 at 0x7b5c0000dc80 allocated by main thread:\n%s\n%s\n\n' \
    "$(tsan 0 malloc)" "$(ours 1 Allocate)"
  printf '  Thread T53 (tid=8330, running) created by main thread at:\n%s\n%s\n\n' "$(tsan 0 pthread_create)" \
    "$(lib 1 std::thread::_M_start_thread libstdc++.so.6)"
  [ -z "${3:-}" ] || printf '  Thread T57%s (tid=8331, finished) created by main thread at:\n%s\n\n' "${4:+ '$4'}" "$3"
  printf 'SUMMARY: ThreadSanitizer: data race in free\n==================\n'
}
# The same, its first access made on the main thread.
mainrace() { race "$@" | sed '0,/by thread T53:/s//by main thread:/'; }
# A lock-order inversion of two mutexes: the frames that took the second while holding the first,
# and those that took the first while holding the second (on thread T2, started where the third
# frames say, if given; the earlier lock of each thread shown as the runtime shows it, with the
# same frames).
cycle() {
  printf '==================\nWARNING: ThreadSanitizer: lock-order-inversion (potential deadlock) (pid=22998)\n'
  printf '  Cycle in lock order graph: M0 (0x7b0c00000010) => M1 (0x7b0c00000040) => M0\n\n'
  printf '  Mutex M1 acquired here while holding mutex M0 in main thread:\n%s\n%s\n\n' "$(tsan 0 pthread_mutex_lock)" "$1"
  printf '  Mutex M0 previously acquired by the same thread here:\n%s\n%s\n\n' "$(tsan 0 pthread_mutex_lock)" "$1"
  printf '  Mutex M0 acquired here while holding mutex M1 in thread T2:\n%s\n%s\n\n' "$(tsan 0 pthread_mutex_lock)" "$2"
  printf '  Mutex M1 previously acquired by the same thread here:\n%s\n%s\n\n' "$(tsan 0 pthread_mutex_lock)" "$2"
  [ -z "${3:-}" ] || printf '  Thread T2 (tid=23001, running) created by main thread at:\n%s\n\n' "$3"
  printf 'SUMMARY: ThreadSanitizer: lock-order-inversion (potential deadlock)\n==================\n'
}
# A misused mutex: the call's frames, then where the mutex was made.
misuse() {
  printf '==================\nWARNING: ThreadSanitizer: unlock of an unlocked mutex (or by a wrong thread) (pid=22998)\n'
  printf '%s\n%s\n\n' "$(tsan 0 pthread_mutex_unlock)" "$1"
  printf '  Mutex M0 (0x7b0c00000010) created at:\n%s\n%s\n\n' "$(tsan 0 pthread_mutex_init)" "$(ours 1 Make)"
  printf 'SUMMARY: ThreadSanitizer: unlock of an unlocked mutex (or by a wrong thread)\n==================\n'
}

ffmpeg=libavcodec.so.59 util=libavutil.so.57 mesa=swrast_dri.so stdcxx=libstdc++.so.6
qt=libQt6Core.so.6 pulse=libpulsecommon-16.1.so ldso=ld-linux-x86-64.so.2 ort=libonnxruntime.so.1
# A plug-in the project builds, in the list of its shared libraries the check is given.
plugin=libzentiq_test_plugin.so
printf '%s\n' libzentiq_tiny_plugin.so "$plugin" >"$work/modules"
# PulseAudio's mainloop thread, started by our call.
pulse_started="$(tsan 0 pthread_create)
$(lib 1 '<null>' $pulse)
$(ours 2 'DefaultOutputDeviceWatch::Start()')"
# A pool thread of ONNX Runtime's, started as our session was made, and its copy on our thread.
ort_started="$(tsan 0 pthread_create)
$(lib 1 '<null>' $ort)
$(ours 2 'InferenceOnnx::LoadModel()')"
ort_copy="$(tsan 0 memcpy)
$(lib 1 '<null>' $ort)
$(ours 2 'InferenceOnnx::DoInference()')"
our_free="$(tsan 0 free)
$(lib 1 avcodec_close $ffmpeg)
$(ours 2 VideoEncoder::ReleaseCodec)
$(ours 3 VideoEncoder::Run)"
# A write of ours on a thread of ours (std::thread's lambda, inlined into its runner).
our_write="$(at 0 'operator()' /src/engine/Some.cpp:54 test_engine_Exporter+0x4444)
$(at 1 _M_run /usr/include/c++/12/bits/std_thread.h:210 test_engine_Exporter+0x4444)
$(lib 2 '<null>' $stdcxx)"
# Each case: its name, pass or refuse, and the log.
# Qt's QObject going on the main thread, and a copy of a QPointer to it dropped by our job on a
# thread of ours: Qt's inline count code at one counter, then the given function of the chain.
qt_count_free="$(tsan 0 'operator delete(void*)')
$(lib 1 'QObject::~QObject()' $qt)
$(ours 2 'Window::~Window()')"
qt_count_step() {
  local pc='test_app_network+0xe6b583'
  at 0 'std::__atomic_base<int>::fetch_sub(int, std::memory_order)' /usr/include/c++/12/bits/atomic_base.h:628 "$pc"
  echo
  at 1 'bool QAtomicOps<int>::deref<int>(std::atomic<int>&)' /usr/include/qt6/QtCore/qatomic_cxx11.h:265 "$pc"
  echo
  at 2 "$1" /usr/include/qt6/QtCore/qsharedpointer_impl.h:543 "$pc"
  echo
  at 3 '~<lambda>' /src/app/Window.cpp:228 "$pc"
  echo
  ours 4 'DispatchQueue::Run()'
}
atomic_second() { sed 's/Previous read of size 8/Previous atomic write of size 4/'; }

# Qt destroying a wait condition as our call returns, and a thread Qt started.
qt_wait_destroy="$(tsan 0 pthread_cond_destroy)
$(lib 1 'QWaitCondition::~QWaitCondition()' $qt)
$(ours 2 'MainViewController::exportBrowseAction()')"
qt_started="$(tsan 0 pthread_create)
$(lib 1 'QThread::start(QThread::Priority)' $qt)"
# The heap block of the report made by Qt's wait condition's constructor.
qt_wait_block() { sed 's|#1 Allocate /src/engine/Some.cpp:12 (test_engine_Exporter+0x539032)|#1 QWaitCondition::QWaitCondition() <null> (libQt6Core.so.6+0x255c14)|'; }
cases=(
  "a frame thread of FFmpeg's own against our call's free|pass|$(race "$our_free" "$(tsan 0 posix_memalign)
$(lib 1 av_malloc $util)")"
  "our free through FFmpeg against our copy through it (the codec lock's race)|refuse|$(race "$our_free" "$(tsan 0 memcpy)
$(tsan 1 memcpy)
$(lib 2 avcodec_parameters_from_context $ffmpeg)
$(ours 3 MediaFileCreator::SaveStreamTemplate)")"
  "our stream write through libstdc++, no frame of ours left on it, against our free|refuse|$(race "$our_free" "$(tsan 0 memcpy)
$(lib 1 'std::basic_streambuf<char>::xsputn(char const*, long)' $stdcxx)
$(lib 2 __libc_start_call_main libc.so.6)")"
  "a library's exit handler, run by the runtime, against a pool thread of ONNX Runtime's|pass|$(race "$(tsan 0 'operator delete(void*, unsigned long)')
$(tsan 1 cxa_at_exit_wrapper)" "$(tsan 0 memcpy)
$(lib 1 '<null>' libonnxruntime.so.1)")"
  "an earlier access the runtime could not restore|refuse|$(race "$our_free" failed)"
  "a thread of Qt's own, no frame on its stack at its end, against Qt's exit|pass|$(race "$(tsan 0 pthread_cond_destroy)
$(lib 1 'QWaitCondition::~QWaitCondition()' libQt6Core.so.6)
$(lib 2 __libc_start_call_main libc.so.6)" empty "$(tsan 0 pthread_create)
$(lib 1 'QThread::start(QThread::Priority)' libQt6Core.so.6)
$(lib 2 __libc_start_call_main libc.so.6)")"
  "a thread of ours with no frame on its stack against our free|refuse|$(race "$our_free" empty "$(tsan 0 pthread_create)
$(lib 1 std::thread::_M_start_thread $stdcxx)
$(ours 2 VideoEncoder::Start)")"
  "ld.so's free of a finished thread's TLS block, one program counter printed as two lines, against its malloc as our drawing first reached Mesa|pass|$(race "$(tsan 0 free)
$(at 1 free ../include/rtld-malloc.h:50 $ldso+0x1ac6f)
$(at 2 _dl_deallocate_tls ../elf/dl-tls.c:682 $ldso+0x1ac6f)" "$(tsan 0 malloc)
$(at 1 malloc ../include/rtld-malloc.h:56 $ldso+0x1a1d4)
$(at 2 allocate_dtv_entry ../elf/dl-tls.c:668 $ldso+0x1a1d4)
$(at 3 tls_get_addr_tail ../elf/dl-tls.c:907 $ldso+0x1a1d4)
$(ours 4 GLPainter::ToYUVA)")"
  "our write made directly in main|refuse|$(race "$our_write" "$(at 0 main /src/tests/Main.cpp:31 test_engine_Exporter+0x15ee)")"
  "our write in the start function of a thread made by pthread_create|refuse|$(race "$our_write" "$(at 0 'ThreadStart(void*)' /src/engine/Some.cpp:12 test_engine_Exporter+0x12dc)" "$(tsan 0 pthread_create)
$(at 1 main /src/tests/Main.cpp:33 test_engine_Exporter+0x1628)")"
  "our write in an exit handler of ours, which the runtime calls|refuse|$(race "$(at 0 'ExitHandler()' /src/engine/Some.cpp:13 test_engine_Exporter+0x12b2)
$(tsan 1 at_exit_wrapper)" "$our_write")"
  "an access of ours whose stack was lost on Qt's pool thread after our job ran long|refuse|$(race "$our_write" failed "$(tsan 0 pthread_create)
$(lib 1 'QThread::start(QThread::Priority)' $qt)
$(ours 2 ZTStartOnPool)" 'Thread (pooled)')"
  "an access whose stack was lost on a thread our main started through std::thread|refuse|$(race "$our_write" failed "$(tsan 0 pthread_create)
$(lib 1 std::thread::_M_start_thread $stdcxx)
$(lib 2 __libc_start_call_main libc.so.6)")"
  "an access whose stack was lost on a thread of Mesa's driver against Mesa's free|pass|$(race "$(tsan 0 free)
$(lib 1 '<null>' $mesa)
$(ours 2 Locked_glFinish)" failed "$(tsan 0 pthread_create)
$(lib 1 '<null>' $mesa)
$(ours 2 GLContext::Create)" 'llvmpipe-0')"
  "ONNX Runtime's copy on our thread against its pool thread, whose stack was lost and where no kernel of ours ran|pass|$(race \
    "$ort_copy" failed "$ort_started")"
  "ONNX Runtime's copy on our thread against its pool thread where a kernel of ours ran (named so), whose stack was lost|refuse|$(race \
    "$ort_copy" failed "$ort_started" zentiq-ran-ours)"
  "rav1e's copy into our encoder thread's stack against its pool thread, whose stack was lost|pass|$(race "$(tsan 0 memcpy)
$(lib 1 '<null>' librav1e.so.0)
$(ours 2 VideoEncoder::SendAndReceive)" failed "$(tsan 0 pthread_create)
$(lib 1 '<null>' librav1e.so.0)
$(ours 2 VideoEncoder::Init)")"
  "Qt's teardown at the exit of main against a thread Qt started, whose stack was lost|pass|$(mainrace "$(tsan 0 pthread_cond_destroy)
$(lib 1 'QWaitCondition::~QWaitCondition()' libQt6Core.so.6)
$(lib 2 __libc_start_call_main libc.so.6)" failed "$(tsan 0 pthread_create)
$(lib 1 'QThread::start(QThread::Priority)' libQt6Core.so.6)
$(ours 2 ZTStartOnPool)")"
  "our teardown at the exit of main against a thread Qt started, whose stack was lost|refuse|$(mainrace "$(tsan 0 free)
$(ours 1 ZTLogFile::~ZTLogFile)
$(lib 2 __libc_start_call_main libc.so.6)" failed "$(tsan 0 pthread_create)
$(lib 1 'QThread::start(QThread::Priority)' libQt6Core.so.6)
$(ours 2 ZTStartOnPool)")"
  "two slots of ours filling and copying one QByteArray member|refuse|$(race "$(at 0 memset ../../../../src/libsanitizer/sanitizer_common/sanitizer_common_interceptors.inc:799 libtsan.so.2+0x5cbc4)
$(at 1 memset ../../../../src/libsanitizer/sanitizer_common/sanitizer_common_interceptors.inc:797 libtsan.so.2+0x5cbc4)
$(lib 2 'QByteArray::fill(char, long long)' $qt)
$(ours 3 Document::Clear)
$(lib 4 '<null>' $qt)" "$(tsan 0 memcpy)
$(lib 1 'QByteArray::QByteArray(char const*, long long)' $qt)
$(ours 2 Document::Snapshot)
$(lib 3 '<null>' $qt)")"
  "two slots of ours appending to and copying one QString member|refuse|$(race "$(tsan 0 memcpy)
$(lib 1 'QString::append(QChar const*, long long)' $qt)
$(ours 2 Log::Add)" "$(tsan 0 memcpy)
$(lib 1 'QString::QString(QChar const*, long long)' $qt)
$(ours 2 Log::Text)")"
  "Qt's event queue, posted to through its own call from two of our threads|pass|$(race "$(tsan 0 memmove)
$(lib 1 'QCoreApplication::postEvent(QObject*, QEvent*, int)' $qt)
$(ours 2 ZTDispatchMainAsync)" "$(tsan 0 memmove)
$(lib 1 'QCoreApplication::postEvent(QObject*, QEvent*, int)' $qt)
$(ours 2 ZTMediaInfoOpt::setWithSource)")"
  "Qt's free of a shared image as its last reference goes, against Qt's copy of it|pass|$(race "$(tsan 0 free)
$(lib 1 'QImageData::~QImageData()' libQt6Gui.so.6)
$(ours 2 GLSDRView::Present)" "$(tsan 0 memcpy)
$(lib 1 'QImage::copy(QRect const&) const' libQt6Gui.so.6)
$(ours 2 Thumbnail::Make)")"
  "Qt's free of QObject's weak count as the object goes, against Qt's inline atomic drop of a QPointer copy on our thread|pass|$(race "$qt_count_free" "$(qt_count_step 'QWeakPointer<QObject>::~QWeakPointer()')" | atomic_second)"
  "a plain write of ours through the same inline code, against Qt's free of the count|refuse|$(race "$qt_count_free" "$(qt_count_step 'QWeakPointer<QObject>::~QWeakPointer()')")"
  "an atomic step of a count of ours, against Qt's free of a block|refuse|$(race "$qt_count_free" "$(qt_count_step 'Counted::Release()')" | atomic_second)"
  "Qt's destruction of its own wait condition mid-run, against a thread Qt started whose stack was lost|pass|$(race "$qt_wait_destroy" failed "$qt_started" | qt_wait_block)"
  "Qt's destruction of a block we made, against a thread Qt started whose stack was lost|refuse|$(race "$qt_wait_destroy" failed "$qt_started")"
  "Qt's wait condition going, against a lost stack on a thread we started|refuse|$(race "$qt_wait_destroy" failed "$(tsan 0 pthread_create)
$(lib 1 std::thread::_M_start_thread $stdcxx)
$(ours 2 'Worker::Start()')" | qt_wait_block)"
  "Qt's free of a block no report named, against a thread Qt started whose stack was lost|refuse|$(race "$(tsan 0 'operator delete(void*, unsigned long)')
$(lib 1 '<null>' $qt)
$(ours 2 'MainViewController::exportBrowseAction()')" failed "$qt_started" | sed '/Location is heap block/,/^$/d')"
  "Mesa's own hand-over between two of our contexts|pass|$(race "$(tsan 0 free)
$(lib 1 '<null>' $mesa)
$(ours 2 TexturePool::Acquire)" "$(tsan 0 malloc)
$(lib 1 '<null>' $mesa)
$(ours 2 TexturePool::Acquire)")"
  "Qt's own event queue, posted to from two of our threads|pass|$(race "$(tsan 0 memmove)
$(lib 1 '<null>' libQt6Core.so.6)
$(ours 2 ZTDispatchMainAsync)" "$(tsan 0 memmove)
$(lib 1 '<null>' libQt6Core.so.6)
$(ours 2 ZTMediaInfoOpt::setWithSource)")"
  "our job on Qt's pool against the job Qt made for it|refuse|$(race "$(ours 0 'operator()')
$(lib 1 '<null>' libQt6Core.so.6)" "$(tsan 0 'operator new(unsigned long)')
$(lib 1 'QRunnable::create(std::function<void ()>)' libQt6Core.so.6)
$(ours 2 TestBody)")"
  "Mesa's write of our picture against Qt's read of it|refuse|$(race "$(tsan 0 memcpy)
$(lib 1 '<null>' $mesa)
$(ours 2 EGLViewDevice::Flush)" "$(tsan 0 memcpy)
$(lib 1 '<null>' libQt6Gui.so.6)
$(lib 2 'QWidget::event(QEvent*)' libQt6Widgets.so.6)
$(ours 3 TestBody)")"
  "FFmpeg's last reference to a buffer let go against FFmpeg's copy from it|pass|$(race "$(tsan 0 free)
$(lib 1 av_buffer_unref $util)
$(ours 2 AVDecoder::Run)" "$(tsan 0 memcpy)
$(tsan 1 memcpy)
$(lib 2 '<null>' $util)
$(ours 3 FFmpegVideoFilter::Process)")"
  "FFmpeg's last reference to a buffer let go against our read of it|refuse|$(race "$(tsan 0 free)
$(lib 1 av_buffer_unref $util)
$(ours 2 AVDecoder::Run)" "$(ours 0 CopyPixels)
$(ours 1 Run)")"
  "our GL debug callback, which Mesa calls, against a thread of ours|refuse|$(race "$(ours 0 DebugCallback)
$(lib 1 '<null>' $mesa)
$(ours 2 Draw)" "$(ours 0 Witness)
$(ours 1 Run)")"
  "Mesa's copy of our pixels against our write|refuse|$(race "$(tsan 0 memcpy)
$(lib 1 '<null>' $mesa)
$(ours 2 Texture2D::Create)" "$(ours 0 FillPixels)
$(ours 1 Run)")"
  "libgcc's frame registry and LLVM's lock, taken by the libraries|pass|$(cycle "$(lib 1 __register_frame_info_bases libgcc_s.so.1)
$(lib 2 '<null>' libLLVM-15.so.1)" "$(lib 1 '<null>' libLLVM-15.so.1)
$(ours 2 Locked_glDrawArrays)")"
  "our driver lock taken while a library's was held|refuse|$(cycle "$(lib 1 __register_frame_info_bases libgcc_s.so.1)
$(ours 2 GLPainter::BlendSkiaBox)" "$(ours 1 FinishOutsideTheLock)
$(ours 2 Locked_glReadPixels)")"
  "our A-B/B-A order of two PulseAudio mainloop locks|refuse|$(cycle "$(lib 1 pa_mutex_lock $pulse)
$(ours 2 AudioOutput::Pause)" "$(lib 1 pa_mutex_lock $pulse)
$(ours 2 DefaultOutputDeviceWatch::Poll)")"
  "PulseAudio's locks taken on its own threads|pass|$(cycle "$(lib 1 pa_mutex_lock $pulse)" "$(lib 1 pa_mutex_lock $pulse)")"
  "PulseAudio's locks taken on its mainloop thread, which our call started|pass|$(cycle "$(lib 1 pa_mutex_lock $pulse)" \
    "$(lib 1 pa_mutex_lock $pulse)" "$pulse_started")"
  "two threads of ours taking two PulseAudio mainloop locks in their bodies (std::thread's runner shown past the wrapper)|refuse|$(cycle \
    "$(lib 1 pa_mutex_lock $pulse)
$(lib 2 '<null>' $stdcxx)" "$(lib 1 pa_mutex_lock $pulse)
$(lib 2 '<null>' $stdcxx)")"
  "our slot taking PulseAudio's mainloop locks, called by Qt's signal from a call of ours|refuse|$(cycle "$(lib 1 pa_mutex_lock $pulse)
$(lib 2 'QMetaObject::activate(QObject*, int, int, void**)' $qt)
$(ours 3 'DeviceList::Refresh()')" "$(lib 1 pa_mutex_lock $pulse)
$(lib 2 'QThreadPrivate::start(void*)' $qt)")"
  "the start function of a thread our main started by pthread_create, taking PulseAudio's mainloop locks (no frame past the wrapper)|refuse|$(cycle \
    "$(lib 1 pa_mutex_lock $pulse)" "$(lib 1 pa_mutex_lock $pulse)" "$(tsan 0 pthread_create)
$(at 1 main /src/tests/Main.cpp:33 test_engine_Exporter+0x1628)")"
  "an unlock of Mesa's own|pass|$(misuse "$(lib 1 '<null>' $mesa)
$(ours 2 Locked_glFinish)")"
  "an unlock of ours, in a callback Mesa calls|refuse|$(misuse "$(ours 1 DebugCallback)
$(lib 2 '<null>' $mesa)")"
  "an unlock of ours through PulseAudio's mainloop call|refuse|$(misuse "$(lib 1 pa_mutex_unlock $pulse)
$(ours 2 AudioOutput::Stop)")"
  "our write in a thread's start function in a plug-in the project builds|refuse|$(race "$our_write" \
    "$(at 0 'WorkerStart(void*)' /src/tests/fixtures/TestPlugin.cpp:12 $plugin+0x12dc)")"
  "the same in a copy of the plug-in under another name, which the sanitizer instrumented|refuse|$(race "$our_write" \
    "$(at 0 'WorkerStart(void*)' /src/tests/fixtures/TestPlugin.cpp:12 reload.so+0x12dc)")"
  "a free in a plug-in the project builds, through the runtime, against our write|refuse|$(race "$our_write" "$(tsan 0 free)
$(lib 1 'Plugin::Release()' $plugin)")"
  "a thread a plug-in the project builds started, its stack restored with no frame, against our free|refuse|$(race "$our_free" empty \
    "$(tsan 0 pthread_create)
$(lib 1 'Plugin::Start()' $plugin)")"
  "a thread of ours left running|refuse|==================
WARNING: ThreadSanitizer: thread leak (pid=4270)
  Thread T1 (tid=4272, finished) created by main thread at:
$(tsan 0 pthread_create)
$(ours 1 Start)

SUMMARY: ThreadSanitizer: thread leak
=================="
)
failed=0
for entry in "${cases[@]}"; do
  name="${entry%%|*}"
  rest="${entry#*|}"
  expected="${rest%%|*}"
  # A log of the case's report after one of the libraries' own, which must not decide for it.
  { race "$our_free" "$(tsan 0 posix_memalign)
$(lib 1 av_malloc $util)"; printf '%s\n' "${rest#*|}"; echo 'ThreadSanitizer: reported 2 warnings'; } >"$work/tsan.4270"
  status=0
  bash "$check" --modules "$work/modules" --log "$work/tsan.4270" 2>"$work/err" || status=$?
  if [ "$expected" = pass ] && [ "$status" != 0 ]; then
    echo "race-reports-cases: $name: refused, but is the libraries' own:" >&2
    cat "$work/err" >&2
    failed=1
  elif [ "$expected" = refuse ] && [ "$status" = 0 ]; then
    echo "race-reports-cases: $name: passed the check" >&2
    failed=1
  elif ! grep -q "race-reports: $([ "$expected" = pass ] && echo 2 || echo 1) of the libraries' own passed" "$work/err"; then
    echo "race-reports-cases: $name: the check did not count the libraries' report beside it:" >&2
    cat "$work/err" >&2
    failed=1
  else
    echo "race-reports-cases: $name: $([ "$expected" = pass ] && echo passed || echo refused)"
  fi
done

# The runtime's own fault stops the process with the exit status it was given (0 under the check):
# a run cut short judges nothing. A saved log of one is refused; a run of one runs again, passing
# on a whole second run and failing on a second stop.
check_failed() {
  printf 'ThreadSanitizer: CHECK failed: sanitizer_mutex.h:301 "((atomic_load(&state_, memory_order_relaxed) & kWriterLock)) != (0)" (0x0, 0x0) (tid=16087)\n'
  printf '    #0 __tsan::CheckUnwind() ../../../../src/libsanitizer/tsan/tsan_rtl.cpp:353 (libtsan.so.2+0x89ac4)\n'
  printf '    #1 __tsan::ReportRace(__tsan::ThreadState*) ../../../../src/libsanitizer/tsan/tsan_rtl_report.cpp:934 (libtsan.so.2+0xa41f8)\n'
}
{ race "$(tsan 0 posix_memalign)
$(lib 1 av_malloc $util)" "$(tsan 0 free)
$(lib 1 av_free $util)" | head -n 6; check_failed; } >"$work/tsan.4271"
status=0
bash "$check" --modules "$work/modules" --log "$work/tsan.4271" 2>"$work/err" || status=$?
if [ "$status" = 70 ] && grep -q "stopped the run on a fault of its own" "$work/err"; then
  echo "race-reports-cases: a saved log the runtime's own fault cut short: refused"
else
  echo "race-reports-cases: a saved log the runtime's own fault cut short: status $status, not refused as such:" >&2
  cat "$work/err" >&2
  failed=1
fi
# A command that writes, where the check's options say, what the runtime writes: its fault on the
# runs the marker file counts down, a report of the libraries' own after.
cat >"$work/command" <<'COMMAND'
#!/usr/bin/env bash
log="${TSAN_OPTIONS##*log_path=}"; log="${log%%:*}.$$"
left="$(cat "$1")"
if [ "$left" -gt 0 ]; then echo $((left - 1)) >"$1"; printf '%s\n' "$2" >"$log"; else printf '%s\n' "$3" >"$log"; fi
exit 0
COMMAND
for faults in 1 2; do
  echo "$faults" >"$work/left"
  status=0
  bash "$check" --modules "$work/modules" bash "$work/command" "$work/left" "$(check_failed)" "$(race "$our_free" "$(tsan 0 posix_memalign)
$(lib 1 av_malloc $util)")" 2>"$work/err" || status=$?
  if [ "$faults" = 1 ] && [ "$status" = 0 ] && grep -q "running it again" "$work/err" &&
     grep -q "1 reports of the libraries' own hand-overs passed" "$work/err"; then
    echo "race-reports-cases: a run the runtime's own fault cut short, whole the second time: passed on the second run"
  elif [ "$faults" = 2 ] && [ "$status" = 70 ] && grep -q "stopped the run again" "$work/err"; then
    echo "race-reports-cases: a run the runtime's own fault cut short twice: refused"
  else
    echo "race-reports-cases: a run the runtime's own fault cut short $faults times: status $status:" >&2
    cat "$work/err" >&2
    failed=1
  fi
done
exit "$failed"
