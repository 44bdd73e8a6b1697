#include "OpenGL/GLDevice/EGLViewDevice.h"

#include <epoxy/gl.h>

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "OpenGL/GlobalOpenGL.h"
#include "gl/GLContext.h"

namespace {

constexpr const char* kTag = "OpenGL/GLDevice/EGLViewDevice";

const GLContext* RootContextOf(GlobalOpenGL* registry) {
  const GLContext* share = registry ? static_cast<const GLContext*>(registry->ShareContext()) : nullptr;
  if (!share) {
    throw BVException("a view GL device needs the registry's root context", "EGLViewDevice",
                      "OpenGL/GLDevice/EGLViewDevice", __LINE__);
  }
  return share;
}

}  // namespace

EGLViewDevice::EGLViewDevice(GlobalOpenGL* registry, bool hdr)
    : EGLNoneDisplayDevice(registry, RootContextOf(registry)), hdr_(hdr) {}

EGLViewDevice::~EGLViewDevice() {
  if (framebuffer_ == 0 && texture_ == 0) return;
  // The framebuffer object lives in this context only.
  Lock();
  MakeCurrent();
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteTextures(1, &texture_);
  DoneCurrent();
  Unlock();
}

void EGLViewDevice::SetViewSize(int width, int height) {
  width = width > 0 ? width : 0;
  height = height > 0 ? height : 0;
  const int oldWidth = width_.exchange(width);
  const int oldHeight = height_.exchange(height);
  if (oldWidth != width || oldHeight != height) OnFrameChanged();
}

unsigned int EGLViewDevice::CurrentDrawFBO() {
  const int width = width_.load(), height = height_.load();
  if (width <= 0 || height <= 0 || !IsReady()) return 0;
  if (framebuffer_ != 0 && textureWidth_ == width && textureHeight_ == height) return framebuffer_;
  if (framebuffer_ == 0) glGenFramebuffers(1, &framebuffer_);
  if (texture_ == 0) glGenTextures(1, &texture_);
  GLint previousTexture = 0, previousFramebuffer = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
  glBindTexture(GL_TEXTURE_2D, texture_);
  const GLenum format = hdr_ ? GL_RGBA16F : GL_RGBA8;
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, GL_RGBA,
               hdr_ ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    LogPrint(LOG_ERR, kTag, __LINE__, "Device \"%s\": view framebuffer %dx%d incomplete (0x%x)", Name().c_str(), width,
             height, status);
    textureWidth_ = textureHeight_ = 0;
    return 0;
  }
  textureWidth_ = width;
  textureHeight_ = height;
  return framebuffer_;
}

unsigned int EGLViewDevice::LockContext() {
  Lock();
  MakeCurrent();
  return CurrentDrawFBO();
}

void EGLViewDevice::UnlockContext() {
  DoneCurrent();
  Unlock();
}
