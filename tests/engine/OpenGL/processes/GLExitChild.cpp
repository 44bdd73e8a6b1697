// A process that makes a GL device, which starts the registry's housekeeping, and returns from
// main while a housekeeping pass is running or due, as a test executable that never releases the
// player's environment does. GLExitTest runs it.
//
//   gl_exit_child running   returns while a pass is held in the middle of its work
//   gl_exit_child due MS    returns MS ms after the device was made (a pass is due every 1000 ms)
//
// Exit status: 0 when no pass ran once EGL's exit handlers had run; 3 when one did, 4 when the
// held pass found GL not working, 2 when the set-up failed, 5 when no pass started.

#include <epoxy/gl.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GlobalOpenGL.h"

namespace {

// Never destroyed: the pass uses it while the process exits.
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  bool passStarted = false;
  bool passEnded = false;
  bool glWorked = false;
  bool exitBegun = false;  // EGL's exit handlers have run
};

Shared& State() {
  static auto* state = new Shared;
  return *state;
}

// Queued for the next pass: it holds the pass until EGL's exit handlers have run, or 300 ms at
// most, then makes GL calls with the root context the pass bound.
class HeldRelease : public GLReleasedRes {
 public:
  void Release() override {
    Shared& state = State();
    {
      std::unique_lock<std::mutex> lock(state.mutex);
      state.passStarted = true;
      state.changed.notify_all();
      state.changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return state.exitBegun; });
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glDeleteTextures(1, &name);
    glFinish();
    const bool worked = name != 0 && glGetError() == GL_NO_ERROR;
    std::lock_guard<std::mutex> lock(state.mutex);
    state.glWorked = worked;
    state.passEnded = true;
    state.changed.notify_all();
  }
};

bool gHeld = false;

// Registered before the display opens, so it runs after EGL's own exit handlers (exit handlers
// run in the reverse order of registration).
void AfterEglExit() {
  Shared& state = State();
  std::unique_lock<std::mutex> lock(state.mutex);
  if (!gHeld) return;
  if (!state.passEnded) {
    // The pass goes on now, into a driver that has gone; it may bring the process down first.
    state.exitBegun = true;
    state.changed.notify_all();
    state.changed.wait_for(lock, std::chrono::seconds(2), [&] { return state.passEnded; });
    _exit(3);
  }
  if (!state.glWorked) _exit(4);
}

}  // namespace

int main(int argc, char** argv) {
  const bool held = argc >= 2 && std::strcmp(argv[1], "running") == 0;
  const bool due = argc >= 3 && std::strcmp(argv[1], "due") == 0;
  if (!held && !due) return 2;
  std::atexit(AfterEglExit);
  GlobalOpenGL* registry = GlobalOpenGL::Create();
  if (!registry || !registry->Init(nullptr)) return 2;
  if (!registry->CreateDevice("exit child", true)) return 2;
  if (due) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    return 0;
  }
  gHeld = true;
  registry->AddReleasedResource(std::make_shared<HeldRelease>());
  Shared& state = State();
  std::unique_lock<std::mutex> lock(state.mutex);
  if (!state.changed.wait_for(lock, std::chrono::seconds(5), [&] { return state.passStarted; })) return 5;
  return 0;
}
