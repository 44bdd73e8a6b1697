/*
 * Points one framebuffer object at texture planes so that drawing and read-back can use them, and
 * copies or downloads pictures with it. The attach calls narrow down to AttachTexture, directly or
 * through AttachFrame, which also holds the frame; Unbind ends the attachment and, when asked,
 * marks the texture as having content. Since frame_, texture_ and external_ describe one current
 * target, a new attach, copy, screen clear or external bind drops the previous one. The context's
 * viewport and clear colour are changed and not restored.
 */
#include "OpenGL/FrameBufferObject.h"

#include <epoxy/gl.h>

#include "Base/LogSink.h"
#include "Base/PairF.h"
#include "OpenGL/Texture2D.h"
#include "OpenGL/VideoFrameBridge.h"

namespace {

constexpr const char* kFrameBufferObjectTag = "OpenGL/FrameBufferObject";

bool IsCopyableFormat(int format) {
  return format == PIXEL_FORMAT_RGB24 || format == PIXEL_FORMAT_RGBA || format == PIXEL_FORMAT_RGBA_HALF;
}

}  // namespace

FrameBufferObject::FrameBufferObject() {
  glGenFramebuffers(1, &id_);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

FrameBufferObject::~FrameBufferObject() {
  glDeleteFramebuffers(1, &id_);
  frame_.reset();
}

bool FrameBufferObject::AttachTexture(Texture2D* texture, int plane, bool clear, const PlayerColorF& color) {
  frame_.reset();
  texture_ = nullptr;
  external_ = 0;
  const PlayerColorF fill = color.IsValid() ? color : clearColor_;
  glBindFramebuffer(GL_FRAMEBUFFER, id_);
  if (!texture) {
    // Both pointers were cleared above, so Unbind has no texture to mark here; the same holds for
    // the failure path below.
    Unbind(true);
    return true;
  }
  int width = 0;
  int height = 0;
  texture->PlaneSize(plane, width, height);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->TextureId(plane), 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    LogPrint(LOG_WARN, kFrameBufferObjectTag, __LINE__, "fbo glFramebufferTexture2D failed!");
    Unbind(true);
    return false;
  }
  glViewport(0, 0, width, height);
  // glClear obeys the scissor rectangle, so one left on by earlier drawing would keep the area
  // outside it uncleared.
  const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  glDisable(GL_SCISSOR_TEST);
  if (clear) {
    glClearColor(fill.r, fill.g, fill.b, fill.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  if (scissor) glEnable(GL_SCISSOR_TEST);
  texture_ = texture;
  plane_ = plane;
  return true;
}

bool FrameBufferObject::AttachFrame(std::shared_ptr<VideoFrame> frame, int plane, bool clear,
                                    const PlayerColorF& color) {
  if (!frame) {
    // Unlike with a null texture in AttachTexture, the members are still set here, so the target
    // used until now is marked as holding content.
    Unbind(true);
    return true;
  }
  // AttachTexture resets frame_, which may be the only other owner of this very frame; the
  // by-value parameter keeps it alive until it is moved into frame_ after success.
  if (!AttachTexture(glframes::TextureOf(frame), plane, clear, color)) return false;
  // A frame without a texture attached nothing: nothing to hold.
  if (texture_) frame_ = std::move(frame);
  return true;
}

bool FrameBufferObject::Bind(std::shared_ptr<VideoFrame> frame) { return AttachFrame(std::move(frame), 0, true); }

bool FrameBufferObject::BindPlane(std::shared_ptr<VideoFrame> frame, int plane) {
  return AttachFrame(std::move(frame), plane, true);
}

bool FrameBufferObject::AttachFramePlane(std::shared_ptr<VideoFrame> frame, int plane, bool clear) {
  return AttachFrame(std::move(frame), plane, clear);
}

bool FrameBufferObject::AttachShared(std::shared_ptr<VideoFrame> frame, bool clear) {
  return AttachFrame(std::move(frame), 0, clear);
}

bool FrameBufferObject::AttachSharedAndClear(std::shared_ptr<VideoFrame> frame, const PlayerColorF& color) {
  return AttachFrame(std::move(frame), 0, true, color);
}

bool FrameBufferObject::AttachAndDetach(std::shared_ptr<VideoFrame> frame, const PlayerColorF& color) {
  // The attach itself does the filling, and Unbind then marks the texture. After a failed attach
  // nothing is bound, so nothing is marked.
  const bool attached = AttachFrame(std::move(frame), 0, true, color);
  Unbind(true);
  return attached;
}

bool FrameBufferObject::AttachAndClear(Texture2D* texture) { return AttachTexture(texture, 0, true); }

bool FrameBufferObject::Attach(Texture2D* texture, bool clear) { return AttachTexture(texture, 0, clear); }

bool FrameBufferObject::AttachPlane(Texture2D* texture, int plane) { return AttachTexture(texture, plane, true); }

bool FrameBufferObject::AttachTexturePlane(Texture2D* texture, int plane, bool clear) {
  return AttachTexture(texture, plane, clear);
}

bool FrameBufferObject::AttachAndClearWith(Texture2D* texture, const PlayerColorF& color) {
  return AttachTexture(texture, 0, true, color);
}

bool FrameBufferObject::ClearTexture(Texture2D* texture, const PlayerColorF& color) {
  const bool attached = AttachTexture(texture, 0, true, color);
  Unbind(true);
  return attached;
}

void FrameBufferObject::Unbind(bool markContent) {
  Texture2D* attached = BoundTexture();
  if (markContent && attached) attached->SetHasContent(true);
  // Detach on our own framebuffer (framebuffer 0 has no attachments to change).
  glBindFramebuffer(GL_FRAMEBUFFER, id_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  frame_.reset();
  texture_ = nullptr;
  external_ = 0;
}

Texture2D* FrameBufferObject::BoundTexture() const {
  if (frame_) return glframes::TextureOf(frame_);
  return texture_;
}

// plane_ keeps the last attached plane even after an unbind, so *plane means something only when
// the returned frame is not null; a raw texture gives null too.
std::shared_ptr<VideoFrame> FrameBufferObject::BoundFrame(int* plane) const {
  if (plane) *plane = plane_;
  return frame_;
}

// After ClearScreen with 800 x 600 the answer is 800; while a texture 1024 wide is attached it is
// 1024, and after Unbind 800 again. Until ClearScreen or BindExternal sets a size, the fallback is
// 1920.
int FrameBufferObject::Width() const {
  if (frame_) return glframes::WidthOf(frame_);
  if (texture_) return texture_->Width();
  return width_;
}

int FrameBufferObject::Height() const {
  if (frame_) return glframes::HeightOf(frame_);
  if (texture_) return texture_->Height();
  return height_;
}

// Unbind leaves framebuffer 0 bound, which is what makes the clear hit the screen. x and y only
// place the viewport, which glClear does not look at.
void FrameBufferObject::ClearScreen(int x, int y, int width, int height, const PlayerColorF& color) {
  Unbind(true);
  glViewport(x, y, width, height);
  const PlayerColorF fill = color.IsValid() ? color : clearColor_;
  glClearColor(fill.r, fill.g, fill.b, fill.a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  width_ = width;
  height_ = height;
}

// The framebuffer stays the caller's: the destructor deletes id_ alone. external_ has to be set
// after Unbind, which zeroes it.
void FrameBufferObject::BindExternal(unsigned int framebuffer, const PairF& size, const PlayerColorF& color) {
  Unbind(true);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  external_ = framebuffer;
  width_ = size.x.ToInt();
  height_ = size.y.ToInt();
  glViewport(0, 0, width_, height_);
  glClearColor(color.r, color.g, color.b, color.a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Reads the source through the framebuffer into the texture bound to GL_TEXTURE_2D. The
// destination must already have storage of this size, since glCopyTexSubImage2D allocates none.
// Unbind marks just what was attached before the copy, so the destination is marked separately.
void FrameBufferObject::CopyPlaneZero(Texture2D* destination, Texture2D* source, int width, int height) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, id_);
  glViewport(0, 0, width, height);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source->TextureId(0), 0);
  glBindTexture(GL_TEXTURE_2D, destination->TextureId(0));
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
  Unbind(true);
  glBindTexture(GL_TEXTURE_2D, 0);
  destination->SetHasContent(true);
}

void FrameBufferObject::CopyToTexture(Texture2D* destination, Texture2D* source) {
  if (!destination) return;
  if (!source || !IsCopyableFormat(source->PixelFormat())) {
    ClearTexture(destination, clearColor_);
    return;
  }
  const int width = source->Width();
  const int height = source->Height();
  if (!destination->Create(width, height, source->PixelFormat())) return;
  CopyPlaneZero(destination, source, width, height);
}

// Without a texture on either side nothing happens, whereas CopyToTexture clears its destination
// when the source is missing.
void FrameBufferObject::CopyFrame(std::shared_ptr<VideoFrame> destination, std::shared_ptr<VideoFrame> source) {
  Texture2D* target = glframes::TextureOf(destination);
  Texture2D* origin = glframes::TextureOf(source);
  if (!target || !origin) return;
  if (!IsCopyableFormat(origin->PixelFormat())) {
    AttachAndDetach(destination, clearColor_);
    return;
  }
  const int width = glframes::WidthOf(source);
  const int height = glframes::HeightOf(source);
  if (!target->Create(width, height, origin->PixelFormat())) return;
  CopyPlaneZero(target, origin, width, height);
}

void FrameBufferObject::Download(std::shared_ptr<VideoFrame> frame, void* destination, int plane, int alignment) {
  if (!frame) return;
  Texture2D* texture = glframes::TextureOf(frame);
  // Attaches without clearing, or the pixels to be read would be lost. A frame with no texture
  // makes the attach answer true with nothing bound, hence the separate test of texture.
  if (!AttachFramePlane(frame, plane, false) || !texture) {
    Unbind(false);
    return;
  }
  texture->ExportToHost(destination, plane, alignment);
  Unbind(true);
}

void FrameBufferObject::DownloadToBuffer(std::shared_ptr<VideoFrame> frame, void** buffer, size_t* size) {
  if (!frame) return;
  Texture2D* texture = glframes::TextureOf(frame);
  if (!AttachFramePlane(frame, 0, false) || !texture) {
    Unbind(false);
    return;
  }
  texture->ExportToHost(buffer, size);
  Unbind(true);
}
