#pragma once
// ScreenRenderer: one preview screen. It owns an on-screen GL view device (and an HDR one made
// on demand), the on-screen controls drawn over it (a GLController), the zoom and pan of the
// picture (a Viewport), a split compare effect of its own, and a thread that draws whatever was
// submitted last.
//
// Submissions go through a bounded queue of tasks. The drawing thread never works off a
// backlog: it takes the newest task and marks the older ones done without drawing them, except
// that it stops at a task somebody waits for, that wants a screenshot or that clears the
// screen. An inactive screen draws nothing and only remembers the newest frame, which Refresh
// shows once it is active again.
//
// Threads: PushFrame from the video player's frame renderer; Refresh, ClearScreen, SetActive,
// SetHDR, SetSplitEnabled and RequestScreenshot from the player and the UI thread;
// OnViewFrameChanged from the view's owner (a resize). The render pass runs on the screen's own
// thread only.
// Locks: the SecureThread mutex orders hand-over and waiting, and guards the tasks' clear, wait,
// done and screenshot fields; tasks_ has its own mutex (taken after the thread's). stateLock_
// guards hdrOn_ and the device choice and is taken alone. active_ is atomic.
// Shutdown: the owner stops submitting, then deletes the screen: the thread is ended and joined
// (waking any submitter), then the controller, painters and devices go, each inside a binding of
// its device.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "Player/VideoPlayer/Viewport.h"
#include "SecureThread/SecureQueue.h"
#include "SecureThread/SecureThread.h"

class Block;
class ColorParameterScreen;
class Effect;
class GLController;
class GLDevice;
class GlobalOpenGL;
class HostImage;
class MediaFrame;
class Rect2DInfo;

// One frame as the frame renderer hands it to the player screens.
struct ScreenFrame {
  ScreenFrame() = default;
  ScreenFrame(std::shared_ptr<Block> key, const PairF& size) : sourceKey(std::move(key)), frameSize(size) {}

  std::shared_ptr<Block> sourceKey;  // identity of the shown source
  PairF frameSize;                   // source picture size in pixels
  std::shared_ptr<Rect2DInfo> cropRect;  // a crop just accepted (pixels of the uncropped picture)
  std::shared_ptr<MediaFrame> sourceFrame;
  std::shared_ptr<MediaFrame> resultFrame;
  bool cropEditing = false;
  bool showGrid = false;
  bool wait = false;  // PushFrame returns once the frame is drawn
};

// What the screen asks of the machine; empty members take the process's own answers (the
// process-wide GL registry, IsDisplayHDRSupported, DisplayLuminanceRange).
struct ScreenEnvironment {
  GlobalOpenGL* registry = nullptr;
  std::function<bool()> displayHDRSupported;
  std::function<float()> displayHeadroom;
  // Called on the screen's thread after each drawn task with the task's source frame (null for
  // a cleared screen); for measurements.
  std::function<void(const std::shared_ptr<MediaFrame>&)> onDrawn;
};

class ScreenRenderer : public SecureThread {
 public:
  // One thing to draw; always held by a shared pointer.
  struct Task {
    virtual ~Task() = default;
    std::shared_ptr<Block> sourceKey;
    PairF frameSize;
    std::shared_ptr<Rect2DInfo> cropRect;  // applied by the first draw, then dropped
    std::shared_ptr<MediaFrame> sourceFrame;
    std::shared_ptr<MediaFrame> resultFrame;
    bool cropEditing = false;
    bool showGrid = false;
    std::shared_ptr<HostImage> screenshot;
    bool clear = false;
    bool wait = false;
    bool done = false;
    bool resultScreen = false;
  };

  using PanCallback = std::function<void(PairF)>;
  using ZoomCallback = std::function<void(ValueKey, PairF)>;

  using Environment = ScreenEnvironment;

  // controlFlags go to the GLController (1 guide lines, 2 split line, 4 viewport). The callbacks
  // are the owner's answers to a pan, a zoom by a step about a point and a zoom to a point.
  ScreenRenderer(int controlFlags, const char* name, PanCallback onPan, ZoomCallback onZoom,
                 PanCallback onZoomToPoint, Environment environment = {});
  ~ScreenRenderer() override;

  // Submits a frame; blocks while the queue is full and, for a frame with wait, until drawn.
  void PushFrame(const ScreenFrame& frame, bool resultScreen);
  // Redraws the last task unless work is already queued.
  void Refresh();
  void ClearScreen();
  // A picture of the next draw; null while inactive. The image is reset without a picture when
  // the draw has none.
  std::shared_ptr<HostImage> RequestScreenshot();
  // False when HDR was asked for and no HDR view can be had; the screen then stays in SDR.
  bool SetHDR(bool on);
  bool IsHDR();
  void SetActive(bool on);
  bool IsActive() const { return active_.load(); }
  void SetSplitEnabled(bool on);
  GLDevice* CurrentDevice();
  Viewport& GetViewport() { return viewport_; }
  GLController* GetController() { return controller_; }
  std::shared_ptr<Effect> GetSplitEffect() const { return splitEffect_; }
  void NotifyDevices();

  // Tasks waiting in the queue, and tasks drawn so far (monitoring and benchmarks).
  uint64_t PendingTasks() const { return tasks_.Size(); }
  uint64_t DrawnTasks() const { return drawn_.load(); }

 protected:
  void Run() override;
  bool HasWork() override;
  bool CanContinue() override;

 private:
  void OnViewFrameChanged();
  // The last task again (done cleared), or a new clearing task when there is none. Called with
  // the thread mutex held.
  std::shared_ptr<Task> NextRedrawTaskLocked();
  // Marks a task done and wakes its waiters; the thread mutex is held.
  void MarkDoneLocked(const std::shared_ptr<Task>& task);
  // The render pass of currentTask_ (ScreenRenderPass.cpp).
  void RenderScreen(GLDevice* device, bool hdrOn);
  void CaptureScreenshot(GLDevice* device, const std::shared_ptr<class VideoFrame>& frame);

  const Environment environment_;
  GlobalOpenGL* registry_ = nullptr;

  // Guards hdrOn_ and the choice between device_ and hdrDevice_.
  std::recursive_mutex stateLock_;
  bool hdrOn_ = false;
  GLDevice* device_ = nullptr;     // owned
  GLDevice* hdrDevice_ = nullptr;  // owned; made by SetHDR

  std::atomic<bool> active_{true};
  SecureQueue<Task> tasks_{8};
  // Thread mutex: lastTask_ and currentTask_ are handed over under it.
  std::shared_ptr<Task> lastTask_;
  std::shared_ptr<Task> currentTask_;
  Viewport viewport_{2};
  GLController* controller_ = nullptr;  // owned
  std::shared_ptr<Effect> splitEffect_;
  std::string name_;
  // Screen thread only.
  std::unique_ptr<ColorParameterScreen> screenColour_;
  std::atomic<uint64_t> drawn_{0};
};
