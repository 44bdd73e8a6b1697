#pragma once
// PlayerScreen: the preview's three screens showing one frame three ways: the split compare
// screen, the processed result and the unprocessed source. Comparison mode 1 shows processed
// and source side by side; every other mode the split screen alone. Pan and zoom on any screen
// go to all three viewports, so the screens stay aligned when the mode changes.
// Threads: the player's control thread, the UI thread (through the controls' callbacks) and the
// frame renderer (Render). The map is filled in the constructor and only read afterwards; each
// screen and viewport guards itself.

#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "Base/PairF.h"
#include "Base/ValueKey.h"
#include "OpenGL/GLController/GLController.h"
#include "Player/ScreenRenderer.h"

class GLController;
class GLDevice;
class HostImage;

enum class ScreenType : int32_t { Split = 0, Processed = 1, Primitive = 2 };

class PlayerScreen {
 public:
  explicit PlayerScreen(ScreenEnvironment environment = {});
  ~PlayerScreen();
  PlayerScreen(const PlayerScreen&) = delete;
  PlayerScreen& operator=(const PlayerScreen&) = delete;

  void SetViewportChangedCallback(std::function<void()> callback);
  void Render(const ScreenFrame& frame);
  void Refresh();
  void Reset();
  std::shared_ptr<HostImage> Screenshot();
  void SetComparisonMode(int mode);
  int GetComparisonMode() const { return comparisonMode_.load(); }
  // which 0: the split screen's device; otherwise the processed screen's, and the source
  // screen's in second when given.
  GLDevice* GetDevices(int which, GLDevice** second);
  Viewport& CurrentViewport();
  GLController* CurrentController();
  void SetSplitEnabled(bool on);
  // On every screen's controller. Disabled, the screens draw no controls and the current
  // effect's control takes no input; hidden, that control is hidden. A screen's split and
  // viewport controls keep taking input either way (a refused drag pans the picture).
  void SetControlsEnabled(bool enabled);
  void SetShowControls(bool show);
  void ResetSplit();
  void SetViewScale(const ValueKey& scale);
  void SetViewportScale(const ValueKey& scale, const PairF& anchor);
  void ZoomBy(const ValueKey& step, const PairF& anchor);
  void SetViewportOffset(const PairF& offset);
  // Moves every viewport's offset by delta (view pixels).
  void MoveViewports(const PairF& delta);
  void ZoomToPoint(const PairF& point);
  // False, with every screen back in SDR, when one screen cannot switch.
  bool SetHDR(bool on);
  bool IsHDR();
  ScreenRenderer& Screen(ScreenType type) { return *screens_.at(type); }

  // The player's handlers: every screen's controller gets the edit callbacks, in the order of
  // GLController::SetEditCallbacks; viewportChanged goes to every viewport.
  void SetCallbacks(GLController::NotifyCallback renderRequest, GLController::NotifyCallback editEnded,
                    GLController::BlockCallback blockSelected, GLController::PopupCallback popup,
                    GLController::CommandCallback command, std::function<void()> viewportChanged,
                    GLController::PlayerTimeCallback playerTime, GLController::ItemCallback item,
                    GLController::NotifyCallback selectionRefused, GLController::RefLineChangeCallback refLineChange,
                    GLController::CommandMenuCallback commandMenu);
  // Told the split line's position when the user moves it; nothing without a split-line control.
  void SetSplitLineCallback(std::function<void(ValueKey)> callback);
  void GetViewportScale(ValueKey& scale, PairF& offset);
  void GetViewportGeometry(PairF& displayedSize, PairF& offset, PairF& viewSize);
  // The split screen's line position (0 to 1); 0 without a split effect.
  ValueKey GetSplitLinePosition();
  void NotifyDevices();

 private:
  void OnPan(PairF offset);
  void OnZoom(ValueKey step, PairF anchor);
  void OnZoomToPoint(PairF point);
  void NotifyViewportChanged();

  std::atomic<int> comparisonMode_{0};
  std::map<ScreenType, ScreenRenderer*> screens_;  // owned
  std::function<void()> viewportChanged_;          // set up before events start
};
