/*
 * Passes frames from submitting threads to one drawing thread and keeps the last one for redraws.
 * Submissions and redraw requests become tasks in the queue; CanContinue picks one into
 * currentTask_, Run has the render pass draw it, and setting done releases whoever waits for it.
 * Redraws queue the same task object again instead of a copy, so its flags and frames carry over
 * from draw to draw. SetHDR changes which of the two devices is shown, and the resize callback and
 * the controller must move with that choice.
 */
#include "Player/ScreenRenderer.h"

#include <utility>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Base/BVException.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/HostImage.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/GLViewportCtrl.h"
#include "OpenGL/GLController/SplitEffect.h"
#include "OpenGL/GLDevice/DisplayHDR.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GLDevice/GenGLDevice.h"
#include "OpenGL/GlobalOpenGL.h"
#include "plugin_base/EffectSetting.h"

namespace {


}  // namespace

ScreenRenderer::ScreenRenderer(int controlFlags, const char* name, PanCallback onPan, ZoomCallback onZoom,
                               PanCallback onZoomToPoint, Environment environment)
    : environment_(std::move(environment)), name_(name ? name : "ScreenRenderer") {
  registry_ = environment_.registry ? environment_.registry : GlobalOpenGL::Create();
  if (!registry_) throw BVException("ScreenRenderer: no GL registry", __func__, __FILE__, __LINE__);
  device_ = GenGLDevice(registry_, false, false);
  device_->SetName("ScreenRenderer");
  device_->SetFrameChangedCallback([this] { OnViewFrameChanged(); });
  {
    GLEnvironment binding(device_);
    controller_ = new GLController(device_, nullptr, controlFlags, nullptr);
    controller_->SetExtraCtrlsAlwaysOn(true);
  }
  Viewport* viewport = &viewport_;
  // The callbacks hold bare pointers to this screen and its viewport. That works because the
  // destructor deletes the controller in its body, before the members are destroyed.
  controller_->SetViewCallbacks(
      [viewport] { return viewport->GetViewScale(); },
      [this] {
        GLDevice* device = CurrentDevice();
        return PairF(device->ViewWidth(), device->ViewHeight());
      },
      [viewport] { return viewport->ScaledSize(); },
      [viewport] {
        ValueKey scale;
        PairF offset;
        viewport->GetScale(scale, offset);
        return scale;
      },
      [viewport](PairF point) { return viewport->ViewToPicture(point); },
      [viewport](PairF point) { return viewport->PictureToView(point); }, std::move(onPan), std::move(onZoom),
      std::move(onZoomToPoint));
  controller_->SetTimeCallbacks(nullptr, nullptr, nullptr, nullptr,
                                [](std::shared_ptr<Block> block) -> std::shared_ptr<IBlockAttribute> {
                                  if (!block) return nullptr;
                                  return block->GetBlockAttribute();
                                },
                                nullptr);

  std::shared_ptr<IBlockDuration> duration = BlockDuration::Create(TimeKey(5000.0), false, nullptr);
  auto resource = std::static_pointer_cast<SplitResource>(CreateSplitResource());
  splitEffect_ = resource->CreateEffect(duration);
  // The effect is made even without the split control, since the render pass and SetSplitEnabled
  // use it either way.
  if (controlFlags & GLController::kSplitCtrl) controller_->SetSplitEffect(splitEffect_);
  viewport_.SetViewportControl(dynamic_cast<GLViewportCtrl*>(controller_->GetViewportCtrl()));

  // The thread starts last because its first draw already needs the controller, the split effect
  // and the viewport.
  Start(name_.c_str());
}

ScreenRenderer::~ScreenRenderer() {
  Exit(true);
  if (device_) {
    {
      GLEnvironment binding(device_);
      delete controller_;
      controller_ = nullptr;
      device_->ReleaseResources();
    }
    delete device_;
  }
  // The HDR device outlives a switch back to SDR, so the pointer is tested here and not hdrOn_.
  if (hdrDevice_) {
    {
      GLEnvironment binding(hdrDevice_);
      hdrDevice_->ReleaseResources();
    }
    delete hdrDevice_;
  }
}

void ScreenRenderer::Run() {
  while (!IsStopRequested() && WaitForWork()) {
    Lock();
    std::shared_ptr<Task> task = currentTask_;
    UnlockAndNotify();
    if (!task) continue;
    bool hdrOn = false;
    {
      std::lock_guard<std::recursive_mutex> guard(stateLock_);
      hdrOn = hdrOn_;
    }
    // The mode was copied once, so a switch during the draw takes effect with the next task.
    RenderScreen(device_, hdrOn);
    ++drawn_;
    if (environment_.onDrawn) environment_.onDrawn(task->sourceFrame);
    Lock();
    // Set even when the render pass returned early, otherwise a waiting submitter would stay
    // blocked. It follows onDrawn, so that callback has finished before the waiter continues.
    task->done = true;
    UnlockAndNotify();
  }
}

bool ScreenRenderer::HasWork() { return !tasks_.Empty(); }

// Runs with the thread mutex held, as MarkDoneLocked requires. With A, B (wait) and C queued, A is
// popped and marked done undrawn when B replaces it, the loop stops at B, and C stays for the next
// round.
bool ScreenRenderer::CanContinue() {
  if (tasks_.Empty()) return true;
  // A redraw may have queued this very object with done cleared. Without the reset the first turn
  // would mark it done and release its waiter before the redraw.
  currentTask_.reset();
  while (!tasks_.Empty()) {
    if (currentTask_) MarkDoneLocked(currentTask_);
    currentTask_ = tasks_.Pop();
    if (currentTask_ && (currentTask_->screenshot || currentTask_->clear || currentTask_->wait)) break;
  }
  lastTask_ = currentTask_;
  return true;
}

void ScreenRenderer::MarkDoneLocked(const std::shared_ptr<Task>& task) {
  task->done = true;
  NotifyAll();
}

std::shared_ptr<ScreenRenderer::Task> ScreenRenderer::NextRedrawTaskLocked() {
  if (lastTask_) {
    // A waiter on the repeated task would otherwise return at once on the done left from its
    // previous draw.
    lastTask_->done = false;
    return lastTask_;
  }
  auto task = std::make_shared<Task>();
  task->clear = true;
  return task;
}

void ScreenRenderer::PushFrame(const ScreenFrame& frame, bool resultScreen) {
  auto task = std::make_shared<Task>();
  task->sourceKey = frame.sourceKey;
  task->frameSize = frame.frameSize;
  task->cropRect = frame.cropRect;
  task->sourceFrame = frame.sourceFrame;
  task->resultFrame = frame.resultFrame;
  task->cropEditing = frame.cropEditing;
  task->showGrid = frame.showGrid;
  task->wait = frame.wait;
  task->resultScreen = resultScreen;
  // While the crop is edited only the source is shown.
  if (task->cropEditing) task->resultFrame.reset();

  // An inactive screen returns at once even for a frame with wait. Queued tasks are older than
  // this frame and are dropped.
  if (!active_.load()) {
    Lock();
    tasks_.Clear();
    lastTask_ = task;
    UnlockAndNotify();
    return;
  }
  Lock();
  WaitLocked([this] { return !tasks_.Full() || ShouldWake(); });
  const bool stopping = ShouldWake();
  UnlockAndNotify();
  // The wait for room was ended from outside, so the frame is dropped.
  if (stopping) return;
  tasks_.Push(task);
  Lock();
  NotifyAll();  // the queue does not wake the thread itself
  // The screen may have become inactive while this call waited for room, so active_ is read again.
  if (active_.load() && frame.wait) WaitLocked([this, &task] { return ShouldWake() || task->done; });
  UnlockAndNotify();
}

void ScreenRenderer::Refresh() {
  if (!active_.load()) return;
  Lock();
  // A queued task serves as the redraw, because the placement is read from the viewport when it is
  // drawn.
  if (tasks_.Empty()) tasks_.Push(NextRedrawTaskLocked());
  UnlockAndNotify();
}

void ScreenRenderer::OnViewFrameChanged() {
  if (!active_.load()) return;
  Lock();
  if (tasks_.Empty()) tasks_.Push(NextRedrawTaskLocked());
  std::shared_ptr<Task> front = tasks_.Empty() ? nullptr : tasks_.Get();
  // The flag makes CanContinue stop at this task, so a newer one behind it cannot get it marked
  // done undrawn.
  if (front) front->wait = true;
  NotifyAll();
  // A resized view is drawn again before the resize returns.
  if (active_.load() && front) WaitLocked([this, &front] { return ShouldWake() || front->done; });
  UnlockAndNotify();
}

void ScreenRenderer::ClearScreen() {
  Lock();
  if (active_.load()) {
    if (tasks_.Empty()) tasks_.Push(NextRedrawTaskLocked());
    std::shared_ptr<Task> front = tasks_.Empty() ? nullptr : tasks_.Get();
    // The draw of this task drops its frames and shows the background. Tasks queued behind it are
    // still drawn afterwards.
    if (front) front->clear = true;
  } else {
    tasks_.Clear();
    lastTask_ = NextRedrawTaskLocked();
    lastTask_->clear = true;
  }
  UnlockAndNotify();
}

// Returns before the picture exists: CaptureScreenshot fills or resets the image on the drawing
// thread. The request also keeps its task from being skipped.
std::shared_ptr<HostImage> ScreenRenderer::RequestScreenshot() {
  if (!active_.load()) return nullptr;
  std::shared_ptr<HostImage> image = HostImage::Create(nullptr, "");
  Lock();
  if (tasks_.Empty()) tasks_.Push(NextRedrawTaskLocked());
  std::shared_ptr<Task> front = tasks_.Empty() ? nullptr : tasks_.Get();
  if (front) front->screenshot = image;
  UnlockAndNotify();
  return image;
}

bool ScreenRenderer::SetHDR(bool on) {
  // The controller is bound, and a device given up deleted, outside the state's lock: a draw holds
  // the controller's lock and asks the state for the device, so the other order would deadlock.
  GLDevice* bind = nullptr;
  GLDevice* unused = nullptr;
  bool result;
  {
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    if (on) {
      const bool supported =
          environment_.displayHDRSupported ? environment_.displayHDRSupported() : IsDisplayHDRSupported();
      if (supported && !hdrDevice_) {
        hdrDevice_ = GenGLDevice(registry_, false, true);
        hdrDevice_->SetName("ScreenRenderer");
      }
      if (hdrDevice_ && hdrDevice_->IsHDR()) {
        // Only the shown view may trigger redraws, so the callback moves from one device to the
        // other.
        device_->SetFrameChangedCallback(nullptr);
        hdrDevice_->SetFrameChangedCallback([this] { OnViewFrameChanged(); });
        bind = hdrDevice_;
        hdrOn_ = true;
        result = true;
      } else {
        // The view came without HDR. It is only set aside here and deleted once the lock is
        // released and the controller is bound elsewhere.
        unused = hdrDevice_;
        hdrDevice_ = nullptr;
        if (hdrOn_) {
          device_->SetFrameChangedCallback([this] { OnViewFrameChanged(); });
          bind = device_;
          hdrOn_ = false;
        }
        result = false;
      }
    } else {
      if (hdrDevice_) hdrDevice_->SetFrameChangedCallback(nullptr);
      device_->SetFrameChangedCallback([this] { OnViewFrameChanged(); });
      bind = device_;
      hdrOn_ = false;
      result = true;
    }
  }
  // Comes before the deletion below, since the controller may still be bound to the device given
  // up.
  if (bind) controller_->BindDevice(bind);
  if (unused) {
    {
      GLEnvironment binding(unused);
      unused->ReleaseResources();
    }
    delete unused;
  }
  return result;
}

bool ScreenRenderer::IsHDR() {
  std::lock_guard<std::recursive_mutex> guard(stateLock_);
  return hdrOn_;
}

void ScreenRenderer::SetActive(bool on) {
  // Queues no redraw; a remembered frame appears with the next redraw request.
  active_.store(on);
  WakeWaiters();
}

void ScreenRenderer::SetSplitEnabled(bool on) {
  auto split = std::dynamic_pointer_cast<SplitEffect>(splitEffect_);
  if (!split) return;
  // Read by the render pass at its next draw; no redraw is queued here.
  split->GetEnableSetting()->SetValue(kTimeZero, on);
}

GLDevice* ScreenRenderer::CurrentDevice() {
  std::lock_guard<std::recursive_mutex> guard(stateLock_);
  // SetHDR sets hdrOn_ only with an HDR device at hand and clears it when giving that device up,
  // so this branch has a device to return.
  return hdrOn_ ? hdrDevice_ : device_;
}

void ScreenRenderer::NotifyDevices() {
  device_->NotifyActivity();
  if (hdrDevice_) hdrDevice_->NotifyActivity();
}
