#pragma once
// EGLOfflineDevice: an off-screen device for a worker thread, its context in the root
// context's share group. The HDR flag is only reported: a surfaceless context has no pixel
// format of its own, and every target is a texture whose format the caller chooses.

#include "OpenGL/GLDevice/EGLNoneDisplayDevice.h"

class EGLOfflineDevice : public EGLNoneDisplayDevice {
 public:
  EGLOfflineDevice(GlobalOpenGL* registry, bool hdr);
  bool IsHDR() override { return hdr_; }

 private:
  const bool hdr_;
};
