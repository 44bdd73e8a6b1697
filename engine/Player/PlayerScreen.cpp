/*
 * Pushes one frame to all three screens, active or not, and spreads each pan or zoom gesture over
 * their viewports. A gesture arrives through the callbacks handed to each renderer at
 * construction, passes through OnPan, OnZoom or OnZoomToPoint, changes the viewports and then
 * calls the viewport-changed handler. The atomic comparisonMode_ is the shared switch:
 * SetComparisonMode hands the view over between the screens, and the getters for the current
 * viewport, controller and screenshot pick their screen from it.
 */
#include "Player/PlayerScreen.h"

#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/GLSplitCtrl.h"
#include "OpenGL/GLController/SplitEffect.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "plugin_base/EffectSetting.h"

namespace {


// The mode is a setting value stored at kTimeZero. A screen whose split effect is null or of
// another type is left unchanged, because the cast then gives null.
void SetSplitMode(ScreenRenderer& screen, int mode) {
  if (auto split = std::dynamic_pointer_cast<SplitEffect>(screen.GetSplitEffect())) {
    split->GetModeSetting()->SetValue(kTimeZero, mode);
  }
}

// Gives the viewport the view size and the other viewport's source, scale and offset.
void CopyViewport(Viewport& from, Viewport& to, const PairF& viewSize) {
  ValueKey scale;
  PairF offset;
  from.GetScale(scale, offset);
  to.SetViewSize(viewSize);
  to.SetSource(from.GetSourceKey(), false, from.GetFrameSize(), false);
  to.SetScale(scale, PairF(-1, -1));
  // The offset is set after the scale, so the other viewport's offset is what remains, whatever
  // the scale change did to it.
  to.SetOffset(offset);
}

}  // namespace

PlayerScreen::PlayerScreen(ScreenEnvironment environment) {
  // The three gesture callbacks hold this, so the renderers must not outlive the object; the
  // destructor deletes them.
  auto make = [&](int flags, const char* name) {
    return new ScreenRenderer(
        flags, name, [this](PairF offset) { OnPan(offset); },
        [this](ValueKey step, PairF anchor) { OnZoom(step, anchor); }, [this](PairF point) { OnZoomToPoint(point); },
        environment);
  };
  screens_[ScreenType::Processed] = make(GLController::kViewportCtrl, "Screen Processed");
  screens_[ScreenType::Primitive] = make(GLController::kViewportCtrl, "Screen Primitive");
  // Only this screen's controller is created with kSplitCtrl, which is why the split-line methods
  // below ask this screen alone.
  screens_[ScreenType::Split] = make(GLController::kSplitCtrl | GLController::kViewportCtrl, "Screen Split");
  // This starting state matches comparisonMode_ 0: the split screen is active and the other two
  // are not.
  Screen(ScreenType::Primitive).SetActive(false);
  Screen(ScreenType::Processed).SetActive(false);
  Screen(ScreenType::Split).SetActive(true);
  SetSplitMode(Screen(ScreenType::Split), kSplitCompare);
  SetSplitMode(Screen(ScreenType::Primitive), kSplitFirst);
  SetSplitMode(Screen(ScreenType::Processed), kSplitSecond);
}

// The map holds raw pointers, one distinct renderer per key, so each is deleted exactly once.
PlayerScreen::~PlayerScreen() {
  for (auto& [type, screen] : screens_) delete screen;
  screens_.clear();
}

// The handler is also kept here because NotifyViewportChanged calls it directly after a gesture.
void PlayerScreen::SetViewportChangedCallback(std::function<void()> callback) {
  viewportChanged_ = callback;
  for (ScreenType type : {ScreenType::Primitive, ScreenType::Processed, ScreenType::Split}) {
    Screen(type).GetViewport().SetChangedCallback(callback);
  }
}

void PlayerScreen::Render(const ScreenFrame& frame) {
  Screen(ScreenType::Split).PushFrame(frame, true);
  Screen(ScreenType::Processed).PushFrame(frame, true);
  // The source screen shows its result slot like the others, so it gets a copy of the frame with
  // the source picture in that slot; the caller's frame stays as it was.
  ScreenFrame source = frame;
  source.resultFrame = frame.sourceFrame;
  Screen(ScreenType::Primitive).PushFrame(source, false);
}

void PlayerScreen::Refresh() {
  for (ScreenType type : {ScreenType::Split, ScreenType::Primitive, ScreenType::Processed}) Screen(type).Refresh();
}

void PlayerScreen::Reset() {
  for (auto& [type, screen] : screens_) screen->ClearScreen();
}

std::shared_ptr<HostImage> PlayerScreen::Screenshot() {
  return Screen(comparisonMode_.load() == 0 ? ScreenType::Split : ScreenType::Processed).RequestScreenshot();
}

// Entering mode 1 halves the split screen's width for each side screen, and leaving it doubles the
// processed screen's width again: 1000 by 600 becomes 500 by 600 twice, then 1000 by 600. The
// viewports are copied before the screens change their active state, so the newly shown ones
// already have the right view.
void PlayerScreen::SetComparisonMode(int mode) {
  comparisonMode_.store(mode);
  if (mode == 1) {
    GLDevice* device = Screen(ScreenType::Split).CurrentDevice();
    const PairF viewSize(device->ViewWidth() / 2.0, device->ViewHeight());
    Viewport& from = Screen(ScreenType::Split).GetViewport();
    CopyViewport(from, Screen(ScreenType::Processed).GetViewport(), viewSize);
    CopyViewport(from, Screen(ScreenType::Primitive).GetViewport(), viewSize);
    Screen(ScreenType::Split).SetActive(false);
    Screen(ScreenType::Processed).SetActive(true);
    Screen(ScreenType::Primitive).SetActive(true);
  } else {
    GLDevice* device = Screen(ScreenType::Processed).CurrentDevice();
    const PairF viewSize(device->ViewWidth() * 2.0, device->ViewHeight());
    // The processed viewport alone is enough as the model here, since pans and zooms reach the
    // source viewport as well.
    CopyViewport(Screen(ScreenType::Processed).GetViewport(), Screen(ScreenType::Split).GetViewport(), viewSize);
    Screen(ScreenType::Processed).SetActive(false);
    Screen(ScreenType::Primitive).SetActive(false);
    Screen(ScreenType::Split).SetActive(true);
  }
  Refresh();
}

// With which equal to 0, second is left untouched, so a caller that reads it afterwards must have
// initialised it.
GLDevice* PlayerScreen::GetDevices(int which, GLDevice** second) {
  if (which == 0) return Screen(ScreenType::Split).CurrentDevice();
  if (second) *second = Screen(ScreenType::Primitive).CurrentDevice();
  return Screen(ScreenType::Processed).CurrentDevice();
}

// The mode is read at the time of the call. A reference kept across a mode change still refers to
// a live viewport, but perhaps to that of an inactive screen.
Viewport& PlayerScreen::CurrentViewport() {
  return Screen(comparisonMode_.load() != 0 ? ScreenType::Processed : ScreenType::Split).GetViewport();
}

GLController* PlayerScreen::CurrentController() {
  return Screen(comparisonMode_.load() != 0 ? ScreenType::Processed : ScreenType::Split).GetController();
}

void PlayerScreen::SetSplitEnabled(bool on) {
  for (auto& [type, screen] : screens_) screen->SetSplitEnabled(on);
}

void PlayerScreen::SetControlsEnabled(bool enabled) {
  for (auto& [type, screen] : screens_) screen->GetController()->SetEnabled(enabled);
}

void PlayerScreen::SetShowControls(bool show) {
  for (auto& [type, screen] : screens_) screen->GetController()->SetShowControls(show);
}

void PlayerScreen::ResetSplit() {
  for (auto& [type, screen] : screens_) screen->GetController()->ResetSplit();
}

// Each screen is refreshed here, while the scale, zoom and offset setters below only change the
// viewports.
void PlayerScreen::SetViewScale(const ValueKey& scale) {
  for (auto& [type, screen] : screens_) {
    screen->GetViewport().SetViewScale(scale);
    screen->Refresh();
  }
}

void PlayerScreen::SetViewportScale(const ValueKey& scale, const PairF& anchor) {
  for (auto& [type, screen] : screens_) screen->GetViewport().SetScale(scale, anchor);
}

// The step is relative, so the viewports stay aligned only if they had the same scale and offset
// before.
void PlayerScreen::ZoomBy(const ValueKey& step, const PairF& anchor) {
  for (auto& [type, screen] : screens_) screen->GetViewport().ZoomBy(step, anchor);
}

void PlayerScreen::SetViewportOffset(const PairF& offset) {
  for (auto& [type, screen] : screens_) screen->GetViewport().SetOffset(offset);
}

void PlayerScreen::MoveViewports(const PairF& delta) {
  for (auto& [type, screen] : screens_) screen->GetViewport().MoveBy(delta);
}

void PlayerScreen::ZoomToPoint(const PairF& point) {
  for (auto& [type, screen] : screens_) screen->GetViewport().ZoomToPoint(point);
}

void PlayerScreen::NotifyViewportChanged() {
  // Calling an empty std::function throws, so an unset handler is skipped.
  if (viewportChanged_) viewportChanged_();
}

// The viewports change first, so a handler that reads the geometry finds the new values.
void PlayerScreen::OnPan(PairF offset) {
  SetViewportOffset(offset);
  NotifyViewportChanged();
}

void PlayerScreen::OnZoom(ValueKey step, PairF anchor) {
  ZoomBy(step, anchor);
  NotifyViewportChanged();
}

void PlayerScreen::OnZoomToPoint(PairF point) {
  ZoomToPoint(point);
  NotifyViewportChanged();
}

// All or nothing: if the split screen switches and the source screen then refuses, all three are
// set back to false and the processed screen is never asked to switch on.
bool PlayerScreen::SetHDR(bool on) {
  for (ScreenType type : {ScreenType::Split, ScreenType::Primitive, ScreenType::Processed}) {
    if (!Screen(type).SetHDR(on)) {
      for (auto& [t, screen] : screens_) screen->SetHDR(false);
      return false;
    }
  }
  return true;
}

// One screen can answer for the others because SetHDR gives them the same state.
bool PlayerScreen::IsHDR() { return Screen(ScreenType::Split).IsHDR(); }

void PlayerScreen::SetCallbacks(GLController::NotifyCallback renderRequest, GLController::NotifyCallback editEnded,
                                GLController::BlockCallback blockSelected, GLController::PopupCallback popup,
                                GLController::CommandCallback command, std::function<void()> viewportChanged,
                                GLController::PlayerTimeCallback playerTime, GLController::ItemCallback item,
                                GLController::NotifyCallback selectionRefused,
                                GLController::RefLineChangeCallback refLineChange,
                                GLController::CommandMenuCallback commandMenu) {
  for (ScreenType type : {ScreenType::Primitive, ScreenType::Processed, ScreenType::Split}) {
    // The callbacks are passed without std::move because each of the three controllers needs them;
    // viewportChanged is used once and can be moved.
    Screen(type).GetController()->SetEditCallbacks(renderRequest, editEnded, blockSelected, popup, command, playerTime,
                                                   item, selectionRefused, refLineChange, commandMenu);
  }
  SetViewportChangedCallback(std::move(viewportChanged));
}

void PlayerScreen::SetSplitLineCallback(std::function<void(ValueKey)> callback) {
  auto* split = dynamic_cast<GLSplitCtrl*>(Screen(ScreenType::Split).GetController()->GetSplitCtrl());
  // Without a GLSplitCtrl the cast gives null and the callback is dropped.
  if (split) split->SetSplitChangedCallback(std::move(callback));
}

void PlayerScreen::GetViewportScale(ValueKey& scale, PairF& offset) { CurrentViewport().GetScale(scale, offset); }

void PlayerScreen::GetViewportGeometry(PairF& displayedSize, PairF& offset, PairF& viewSize) {
  CurrentViewport().GetGeometry(displayedSize, offset, viewSize);
}

ValueKey PlayerScreen::GetSplitLinePosition() {
  auto split = std::dynamic_pointer_cast<SplitEffect>(Screen(ScreenType::Split).GetSplitEffect());
  if (!split) return ValueKey(0.0);
  // The position is read at kTimeZero, the same key under which SetSplitMode stores the mode.
  return split->GetSplitXSetting()->GetValue(kTimeZero);
}

void PlayerScreen::NotifyDevices() {
  for (ScreenType type : {ScreenType::Split, ScreenType::Primitive, ScreenType::Processed}) Screen(type).NotifyDevices();
}
