#include "gl/GLContext.h"

#include <epoxy/egl.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "gl/GLDriverLock.h"

namespace {

struct DisplayState {
  EGLDisplay display = EGL_NO_DISPLAY;
  std::string error;
};

// The exit actions. Never destroyed: they are run by an exit handler, after static objects
// constructed later than it have gone.
std::mutex& ExitActionsMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::vector<std::function<void()>>& ExitActions() {
  static auto* actions = new std::vector<std::function<void()>>;
  return *actions;
}

void RunExitActions() {
  std::vector<std::function<void()>> actions;
  {
    std::lock_guard<std::mutex> lock(ExitActionsMutex());
    actions.swap(ExitActions());
  }
  for (const std::function<void()>& action : actions) action();
}

std::string EglErrorText(const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04X)", what, static_cast<unsigned>(eglGetError()));
  return text;
}

// The surfaceless display needs no window system; it is opened once and kept for the life of
// the process, since terminating it would invalidate every context still in use.
const DisplayState& Display() {
  static DisplayState state;
  static std::once_flag once;
  std::call_once(once, [] {
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
      state.error = "EGL_MESA_platform_surfaceless is not available";
      return;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
      state.error = EglErrorText("eglGetPlatformDisplayEXT");
      return;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
      state.error = EglErrorText("eglInitialize");
      return;
    }
    if (!epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context") ||
        !epoxy_has_egl_extension(display, "EGL_KHR_no_config_context")) {
      state.error = "the EGL display lacks surfaceless or config-less contexts";
      return;
    }
    gldriver::InstallCallLock();
    state.display = display;
  });
  return state;
}

// The object made current last on this thread, with its handle: Current() trusts the pointer
// only while EGL still reports that handle as current.
thread_local GLContext* tCurrent = nullptr;
thread_local void* tCurrentHandle = nullptr;

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// The current-context queries and eglMakeCurrent(EGL_NO_CONTEXT) act on the thread's bound
// client API, which starts as OpenGL ES; every thread of ours uses desktop GL only.
bool BindDesktopGL() { return eglBindAPI(EGL_OPENGL_API) == EGL_TRUE; }

}  // namespace

std::unique_ptr<GLContext> GLContext::Create(const GLContext* share, std::string* error) {
  const DisplayState& state = Display();
  if (state.display == EGL_NO_DISPLAY) {
    SetError(error, state.error);
    return nullptr;
  }
  if (!BindDesktopGL()) {
    SetError(error, EglErrorText("eglBindAPI(EGL_OPENGL_API)"));
    return nullptr;
  }
  const EGLint attributes[] = {
      EGL_CONTEXT_MAJOR_VERSION, 3,
      EGL_CONTEXT_MINOR_VERSION, 3,
      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
      EGL_NONE,
  };
  EGLContext shareContext = share ? static_cast<EGLContext>(share->context_) : EGL_NO_CONTEXT;
  EGLContext context = eglCreateContext(state.display, EGL_NO_CONFIG_KHR, shareContext, attributes);
  if (context == EGL_NO_CONTEXT) {
    SetError(error, EglErrorText("eglCreateContext"));
    return nullptr;
  }
  // The driver registers exit handlers of its own while the display opens and while the first
  // context is made: registered after both, this one runs before them.
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(RunExitActions); });
  return std::unique_ptr<GLContext>(new GLContext(context));
}

GLContext::~GLContext() {
  const DisplayState& state = Display();
  BindDesktopGL();
  if (eglGetCurrentContext() == static_cast<EGLContext>(context_)) ReleaseCurrent();
  // A context still current on another thread is destroyed by EGL once that thread lets go.
  std::lock_guard<std::mutex> lock(gldriver::CallLock());
  eglDestroyContext(state.display, static_cast<EGLContext>(context_));
}

void GLContext::AtDisplayExit(std::function<void()> action) {
  if (!action) return;
  std::lock_guard<std::mutex> lock(ExitActionsMutex());
  ExitActions().push_back(std::move(action));
}

bool GLContext::MakeCurrent(std::string* error) {
  const DisplayState& state = Display();
  BindDesktopGL();
  bool made = false;
  {
    // Leaving a context flushes it.
    std::lock_guard<std::mutex> lock(gldriver::CallLock());
    made = eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context_)) == EGL_TRUE;
  }
  if (!made) {
    SetError(error, EglErrorText("eglMakeCurrent"));
    return false;
  }
  tCurrent = this;
  tCurrentHandle = context_;
  return true;
}

void GLContext::ReleaseCurrent() {
  const DisplayState& state = Display();
  BindDesktopGL();
  if (state.display != EGL_NO_DISPLAY) {
    std::lock_guard<std::mutex> lock(gldriver::CallLock());
    eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  tCurrent = nullptr;
  tCurrentHandle = nullptr;
}

GLContext* GLContext::Current() {
  BindDesktopGL();
  if (tCurrent && eglGetCurrentContext() == static_cast<EGLContext>(tCurrentHandle)) return tCurrent;
  return nullptr;
}

bool GLContext::HasCurrent() {
  BindDesktopGL();
  return eglGetCurrentContext() != EGL_NO_CONTEXT;
}
