// Uses fontconfig, PulseAudio, ONNX Runtime, libdbus, x265 and Mesa's GL driver as the program
// does, which leaves their own kept allocations behind, and, as its argument says, leaks one thing
// of its own besides (none for "baseline"). leak-probe.sh runs every case through leak-ceiling.sh,
// which must pass the baseline and refuse every leak of ours: LeakSanitizer reports the ones no
// suppression line matches, and the check of lsan-hidden.txt the ones a line hides.
//
// Everything runs on a thread that has ended before the check: a pointer left in a dead frame of
// the main thread's stack would make an object reachable.
//
// "child:CASE" does what the baseline does, then starts the probe again for CASE, as a test starts
// the application, and waits for it: the child's leak is the one the check must refuse.

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fontconfig/fontconfig.h>
#include <pulse/mainloop.h>
#include <pulse/xmalloc.h>

#include <RtAudio.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <onnxruntime_cxx_api.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string gCase;

void Say(const char* what, const void* object) {
  std::printf("leaked %s %p\n", what, object);
  std::fflush(stdout);
}

void UseFontconfig() {
  // The text engine's font list.
  FcConfig* config = FcInitLoadConfigAndFonts();
  FcPattern* query = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_STYLE, FC_CHARSET, nullptr);
  FcFontSet* set = FcFontList(config, query, objects);
  if (set != nullptr) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(query);
  FcConfigDestroy(config);

  // An empty pattern: fontconfig holds a pattern's elements by their offset from it, so those
  // of a pattern with elements would be reported on their own too.
  if (gCase == "fontconfig") Say("FcPattern", FcPatternCreate());
}

void UsePulseAudio() {
  // The audio output's device listing.
  {
    RtAudio audio(RtAudio::LINUX_PULSE);
    audio.showWarnings(false);
    const unsigned int count = audio.getDeviceCount();
    if (count > 0) audio.getDeviceInfo(audio.getDefaultOutputDevice());
  }
  if (gCase == "pa_mainloop") Say("pa_mainloop", pa_mainloop_new());
  // A copy libpulse makes for us with pa_xmalloc, which the function's line matches.
  if (gCase == "pa_xmalloc") Say("pa_xstrdup", pa_xstrdup("a string of ours"));
}

void UseOnnxRuntime() {
  // An environment as the inference back-end makes one (with the library's telemetry off, as in
  // every process of ours, it keeps nothing of its own).
  { Ort::Env environment(ORT_LOGGING_LEVEL_WARNING, "leak-probe"); }
  // Objects of ours from the library's default allocator, as it hands out names and tensors.
  Ort::AllocatorWithDefaultOptions allocator;
  if (gCase == "ort_100_204") {
    Say("ORT 100", allocator.Alloc(100));
    Say("ORT 204", allocator.Alloc(204));
  } else if (gCase == "ort_290") {
    Say("ORT 290", allocator.Alloc(290));
  } else if (gCase == "ort_string") {
    auto* text = static_cast<char*>(allocator.Alloc(14));
    std::memcpy(text, "/tmp/a-string", 14);
    Say("ORT string", text);
  } else {
    allocator.Free(allocator.Alloc(100));
  }
}

// libdbus, opened by Qt's D-Bus module at run time, calls a free function of ours when a
// message it holds data for goes.
using DBusFreeFunction = void (*)(void*);
void FreeMessageData(void* data) {
  std::free(data);
  if (gCase == "dbus_callback") Say("in a libdbus callback", std::malloc(40));
}

void UseDbus() {
  void* library = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::printf("no libdbus: %s\n", dlerror());
    return;
  }
  auto newMessage = reinterpret_cast<void* (*)(int)>(dlsym(library, "dbus_message_new"));
  auto allocateSlot = reinterpret_cast<int (*)(int*)>(dlsym(library, "dbus_message_allocate_data_slot"));
  auto freeSlot = reinterpret_cast<void (*)(int*)>(dlsym(library, "dbus_message_free_data_slot"));
  auto setData = reinterpret_cast<int (*)(void*, int, void*, DBusFreeFunction)>(dlsym(library, "dbus_message_set_data"));
  auto unref = reinterpret_cast<void (*)(void*)>(dlsym(library, "dbus_message_unref"));
  int slot = -1;
  void* message = newMessage(1);  // DBUS_MESSAGE_TYPE_METHOD_CALL
  allocateSlot(&slot);
  setData(message, slot, std::malloc(8), &FreeMessageData);
  unref(message);
  freeSlot(&slot);
}

// x265's allocator, through which every allocation of the library goes (libavcodec opens it for
// our encoders): an object of another size than the one each encoder leaves.
void UseX265() {
  void* library = dlopen("libx265.so.199", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::printf("no libx265\n");
    return;
  }
  auto allocate = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "_ZN4x26511x265_mallocEm"));
  auto release = reinterpret_cast<void (*)(void*)>(dlsym(library, "_ZN4x2659x265_freeEPv"));
  if (allocate == nullptr || release == nullptr) {
    std::printf("no x265_malloc\n");
    return;
  }
  if (gCase == "x265_malloc") {
    Say("x265_malloc 100", allocate(100));
  } else {
    release(allocate(100));
  }
}

// Mesa's GL driver calls the debug message callback of ours from inside itself. The size is that
// of the driver's own resource record: only the call site tells them apart.
void GLAPIENTRY OnDebugMessage(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar*, const void*) {
  static bool once = false;
  if (gCase == "mesa_callback" && !once) {
    once = true;
    Say("in a Mesa callback", std::malloc(496));
  }
}

void UseMesa() {
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    std::printf("no surfaceless EGL\n");
    return;
  }
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0;
  EGLint minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API)) {
    std::printf("no EGL display\n");
    return;
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_CONTEXT_OPENGL_DEBUG, EGL_TRUE, EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    std::printf("no GL context\n");
    return;
  }
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageCallback(&OnDebugMessage, nullptr);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &texture);
  // An error, which the driver reports through the callback.
  glBindTexture(0x1234, 0);
  glDebugMessageCallback(nullptr, nullptr);
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, context);
}

}  // namespace

extern char** environ;

int main(int argc, char** argv) {
  gCase = argc > 1 ? argv[1] : "baseline";
  std::string childCase;
  if (gCase.rfind("child:", 0) == 0) {
    childCase = gCase.substr(6);
    gCase = "baseline";
  }
  std::thread([] {
    UseFontconfig();
    UsePulseAudio();
    UseOnnxRuntime();
    UseDbus();
    UseX265();
    UseMesa();
  }).join();
  if (childCase.empty()) return 0;
  char* childArgv[] = {argv[0], childCase.data(), nullptr};
  pid_t child = -1;
  int status = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, childArgv, environ) != 0 || waitpid(child, &status, 0) != child) {
    std::printf("the child did not run\n");
    return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
