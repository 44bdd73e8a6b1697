#pragma once
// EGLNoneDisplayDevice: the common base of the devices without a display: one surfaceless GL
// context of their own (none when it could not be made), no view, no draw framebuffer.
// MakeCurrent/DoneCurrent: the context becomes current on the calling thread; at the end the
// context that was current before (an outer binding of another device) is current again.
// Threads: as GLDevice; the context is current on the binding thread only.

#include <memory>

#include "OpenGL/GLDevice/GLDevice.h"

class GLContext;

class EGLNoneDisplayDevice : public GLDevice {
 public:
  ~EGLNoneDisplayDevice() override;

  bool IsReady() override { return context_ != nullptr; }
  int ViewWidth() override { return 0; }
  int ViewHeight() override { return 0; }
  unsigned int CurrentDrawFBO() override { return 0; }
  PairF CursorCanvasPos() override { return PairF(); }
  void PlatformHookA() override {}
  void PlatformHookB() override {}
  void MakeCurrent() override;
  void DoneCurrent() override;

 protected:
  // share: the context whose objects the new one shares, or null.
  EGLNoneDisplayDevice(GlobalOpenGL* registry, const GLContext* share);

 private:
  std::unique_ptr<GLContext> context_;
  GLContext* previous_ = nullptr;  // current on the binding thread before MakeCurrent
};
