/*
 * Owns one GL context and switches the calling thread to it and back. A failed creation is logged,
 * not thrown; the context then stays null and binding does nothing.
 */
#include "OpenGL/GLDevice/EGLNoneDisplayDevice.h"

#include <string>

#include "Base/LogSink.h"
#include "gl/GLContext.h"

namespace {
constexpr const char* kEGLNoneDisplayDeviceTag = "OpenGL/GLDevice/GLDevice";
}  // namespace

EGLNoneDisplayDevice::EGLNoneDisplayDevice(GlobalOpenGL* registry, const GLContext* share) : GLDevice(registry) {
  std::string error;
  context_ = GLContext::Create(share, &error);
  if (!context_) {
    LogPrint(LOG_INFO, kEGLNoneDisplayDeviceTag, __LINE__, "create global opengl context failed");
    LogPrint(LOG_ERR, kEGLNoneDisplayDeviceTag, __LINE__, "GL context: %s", error.c_str());
  }
  SetNativeContext(context_.get());
}

EGLNoneDisplayDevice::~EGLNoneDisplayDevice() {
  if (!context_ || !HasPainter()) return;
  // The painter's GL objects belong to this context: delete them with it current, then give
  // the thread back the context it had.
  GLContext* previous = GLContext::Current();
  std::string error;
  if (!context_->MakeCurrent(&error)) {
    LogPrint(LOG_WARN, kEGLNoneDisplayDeviceTag, __LINE__, "Device \"%s\" destroyed while its context is in use (%s); its painter leaks.",
             Name().c_str(), error.c_str());
    return;
  }
  // This must happen here: context_ is destroyed before the base class destructor runs, which
  // would be too late to delete GL objects.
  DestroyPainter();
  // If this context was itself the current one, it is about to be destroyed, so the thread is left
  // without a context.
  if (previous && previous != context_.get()) {
    previous->MakeCurrent();
  } else {
    GLContext::ReleaseCurrent();
  }
}

void EGLNoneDisplayDevice::MakeCurrent() {
  if (!context_) return;
  GLContext* current = GLContext::Current();
  // Null means there is nothing to restore, and DoneCurrent then releases the thread.
  previous_ = current == context_.get() ? nullptr : current;
  std::string error;
  if (!context_->MakeCurrent(&error)) {
    LogPrint(LOG_ERR, kEGLNoneDisplayDeviceTag, __LINE__, "Device \"%s\" cannot make its context current: %s", Name().c_str(),
             error.c_str());
  }
}

void EGLNoneDisplayDevice::DoneCurrent() {
  if (!context_) return;
  GLContext* previous = previous_;
  // Cleared before the switch, so the pointer is not kept beyond the binding it belongs to.
  previous_ = nullptr;
  if (previous) {
    previous->MakeCurrent();
  } else {
    GLContext::ReleaseCurrent();
  }
}
