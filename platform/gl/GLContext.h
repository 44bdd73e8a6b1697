#pragma once
// One desktop OpenGL context (core profile 3.3 or later) on Mesa's surfaceless EGL platform:
// no display and no window surface, so rendering goes only into framebuffer objects. All
// contexts of the process live on one EGL display, opened on first use and never closed.
//
// Threads: a context may be current on one thread at a time (EGL refuses a second); the
// owner serialises MakeCurrent/ReleaseCurrent. Create and the static functions may be
// called from any thread.
// Errors: Create answers null and gives the EGL error text; nothing throws.

#include <functional>
#include <memory>
#include <string>

class GLContext {
 public:
  // share: the context whose objects (textures, buffers, shaders, sync objects) the new
  // one shares, or null for a context that shares with nothing.
  static std::unique_ptr<GLContext> Create(const GLContext* share, std::string* error = nullptr);

  ~GLContext();
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;

  // Makes this context current on the calling thread. False (with the EGL error text in
  // *error when given) when EGL refuses, e.g. while the context is current elsewhere.
  bool MakeCurrent(std::string* error = nullptr);
  // Leaves the calling thread without a current context.
  static void ReleaseCurrent();
  // The context current on the calling thread when it is one of ours, else null.
  static GLContext* Current();
  // Whether the calling thread has any current GL context (ours or not).
  static bool HasCurrent();
  // The EGLContext, for code that talks to EGL itself.
  void* NativeHandle() const { return context_; }

  // Runs action when the process exits (returns from main or calls exit), before the exit
  // handlers of EGL and the driver tear them down: for threads that make GL calls on their own
  // and must have stopped by then. The handler that runs the actions is registered once the
  // display is open and the first context made, and exit handlers run in the reverse order of
  // registration.
  // Actions run on the exiting thread, in the order they were added; one added during exit is
  // not run. Any thread may add one, before or after the display opens.
  static void AtDisplayExit(std::function<void()> action);

 private:
  explicit GLContext(void* context) : context_(context) {}
  void* context_;
};
