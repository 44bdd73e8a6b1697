/*
 * Ties a device binding to the lifetime of an object. Each constructor settles on a device and
 * binds it; the destructor unbinds it and recycles it if it was borrowed. When no device is found,
 * an error is logged and the destructor does nothing.
 */
#include "OpenGL/GLDevice/GLEnvironment.h"

#include "Base/LogSink.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GlobalOpenGL.h"

namespace {
constexpr const char* kGLEnvironmentTag = "OpenGL/GLDevice/GLDevice";
}  // namespace

GLEnvironment::GLEnvironment(GLDevice* device) : GLTempFramePool(device) {
  if (!device_) {
    LogPrint(LOG_ERR, kGLEnvironmentTag, __LINE__, "Create GLEnvironment with none gl device.");
    return;
  }
  device_->Bind(this);
}

GLEnvironment::GLEnvironment(const std::string& name) : GLTempFramePool(nullptr) {
  GlobalOpenGL* registry = GlobalOpenGL::Instance();
  if (registry) {
    device_ = registry->CurrentDevice();
    if (!device_) {
      // Only a device created here is remembered in borrowed_; one that was already current is
      // never recycled by this environment.
      device_ = registry->CreateDevice(name, true);
      borrowed_ = device_;
    }
  }
  if (!device_) {
    LogPrint(LOG_ERR, kGLEnvironmentTag, __LINE__, "Create GLEnvironment with none gl device.");
    return;
  }
  device_->Bind(this);
}

GLEnvironment::~GLEnvironment() {
  if (!device_) return;
  device_->Unbind(this);
  if (borrowed_) borrowed_->Recycle();
}
