#include "OpenGL/GLDevice/EGLViewDevice.h"

#include <epoxy/gl.h>

#include <cstdint>

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GlobalOpenGL.h"
#include "gl/GLContext.h"

namespace {

constexpr const char* kEGLViewDeviceTag = "OpenGL/GLDevice/EGLViewDevice";

const GLContext* ViewRootContextOf(GlobalOpenGL* registry) {
  const GLContext* share = registry ? static_cast<const GLContext*>(registry->ShareContext()) : nullptr;
  if (!share) {
    throw BVException("a view GL device needs the registry's root context", "EGLViewDevice",
                      "OpenGL/GLDevice/EGLViewDevice", __LINE__);
  }
  return share;
}

}  // namespace

EGLViewDevice::EGLViewDevice(GlobalOpenGL* registry, bool hdr)
    : EGLNoneDisplayDevice(registry, ViewRootContextOf(registry)), hdr_(hdr) {}

EGLViewDevice::~EGLViewDevice() {
  if (std::shared_ptr<GLContentViewProtocol> view = ContentView()) view->stopCallback();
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
  if (hdr_) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, width, height, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
  } else {
    // Unsized RGBA given as BGRA: Mesa stores it B, G, R, A, so the present's BGRA read-back is
    // a plain copy (an RGB8 texture costs a per-pixel conversion, some 2 ms a 1080p frame).
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
  if (status == GL_FRAMEBUFFER_COMPLETE) ClearOpaqueBlack();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    LogPrint(LOG_ERR, kEGLViewDeviceTag, __LINE__, "Device \"%s\": view framebuffer %dx%d incomplete (0x%x)", Name().c_str(), width,
             height, status);
    textureWidth_ = textureHeight_ = 0;
    return 0;
  }
  textureWidth_ = width;
  textureHeight_ = height;
  return framebuffer_;
}

void EGLViewDevice::ClearOpaqueBlack() {
  // A fresh view reads as opaque black, as the RGB texture it replaces did; the caller's
  // scissor and colour mask stay as they were.
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glClearBufferfv(GL_COLOR, 0, black);
  glColorMask(mask[0], mask[1], mask[2], mask[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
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

void EGLViewDevice::SetContentView(std::shared_ptr<GLContentViewProtocol> view) {
  std::lock_guard<std::mutex> guard(contentViewMutex_);
  contentView_ = std::move(view);
}

std::shared_ptr<GLContentViewProtocol> EGLViewDevice::ContentView() {
  std::lock_guard<std::mutex> guard(contentViewMutex_);
  return contentView_;
}

void EGLViewDevice::Flush() {
  std::shared_ptr<GLContentViewProtocol> view = ContentView();
  if (!view) return;
  // A nested binding when the renderer still holds this device; else its own, which restores
  // whatever context the thread had.
  GLEnvironment binding(this);
  const unsigned int framebuffer = CurrentDrawFBO();
  const int width = textureWidth_, height = textureHeight_;
  if (framebuffer == 0 || width <= 0 || height <= 0) return;
  int bytesPerLine = 0;
  unsigned char* pixels = view->BeginFlush(width, height, &bytesPerLine);
  if (!pixels) return;
  if (bytesPerLine < width * 4 || bytesPerLine % 4 != 0) {
    view->EndFlush(false);
    return;
  }
  GLint previousRead = 0, packAlignment = 0, packRowLength = 0, packBuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, bytesPerLine / 4);
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  // The screen is drawn with GL's y upwards, as a window's surface shows it (the pointer is
  // mapped the same way): the read-back's first row is the bottom one, so the rows are turned
  // over for the view, whose first row is the top. The view's pictures are opaque whatever alpha
  // the drawing left.
  const uint32_t opaque = hdr_ ? 0u : 0xff000000u;
  for (int top = 0, bottom = height - 1; top <= bottom; ++top, --bottom) {
    auto* a = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(top) * bytesPerLine);
    auto* b = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(bottom) * bytesPerLine);
    for (int x = 0; x < width; ++x) {
      const uint32_t upper = a[x];
      a[x] = b[x] | opaque;
      b[x] = upper | opaque;
    }
  }
  glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
  view->EndFlush(true);
}
