#pragma once
// GLDevice: the engine's handle on one GL context, with what every context needs whatever
// the platform: a recursive mutex that makes the device exclusive to one thread at a time,
// its TexturePool, its painter (made on first use), the temporary frames of the current
// binding, named frames and textures, and the callbacks through which an on-screen view's
// input events reach the controls. Subclasses supply the context itself (GenGLDevice makes
// them): making it current, its size, its draw framebuffer and presenting.
//
// Binding: GLEnvironment binds a device to the calling thread (Bind: lock, make the context
// current, register it as the thread's device) and unbinds it at its end (Unbind: wait for
// the GPU when temporary frames were used, drop them, let go of the context, unlock).
// Bindings nest on one thread; only the outermost binds and unbinds. Binding a second device
// inside a binding on the same thread is allowed: its end restores the outer context.
// Threads: GL operations only by the thread holding the binding. Event callbacks and point
// mappers are set once while the controller is set up and then called from the main thread;
// they are not guarded. Name, registry and painter are touched by the binding thread or
// while the device is not in use.
// Ownership: the registry owns the devices it lends and pools; an on-screen device belongs to
// its view's owner. The painter is owned by the device.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/PairF.h"
#include "OpenGL/GLController/MouseShape.h"
#include "OpenGL/TexturePool.h"

class GLEnvironment;
class GLPainter;
class GlobalOpenGL;
class Texture2D;
class VideoFrame;

class GLDevice {
 public:
  // (position, button or key code, modifier flags) -> the cursor to show.
  using InputCallback = std::function<MouseShape(const PairF&, int, int)>;
  using StringCallback = std::function<bool(const std::u16string&)>;
  using NotifyCallback = std::function<void()>;
  using DragCallback = std::function<bool(MouseShape&)>;
  using DragMoveCallback = std::function<bool(const PairF&, MouseShape&)>;
  // (position, wheel amount, modifier flags).
  using WheelCallback = std::function<bool(const PairF&, int, int)>;
  using PointMapper = std::function<PairF(const PairF&)>;

  virtual ~GLDevice();
  GLDevice(const GLDevice&) = delete;
  GLDevice& operator=(const GLDevice&) = delete;

  // Virtual operations, in the order every platform device implements them.
  virtual void FlagHook(bool flag);
  virtual bool IsReady();
  virtual bool IsHDR();
  virtual bool NeedsVerticalFlip();
  virtual void Flush();
  virtual int ViewWidth() = 0;
  virtual int ViewHeight() = 0;
  virtual unsigned int CurrentDrawFBO() = 0;
  // Locks an on-screen view's context and returns its draw framebuffer; the base locks nothing.
  virtual unsigned int LockContext();
  virtual void UnlockContext();
  virtual void NotifyActivity();
  virtual void ValueHook(int value);
  virtual PairF CursorCanvasPos() = 0;
  virtual void PlatformHookA() = 0;
  virtual void PlatformHookB() = 0;
  virtual void PlatformHookC();
  virtual void MakeCurrent() = 0;
  virtual void DoneCurrent() = 0;

  // The registry the device belongs to (null for a root device until the registry adopts it).
  GlobalOpenGL* Context() const { return registry_; }
  void SetRegistry(GlobalOpenGL* registry) { registry_ = registry; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  // The platform context object (the share context for the registry's root device).
  void* NativeContext() const { return nativeContext_; }
  // Hands a lent device back to its registry.
  void Recycle();
  void Lock();
  void Unlock();

  // The painter, made for the registry on first use (needs the binding); null without a
  // registry.
  GLPainter* Painter();
  bool HasPainter() const { return painter_ != nullptr; }
  void DestroyPainter();
  // Inside a binding: a fresh painter.
  void ResetPainter();
  // Inside a binding: deletes the named textures, forgets the named frames and deletes the
  // painter.
  void ReleaseResources();

  PairF ViewSize();
  Texture2D* AcquireTexture(const PairF& size, const char* tag);
  void SetTextureCapacity(int capacity);
  TexturePool& GetTexturePool() { return texturePool_; }
  // The named GL textures, removed from the device (the registry deletes them later).
  std::vector<unsigned int> TakeNamedTextures();

  // A new frame holding a texture acquired with the tag; created at the size and format
  // unless the size is (0, 0).
  std::shared_ptr<VideoFrame> CreateFrame(const PairF& size, int pixelFormat, const char* tag);
  std::shared_ptr<VideoFrame> GetNamedFrame(const std::string& name);
  unsigned int GetNamedTexture(const std::string& name);
  // A temporary frame of the current binding that nobody else holds, its texture re-created
  // when size or format differ (unless the size is (1, 1) or smaller); null outside a binding.
  // A frame is handed out again as soon as its user drops it: the last copy of the answer, on
  // whatever thread, hands it back to the list under the list's lock, so whatever that thread
  // did with the frame happens before its next user's writes (its GL reads still need their
  // own fence or finish before the copy goes).
  std::shared_ptr<VideoFrame> GetTempFrame(const PairF& size, int pixelFormat);
  void AddTempFrame(std::shared_ptr<VideoFrame> frame);
  // Whether pictures uploaded on this device go onto the HDR (half-float) canvas whatever the
  // process-wide default: set by an SDR-to-HDR export for its decoder's device, so that the
  // source's light above white, outside the R'G'B' cube or of an HDR source reaches its stage.
  // Cleared when the device goes back to its registry. Read by the binding thread, set by any.
  void SetHDRCanvas(bool hdr) { hdrCanvas_ = hdr; }
  bool HDRCanvas() const { return hdrCanvas_; }
  // Entries of the temporary-frame list (0 outside a binding).
  size_t TempFrameCount() const;
  // With temporary frames: waits for the GPU (glFinish) and drops them.
  void FinishTempFrames();

  void Bind(GLEnvironment* environment);
  void Unbind(GLEnvironment* environment);
  // Whether the calling thread holds the device's binding.
  bool IsBoundHere() const;

  void SetEventCallbacks(InputCallback mousePress, InputCallback mouseMove, InputCallback mouseRelease,
                         InputCallback mouseDoubleClick, InputCallback keyPress, InputCallback keyRelease,
                         StringCallback stringInsert, NotifyCallback focusOut, DragCallback dragEnter,
                         DragMoveCallback dragMove, DragCallback dragLeave, DragCallback drop, WheelCallback wheel);
  void SetFrameChangedCallback(NotifyCallback callback);
  void SetPointMappers(PointMapper viewToCanvas, PointMapper mapPoint);

  // Event dispatch, called by the platform view with view positions, which reach the callbacks
  // through the first point mapper (picture positions). Mouse and key events answer the arrow
  // (MouseShapeType 1, value 1) without a callback; the others answer false.
  MouseShape OnMousePress(const PairF& position, int button, int modifiers);
  MouseShape OnMouseMove(const PairF& position, int button, int modifiers);
  MouseShape OnMouseRelease(const PairF& position, int button, int modifiers);
  MouseShape OnMouseDoubleClick(const PairF& position, int button, int modifiers);
  MouseShape OnKeyPress(const PairF& position, int key, int modifiers);
  MouseShape OnKeyRelease(const PairF& position, int key, int modifiers);
  bool OnStringInsert(const std::u16string& text);
  void OnFocusOut();
  bool OnDragEnter(MouseShape& shape);
  bool OnDragMove(const PairF& position, MouseShape& shape);
  bool OnDragLeave(MouseShape& shape);
  bool OnDrop(MouseShape& shape);
  bool OnWheel(const PairF& position, int delta, int modifiers);
  void OnFrameChanged();
  PairF ViewToCanvas(const PairF& point);
  PairF MapPoint(const PairF& point);

 protected:
  explicit GLDevice(GlobalOpenGL* registry);
  void SetNativeContext(void* context) { nativeContext_ = context; }

 private:
  static MouseShape Dispatch(const InputCallback& callback, const PairF& position, int code, int modifiers);

  GlobalOpenGL* registry_;
  std::string name_;
  // Held from the outermost Bind to its Unbind; also taken by Lock.
  std::recursive_mutex mutex_;
  void* nativeContext_ = nullptr;
  GLPainter* painter_ = nullptr;  // owned
  TexturePool texturePool_;
  std::map<std::string, std::shared_ptr<VideoFrame>> namedFrames_;
  std::map<std::string, unsigned int> namedTextures_;

  // The temporary frames of a binding. A frame made here is lent: it is free again once the
  // deleter of the copy handed out has run. One added from elsewhere is free once the list
  // holds the last reference to it. The lock orders hand-backs from other threads before reuse.
  struct TempFrameList {
    struct Entry {
      std::shared_ptr<VideoFrame> frame;
      bool own = false;
      bool lent = false;
    };
    std::mutex mutex;
    std::vector<Entry> entries;
  };
  static std::shared_ptr<VideoFrame> LendTempFrame(const std::shared_ptr<TempFrameList>& list,
                                                   TempFrameList::Entry& entry);

  // Binding state: the pointer is written only by the thread holding mutex_.
  std::shared_ptr<TempFrameList> tempFrames_;
  GLEnvironment* environment_ = nullptr;
  bool bound_ = false;
  int nestedBindings_ = 0;
  GLDevice* previousDevice_ = nullptr;  // the thread's current device before the binding
  std::atomic<std::thread::id> bindingThread_{};  // read by any thread
  std::atomic<bool> hdrCanvas_{false};

  NotifyCallback frameChanged_;
  InputCallback mousePress_;
  InputCallback mouseMove_;
  InputCallback mouseRelease_;
  InputCallback mouseDoubleClick_;
  InputCallback keyPress_;
  InputCallback keyRelease_;
  StringCallback stringInsert_;
  NotifyCallback focusOut_;
  DragCallback dragEnter_;
  DragMoveCallback dragMove_;
  DragCallback dragLeave_;
  DragCallback drop_;
  WheelCallback wheel_;
  PointMapper viewToCanvas_;
  PointMapper mapPoint_;
};
