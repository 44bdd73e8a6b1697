#pragma once
// GLEnvironment: the scope in which a thread renders. Making one binds a device to the
// calling thread (locks it, makes its context current, registers it as the thread's device);
// its end unbinds it after waiting for the GPU and dropping the temporary frames, and hands
// a borrowed device back to the registry. Environments nest on one thread: an inner one on
// the same device shares the outer binding.
// Threads: made and destroyed on one thread, on the stack. A second thread's environment on
// the same device waits in its constructor until the first one ends.

#include <string>

#include "OpenGL/GLDevice/GLTempFramePool.h"

class GLEnvironment : public GLTempFramePool {
 public:
  // Binds the given device; a null device is logged and leaves the environment inert.
  explicit GLEnvironment(GLDevice* device);
  // Binds the thread's current device, or borrows an off-screen device under the name from
  // the process-wide registry (GlobalOpenGL::Create must have run).
  explicit GLEnvironment(const std::string& name);
  ~GLEnvironment() override;

 private:
  GLDevice* borrowed_ = nullptr;
};
