/*
 * Chooses the device class by two tests in order: a null registry gives the root device whatever
 * the flags say, and only then does offscreen decide.
 */
#include "OpenGL/GLDevice/GenGLDevice.h"

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "OpenGL/GLDevice/EGLCompilerDevice.h"
#include "OpenGL/GLDevice/EGLOfflineDevice.h"
#include "OpenGL/GLDevice/EGLViewDevice.h"

GLDevice* GenGLDevice(GlobalOpenGL* registry, bool offscreen, bool hdr) {
  LogPrint(LOG_INFO, "OpenGL/GLDevice/GenGLDevice", __LINE__, "%s global device:%p offscreen:%d hdr:%d\n",
           "GenGLDevice", static_cast<void*>(registry), offscreen ? 1 : 0, hdr ? 1 : 0);
  // The hdr flag is not passed on here.
  if (!registry) return new EGLCompilerDevice(nullptr);
  if (offscreen) return new EGLOfflineDevice(registry, hdr);
  return new EGLViewDevice(registry, hdr);
}
