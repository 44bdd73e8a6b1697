// Races of our own code that the race detector's tree must report. Some run inside the
// uninstrumented libraries, as the program's callbacks do: a free function of an FFmpeg buffer, a
// buffer callback on libavcodec's frame threads, a callback on PulseAudio's mainloop thread and the
// GL debug callback Mesa calls. Each writes a value without a lock, and a thread of ours writes it
// again once it has seen (through a relaxed flag, which orders nothing) that the callback ran.
// Others reach the memory through the runtime's interceptors from our code: a delete, a free, a
// memcpy, a memset, a vector's and a string's copy, and a stream's write (which copies in
// libstdc++'s own code, so that no frame of ours is left on its stack). The rest show one frame,
// ours: a write made directly in main, in the start function of a thread made by pthread_create
// and in an exit handler. Two threads of ours take two PulseAudio mainloop locks in their bodies in
// opposite orders, and a module of ours (RaceProbeModule.cpp, its path the first argument) races
// in the start function of a thread it made.
// race-probe.sh checks that the tree's check of its reports (race-reports.sh) fails each of them,
// and nothing else.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}
#include <dlfcn.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <pthread.h>
#include <pulse/thread-mainloop.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Shared {
  int value = 0;
  std::atomic<bool> written{false};
};

Shared bufferFreed;
Shared bufferTaken;
Shared mainloopRan;
Shared glDebugRan;

void Written(Shared& shared) {
  shared.value = 1;
  shared.written.store(true, std::memory_order_relaxed);
}

// Our second write, unordered with the callback's.
std::thread Witness(Shared& shared) {
  return std::thread([&shared] {
    for (int i = 0; i < 20000 && !shared.written.load(std::memory_order_relaxed); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    shared.value = 2;
  });
}

void ProbeBufferFree(void*, uint8_t* data) {
  Written(bufferFreed);
  av_free(data);
}

void FreeFromLibavutil() {
  std::thread witness = Witness(bufferFreed);
  auto* data = static_cast<uint8_t*>(av_malloc(64));
  AVBufferRef* buffer = av_buffer_create(data, 64, &ProbeBufferFree, nullptr, 0);
  av_buffer_unref(&buffer);
  witness.join();
}

int ProbeGetBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
  Written(bufferTaken);
  return avcodec_default_get_buffer2(context, frame, flags);
}

// A few MPEG-4 frames, decoded again by two frame threads, which take their pictures through
// ProbeGetBuffer.
void BuffersOnFrameThreads() {
  std::thread witness = Witness(bufferTaken);
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
  AVCodecContext* encoding = encoder ? avcodec_alloc_context3(encoder) : nullptr;
  AVCodecContext* decoding = decoder ? avcodec_alloc_context3(decoder) : nullptr;
  AVFrame* picture = av_frame_alloc();
  AVFrame* decoded = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ready = encoding != nullptr && decoding != nullptr && picture != nullptr && decoded != nullptr &&
               packet != nullptr;
  if (ready) {
    encoding->width = 64;
    encoding->height = 64;
    encoding->pix_fmt = AV_PIX_FMT_YUV420P;
    encoding->time_base = AVRational{1, 25};
    encoding->gop_size = 1;
    decoding->thread_count = 2;
    decoding->thread_type = FF_THREAD_FRAME;
    decoding->get_buffer2 = &ProbeGetBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
    // Without it this FFmpeg calls a custom get_buffer2 on the caller's thread; later ones always
    // call it on the frame threads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    decoding->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
    ready = avcodec_open2(encoding, encoder, nullptr) >= 0 && avcodec_open2(decoding, decoder, nullptr) >= 0;
  }
  if (ready) {
    picture->width = 64;
    picture->height = 64;
    picture->format = AV_PIX_FMT_YUV420P;
    ready = av_frame_get_buffer(picture, 0) >= 0;
  }
  for (int i = 0; ready && i < 6; ++i) {
    ready = av_frame_make_writable(picture) >= 0;
    for (int plane = 0; ready && plane < 3; ++plane) {
      const int rows = plane == 0 ? 64 : 32;
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < picture->linesize[plane] && x < rows; ++x)
          picture->data[plane][y * picture->linesize[plane] + x] = static_cast<uint8_t>(x * 3 + y + i * 7);
    }
    picture->pts = i;
    if (!ready || avcodec_send_frame(encoding, picture) < 0) break;
    while (avcodec_receive_packet(encoding, packet) >= 0) {
      avcodec_send_packet(decoding, packet);
      av_packet_unref(packet);
      while (avcodec_receive_frame(decoding, decoded) >= 0) av_frame_unref(decoded);
    }
  }
  if (!ready) std::fprintf(stderr, "race-probe: cannot encode and decode MPEG-4 here\n");
  av_packet_free(&packet);
  av_frame_free(&picture);
  av_frame_free(&decoded);
  avcodec_free_context(&encoding);
  avcodec_free_context(&decoding);
  witness.join();
}

void ProbeMainloopDefer(pa_mainloop_api* api, pa_defer_event* event, void*) {
  api->defer_enable(event, 0);
  Written(mainloopRan);
}

void CallbackOnPulseMainloop() {
  std::thread witness = Witness(mainloopRan);
  pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
  if (loop != nullptr && pa_threaded_mainloop_start(loop) >= 0) {
    pa_threaded_mainloop_lock(loop);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    api->defer_new(api, &ProbeMainloopDefer, nullptr);
    pa_threaded_mainloop_unlock(loop);
    witness.join();
    pa_threaded_mainloop_stop(loop);
  } else {
    std::fprintf(stderr, "race-probe: no PulseAudio mainloop\n");
    mainloopRan.written = true;
    witness.join();
  }
  if (loop != nullptr) pa_threaded_mainloop_free(loop);
}

void ProbeGlDebug(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar*, const void*) { Written(glDebugRan); }

// A debug message of the application's own, which Mesa hands to the callback.
void CallbackFromMesa() {
  std::thread witness = Witness(glDebugRan);
  bool called = false;
  EGLDisplay display = epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")
                           ? eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                           : EGL_NO_DISPLAY;
  if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr) && eglBindAPI(EGL_OPENGL_API)) {
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_OPENGL_DEBUG, EGL_TRUE, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
      glEnable(GL_DEBUG_OUTPUT);
      glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
      glDebugMessageCallback(&ProbeGlDebug, nullptr);
      glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 1, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                           "race-probe");
      glFinish();
      called = glDebugRan.written.load(std::memory_order_relaxed);
      glDebugMessageCallback(nullptr, nullptr);
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display, context);
    }
  }
  if (!called) {
    std::fprintf(stderr, "race-probe: Mesa did not call the GL debug callback\n");
    glDebugRan.written = true;
  }
  witness.join();
}

// Memory that a function of ours writes, and that another thread of ours then reaches through
// the runtime's interceptors without a lock: the write and the other thread's access race.
struct Reached {
  int* deleted = new int[16]();
  int* freed = static_cast<int*>(std::calloc(16, sizeof(int)));
  char copied[64] = {};
  char set[64] = {};
  std::vector<int> vector = std::vector<int>(16);
  std::string text = std::string(48, 'a');  // past the string's own small buffer
  char streamed[64] = {};
  std::atomic<int> written{0};
};

Reached reached;

__attribute__((noinline)) void ProbeDelete() { reached.deleted[3] = 1; }
__attribute__((noinline)) void ProbeFree() { reached.freed[3] = 1; }
__attribute__((noinline)) void ProbeMemcpy() { reached.copied[3] = 1; }
__attribute__((noinline)) void ProbeMemset() { reached.set[3] = 1; }
__attribute__((noinline)) void ProbeVectorCopy() { reached.vector[3] = 1; }
__attribute__((noinline)) void ProbeStringCopy() { reached.text[3] = 'b'; }
__attribute__((noinline)) void ProbeStreamWrite() { reached.streamed[3] = 1; }

// The other thread's accesses, kept apart from the probes' names. The copies are kept, lest the
// compiler drop them; a size it cannot know keeps memcpy and memset calls into the runtime.
std::vector<int> vectorCopy;
std::string* textCopy = nullptr;
std::ostringstream* stream = nullptr;
char copyTarget[64];
volatile std::size_t reachedSize = 64;

__attribute__((noinline)) void Reach() {
  delete[] reached.deleted;
  std::free(reached.freed);
  std::memcpy(copyTarget, reached.copied, reachedSize);
  std::memset(reached.set, 2, reachedSize);
  vectorCopy = reached.vector;
  textCopy = new std::string(reached.text);
  stream = new std::ostringstream;
  stream->write(reached.streamed, static_cast<std::streamsize>(reachedSize));
}

void ThroughTheRuntime() {
  std::thread other([] {
    for (int i = 0; i < 20000 && reached.written.load(std::memory_order_relaxed) < 7; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Reach();
    delete textCopy;
    delete stream;
  });
  for (void (*probe)() : {&ProbeDelete, &ProbeFree, &ProbeMemcpy, &ProbeMemset, &ProbeVectorCopy, &ProbeStringCopy,
                              &ProbeStreamWrite}) {
    probe();
    reached.written.fetch_add(1, std::memory_order_relaxed);
  }
  other.join();
}

Shared writtenInMain;
Shared writtenAtExit;
Shared threadStarted;

void* ProbeThreadStart(void*) {
  threadStarted.value = 1;
  threadStarted.written.store(true, std::memory_order_relaxed);
  return nullptr;
}

void FromThreadStart() {
  std::thread witness = Witness(threadStarted);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, &ProbeThreadStart, nullptr) == 0) {
    witness.join();
    pthread_join(thread, nullptr);
  } else {
    std::fprintf(stderr, "race-probe: cannot start a thread\n");
    threadStarted.written = true;
    witness.join();
  }
}

void ProbeExitHandler() { writtenAtExit.value = 2; }

// The handler writes at exit what a thread wrote before, seen only through a relaxed flag.
void AtExit() {
  std::atexit(&ProbeExitHandler);
  std::thread([] {
    writtenAtExit.value = 1;
    writtenAtExit.written.store(true, std::memory_order_relaxed);
  }).detach();
  for (int i = 0; i < 20000 && !writtenAtExit.written.load(std::memory_order_relaxed); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A-B on one thread of ours, then B-A on another: the runtime sees the order the calls take
// PulseAudio's mutexes in, which no deadlock needs to happen for.
void LockOrderInThreadBodies() {
  pa_threaded_mainloop* a = pa_threaded_mainloop_new();
  pa_threaded_mainloop* b = pa_threaded_mainloop_new();
  if (a == nullptr || b == nullptr) {
    std::fprintf(stderr, "race-probe: no PulseAudio mainloop\n");
  } else {
    std::thread([a, b] {
      pa_threaded_mainloop_lock(a);
      pa_threaded_mainloop_lock(b);
      pa_threaded_mainloop_unlock(b);
      pa_threaded_mainloop_unlock(a);
    }).join();
    std::thread([a, b] {
      pa_threaded_mainloop_lock(b);
      pa_threaded_mainloop_lock(a);
      pa_threaded_mainloop_unlock(a);
      pa_threaded_mainloop_unlock(b);
    }).join();
  }
  if (a != nullptr) pa_threaded_mainloop_free(a);
  if (b != nullptr) pa_threaded_mainloop_free(b);
}

void InModule(const char* path) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  auto* initializer = module ? reinterpret_cast<bool (*)()>(dlsym(module, "ProbeModuleInitializer")) : nullptr;
  if (initializer == nullptr || !initializer())
    std::fprintf(stderr, "race-probe: cannot run the module %s: %s\n", path, module ? "no thread" : dlerror());
  // Left open: its code must stay mapped for the runtime to name its frames.
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "race-probe: usage: zentiq_race_probe <module>\n");
    return 2;
  }
  FreeFromLibavutil();
  BuffersOnFrameThreads();
  CallbackOnPulseMainloop();
  CallbackFromMesa();
  ThroughTheRuntime();
  FromThreadStart();
  LockOrderInThreadBodies();
  InModule(argv[1]);
  std::thread witness = Witness(writtenInMain);
  writtenInMain.value = 1;  // in main itself, lest a frame of another function of ours show
  writtenInMain.written.store(true, std::memory_order_relaxed);
  witness.join();
  AtExit();
  return 0;
}
