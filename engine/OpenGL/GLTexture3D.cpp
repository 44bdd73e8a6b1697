#include "OpenGL/GLTexture3D.h"

#include <epoxy/gl.h>

#include "Base/LogSink.h"
#include "OpenGL/GlobalOpenGL.h"

GLTexture3D::GLTexture3D() {
  GLuint name = 0;
  glGenTextures(1, &name);
  name_ = name;
}

GLTexture3D::~GLTexture3D() {
  if (name_ == 0) return;
  if (GlobalOpenGL* registry = GlobalOpenGL::Instance()) {
    registry->AddReleasedResource(std::make_shared<GLReleaseedTexture3D>(name_));
    return;
  }
  // Without a registry the contexts are gone with it, and the name with them.
  LogPrint(LOG_WARN, __FILE__, __LINE__, "3D texture %u released without a GL registry", name_);
}
