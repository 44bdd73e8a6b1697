#include "OpenGL/GLDevice/EGLOfflineDevice.h"

#include "Base/BVException.h"
#include "OpenGL/GlobalOpenGL.h"
#include "gl/GLContext.h"

namespace {

// Every off-screen context joins the root context's share group; without one the device would
// live in a group of its own, where no texture of the engine could be read.
const GLContext* RootContextOf(GlobalOpenGL* registry) {
  const GLContext* share = registry ? static_cast<const GLContext*>(registry->ShareContext()) : nullptr;
  if (!share) {
    throw BVException("an off-screen GL device needs the registry's root context", "EGLOfflineDevice",
                      "OpenGL/GLDevice/EGLOfflineDevice", __LINE__);
  }
  return share;
}

}  // namespace

EGLOfflineDevice::EGLOfflineDevice(GlobalOpenGL* registry, bool hdr)
    : EGLNoneDisplayDevice(registry, RootContextOf(registry)), hdr_(hdr) {}
