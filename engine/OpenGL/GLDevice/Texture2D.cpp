/*
 * Keeps the bookkeeping of one texture: size, format, tag, GL name and fence. Operations that need
 * GL throw, while those on a texture with no GL name or fence complete normally. The two static
 * pointer helpers differ in that ReleasePointer only resets the object and DestroyPointer deletes
 * it.
 */
#include "OpenGL/GLDevice/Texture2D.h"

#include "OpenGL/GLRuntimePending.h"

Texture2D::Texture2D() = default;

Texture2D::~Texture2D() = default;

void Texture2D::Create(const void*, int, int, int, int) { ThrowGLRuntimeNotBuilt("Create", __FILE__, __LINE__); }

void Texture2D::ExportToHost(void*, int, int) { ThrowGLRuntimeNotBuilt("ExportToHost", __FILE__, __LINE__); }

// The name test comes first, so a throw leaves size, format and tag as they were.
void Texture2D::Reset() {
  // A texture with a GL object goes back to its pool, which only the GL runtime has.
  if (name_ != 0) ThrowGLRuntimeNotBuilt("Reset", __FILE__, __LINE__);
  width_ = 0;
  height_ = 0;
  pixelFormat_ = 2;
  tag_ = nullptr;
}

// The object itself survives; if Reset throws, the caller's pointer stays set.
void Texture2D::ReleasePointer(Texture2D** texture) {
  if (!texture || !*texture) return;
  (*texture)->Reset();
  *texture = nullptr;
}

void Texture2D::DestroyPointer(Texture2D** texture) {
  if (!texture || !*texture) return;
  // Tested before the delete, so on a throw the texture and the caller's pointer both remain
  // valid.
  if ((*texture)->name_ != 0) ThrowGLRuntimeNotBuilt("DestroyPointer", __FILE__, __LINE__);
  delete *texture;
  *texture = nullptr;
}

void Texture2D::SetFence() { ThrowGLRuntimeNotBuilt("SetFence", __FILE__, __LINE__); }

void Texture2D::FinishFence() {
  if (fence_) ThrowGLRuntimeNotBuilt("FinishFence", __FILE__, __LINE__);
}

bool Texture2D::IsFenceDone() const {
  if (fence_) ThrowGLRuntimeNotBuilt("IsFenceDone", __FILE__, __LINE__);
  return true;
}

void Texture2D::SetTag(Texture2D* texture, const char* tag) {
  if (texture) texture->tag_ = tag;
}

bool Texture2D::IsDefaultCanvasHDR() { ThrowGLRuntimeNotBuilt("IsDefaultCanvasHDR", __FILE__, __LINE__); }
