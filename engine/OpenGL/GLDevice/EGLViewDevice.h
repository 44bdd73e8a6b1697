#pragma once
// EGLViewDevice: the device of an on-screen preview view on this platform. It draws off
// screen: its context shares with the registry's root context, and its draw framebuffer holds
// a colour texture of the view's size, which the desktop view shows. So drawing never needs
// the UI thread's context. The view's owner sets the size; a change of size calls the
// frame-changed callback.
// Threads: SetViewSize and the size queries from any thread (atomics); the framebuffer and its
// texture are made and re-made inside a binding of the device (CurrentDrawFBO, LockContext).

#include <atomic>

#include "OpenGL/GLDevice/EGLNoneDisplayDevice.h"
#include "OpenGL/GLDevice/GLContentViewProtocol.h"

class EGLViewDevice : public EGLNoneDisplayDevice {
 public:
  EGLViewDevice(GlobalOpenGL* registry, bool hdr);
  ~EGLViewDevice() override;

  bool IsHDR() override { return hdr_; }
  int ViewWidth() override { return width_.load(); }
  int ViewHeight() override { return height_.load(); }
  // Inside a binding: the framebuffer object whose colour texture has the view's size (made or
  // re-made here); 0 while the view has no area or the objects cannot be made.
  unsigned int CurrentDrawFBO() override;
  // Locks the device (as a binding does) and answers CurrentDrawFBO; UnlockContext ends it.
  unsigned int LockContext() override;
  void UnlockContext() override;
  // The screen is drawn with GL's y upwards, as on a window's surface; Flush turns the rows
  // over for the view, so nothing drawn here needs a flip of its own.
  bool NeedsVerticalFlip() override { return false; }
  // Copies the picture into the content view's buffer and hands it over; nothing without a
  // content view or a framebuffer.
  void Flush() override;

  // The view that shows the picture; null detaches it. The device calls its stopCallback when
  // it is destroyed.
  void SetContentView(std::shared_ptr<GLContentViewProtocol> view);
  std::shared_ptr<GLContentViewProtocol> ContentView();

  // Sizes of 0 or less mean no area.
  void SetViewSize(int width, int height);
  // The GL texture the view shows (0 before the first CurrentDrawFBO).
  unsigned int ViewTexture() const { return texture_; }

 private:
  // Inside a binding, the draw framebuffer bound and complete.
  void ClearOpaqueBlack();

  const bool hdr_;
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  // Binding thread only.
  unsigned int framebuffer_ = 0;
  unsigned int texture_ = 0;
  int textureWidth_ = 0;
  int textureHeight_ = 0;

  // Guards contentView_; never held while calling into the view.
  std::mutex contentViewMutex_;
  std::shared_ptr<GLContentViewProtocol> contentView_;
};
