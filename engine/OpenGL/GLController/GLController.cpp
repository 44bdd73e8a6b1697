/*
 * Routes a view's input events to a stack of on-screen controls, draws those controls, and passes
 * their requests on to the host through callbacks. The device calls the handlers; pointer, key,
 * drag and wheel events walk the list built by GetCandidateCtrlsLocked, in which a control in
 * mid-edit comes first. Selecting an effect makes or reuses the control registered under its
 * control name, with the main control as fallback. The mutex guards the current control and the
 * control map, and is recursive so that a control may call back into the controller during an
 * event.
 */
#include "OpenGL/GLController/GLController.h"

#include <utility>

#include "Attribute/BlockAttribute/IBlockAttribute.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/VideoEffect.h"
#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "OpenGL/GLController/GLExtraCtrls.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "VideoBlockBaseEffect/effects/Transformer/Transformer.h"

namespace {

constexpr KeyValue kGLControllerEscapeKey = 0x1000000;
// Event tracing; off, and nothing turns it on outside a debugger.
constexpr bool kTraceEvents = false;

void Trace(const char* name) {
  if (kTraceEvents) LogPrint(LOG_INFO, "OpenGL/GLController/GLController", __LINE__, "%s", name);
}

// The maker used when the constructor is given none. It expects a single flag; a combination of
// flags matches no case and gives null. The caller owns the result.
GLExtraCtrl* MakeExtraCtrl(GLController::ExtraCtrlFlag flag) {
  switch (flag) {
    case GLController::kRefLineCtrl:
      return new GLRefLineCtrl();
    case GLController::kSplitCtrl:
      return new GLSplitCtrl();
    case GLController::kViewportCtrl:
      return new GLViewportCtrl();
  }
  return nullptr;
}

[[noreturn]] void NoExtraCtrl(GLController::ExtraCtrlFlag flag) {
  throw BVException("the maker gave no extra control for flag " + std::to_string(static_cast<int>(flag)),
                    "GLController", "OpenGL/GLController/GLController", __LINE__);
}

}  // namespace

// Takes ownership of mainCtrl. When it is null, a temporary Transformer serves to make the default
// control. That may give null as well, and then current_ stays null, which is why other methods
// test it.
GLController::GLController(GLDevice* device, RedrawCallback redraw, int extraCtrlFlags, GLCtrlBase* mainCtrl,
                           ExtraCtrlMaker makeExtraCtrl)
    : device_(device), painter_(device ? device->Painter() : nullptr), redraw_(std::move(redraw)) {
  std::unique_ptr<GLCtrlBase> main(mainCtrl);
  // This installs the event handlers only; the point mappers follow in SetViewCallbacks or
  // BindDevice.
  BindHandlers(device_);
  if (!main) {
    Transformer transformer(1, 1, nullptr, nullptr);
    main.reset(transformer.CreateGLCtrl(transformer.GetGLCtrlName()));
  }
  // Everything made from here on is owned through the map and lists, which the destructor
  // empties; a throw below must not leak what was already made.
  try {
    if (!makeExtraCtrl) makeExtraCtrl = MakeExtraCtrl;
    if (main) {
      mainCtrl_ = main.release();
      mainCtrl_->SetController(this);
      ctrlsByName_[mainCtrl_->GetName()] = mainCtrl_;
      current_ = mainCtrl_;
    }
    auto make = [&](ExtraCtrlFlag flag) -> GLExtraCtrl* {
      GLExtraCtrl* ctrl = makeExtraCtrl(flag);
      if (!ctrl) NoExtraCtrl(flag);
      ctrl->SetController(this);
      return ctrl;
    };
    // The list chosen and the order of these blocks set the priority. With the three flags set,
    // the idle order is split, current control, reference lines, viewport.
    if (extraCtrlFlags & kRefLineCtrl) {
      GLExtraCtrl* ctrl = make(kRefLineCtrl);
      postExtraCtrls_.push_back(ctrl);
      // The cast gives null when a custom maker returns another kind of control. That control
      // still gets events and is drawn, but the calls that go through refLineCtrl_ do nothing.
      refLineCtrl_ = dynamic_cast<GLRefLineCtrl*>(ctrl);
    }
    if (extraCtrlFlags & kSplitCtrl) {
      GLExtraCtrl* ctrl = make(kSplitCtrl);
      preExtraCtrls_.push_back(ctrl);
      splitCtrl_ = dynamic_cast<GLSplitCtrl*>(ctrl);
    }
    if (extraCtrlFlags & kViewportCtrl) {
      GLExtraCtrl* ctrl = make(kViewportCtrl);
      postExtraCtrls_.push_back(ctrl);
      viewportCtrl_ = dynamic_cast<GLViewportCtrl*>(ctrl);
    }
  } catch (...) {
    // A throwing constructor does not run the destructor, so its work is repeated here. The device
    // is detached first because its handlers capture this.
    if (device_) BindDevice(nullptr);
    for (auto& [name, ctrl] : ctrlsByName_) delete ctrl;
    for (GLExtraCtrl* ctrl : postExtraCtrls_) delete ctrl;
    for (GLExtraCtrl* ctrl : preExtraCtrls_) delete ctrl;
    throw;
  }
}

GLController::~GLController() {
  // The device outlives us; it must not call into a controller that is gone.
  if (device_) {
    device_->SetEventCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr);
    device_->SetPointMappers(nullptr, nullptr);
  }
  // The map and the two lists own the controls. mainCtrl_, current_, refLineCtrl_, splitCtrl_ and
  // viewportCtrl_ are second pointers to the same objects and must not be deleted.
  for (auto& [name, ctrl] : ctrlsByName_) delete ctrl;
  ctrlsByName_.clear();
  for (GLExtraCtrl* ctrl : postExtraCtrls_) delete ctrl;
  for (GLExtraCtrl* ctrl : preExtraCtrls_) delete ctrl;
}

// The lambdas capture this, so they have to be taken off the device before the controller dies.
// The calls that clear them pass 13 nulls, one for each handler here.
void GLController::BindHandlers(GLDevice* device) {
  if (!device) return;
  device->SetEventCallbacks(
      [this](const PairF& p, int b, int m) { return mousePress(p, b, m); },
      [this](const PairF& p, int b, int m) { return mouseMove(p, b, m); },
      [this](const PairF& p, int b, int m) { return mouseRelease(p, b, m); },
      [this](const PairF& p, int b, int m) { return mouseDoubleClick(p, b, m); },
      [this](const PairF& p, int k, int m) { return keyPress(p, k, m); },
      [this](const PairF& p, int k, int m) { return keyRelease(p, k, m); },
      [this](const std::u16string& text) { return stringInsert(text); }, [this]() { focusOut(); },
      [this](MouseShape& s) { return dragEnter(s); }, [this](const PairF& p, MouseShape& s) { return dragMove(p, s); },
      [this](MouseShape& s) { return dragLeave(s); }, [this](MouseShape& s) { return drop(s); },
      [this](const PairF& p, int d, int m) { return wheel(p, d, m); });
}

void GLController::BindDevice(GLDevice* device) {
  // Events and Draw read device_ and painter_ under the lock; switching them without it would
  // let a draw use the old device's painter on the new device's context.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The old device is cleared before the new one is bound, so passing the same device again leaves
  // it bound. A null device just detaches.
  if (device_) {
    device_->SetEventCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr);
    device_->SetPointMappers(nullptr, nullptr);
  }
  BindHandlers(device);
  if (device) {
    device->SetPointMappers([this](const PairF& p) { return UnmapPoint(p); },
                            [this](const PairF& p) { return MapPoint(p); });
  }
  device_ = device;
  painter_ = device ? device->Painter() : nullptr;
}

// Gives the order in which controls are offered an event. One editing control is moved to the
// front, looked for among the post controls, then current_, then the pre controls; the others keep
// their places. With pre S, current C and post R, V, the idle order is S, C, R, V; while V is
// editing it is V, S, C, R. The caller holds the mutex. The list is a copy, so a handler may
// change the current control during the walk.
std::vector<GLCtrlBase*> GLController::GetCandidateCtrlsLocked() {
  GLCtrlBase* editing = nullptr;
  for (GLExtraCtrl* ctrl : postExtraCtrls_) {
    if (ctrl && ctrl->IsEditing()) {
      editing = ctrl;
      break;
    }
  }
  if (!editing && current_ && current_->IsEditing()) editing = current_;
  if (!editing) {
    for (GLExtraCtrl* ctrl : preExtraCtrls_) {
      if (ctrl && ctrl->IsEditing()) {
        editing = ctrl;
        break;
      }
    }
  }
  std::vector<GLCtrlBase*> list;
  list.reserve(2 + preExtraCtrls_.size() + postExtraCtrls_.size());
  if (editing) list.push_back(editing);
  for (GLExtraCtrl* ctrl : preExtraCtrls_) {
    if (ctrl && ctrl != editing) list.push_back(ctrl);
  }
  if (current_ && current_ != editing) list.push_back(current_);
  for (GLExtraCtrl* ctrl : postExtraCtrls_) {
    if (ctrl && ctrl != editing) list.push_back(ctrl);
  }
  return list;
}

// Offers the event to the candidates until one returns true. The view scale is asked of the host
// before the lock is taken here. If no control takes the event, the arrow shape is returned with
// whatever the controls wrote into it.
template <typename Op>
MouseShape GLController::DispatchPointer(const char* name, const PairF& pos, int code, int modifiers, bool handOver,
                                         Op op) {
  Trace(name);
  MouseShape shape(MOUSE_SHAPE_ARROW, 1);
  shape.value = GetViewScale();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (GLCtrlBase* ctrl : GetCandidateCtrlsLocked()) {
    PairF point = pos;
    if (!op(ctrl, point, code, modifiers, shape)) continue;
    // Only an extra control can take an event before the current control; when it starts a
    // gesture the current control's edit ends.
    if (handOver && ctrl != current_ && current_ && ctrl->IsEditing()) {
      // EndFocus tells the host that the edit ended. An extra control that takes the event without
      // editing, such as on a mere hover, leaves the current edit alone. Double clicks pass
      // handOver false and skip this.
      current_->CommitEditing(false);
      EndFocus();
    }
    break;
  }
  return shape;
}

MouseShape GLController::mousePress(PairF pos, MouseButton button, int modifiers) {
  return DispatchPointer("GLCtroller::mousePress", pos, button, modifiers, true,
                         [](GLCtrlBase* c, const PairF& p, int b, int m, MouseShape& s) {
                           return c->mousePress(p, b, m, s);
                         });
}

// Also called with button 0 at the end of a release and after a key that no control took, so that
// the returned cursor shape fits what is now under the pointer.
MouseShape GLController::mouseMove(PairF pos, MouseButton button, int modifiers) {
  PokeDevice();
  return DispatchPointer("GLCtroller::mouseMove", pos, button, modifiers, true,
                         [](GLCtrlBase* c, const PairF& p, int b, int m, MouseShape& s) {
                           return c->mouseMove(p, b, m, s);
                         });
}

MouseShape GLController::mouseDoubleClick(PairF pos, MouseButton button, int modifiers) {
  return DispatchPointer("GLCtroller::mouseDoubleClick", pos, button, modifiers, false,
                         [](GLCtrlBase* c, const PairF& p, int b, int m, MouseShape& s) {
                           return c->mouseDoubleClick(p, b, m, s);
                         });
}

// Every candidate gets the release, with no stop at the first taker, so that a control can end its
// gesture even when the pointer is now over another one. The shape they write is dropped; the
// returned one comes from the closing mouseMove.
MouseShape GLController::mouseRelease(PairF pos, MouseButton button, int modifiers) {
  Trace("GLCtroller::mouseRelease");
  MouseShape shape(MOUSE_SHAPE_ARROW, 1);
  shape.value = GetViewScale();
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (GLCtrlBase* ctrl : GetCandidateCtrlsLocked()) {
      PairF point = pos;
      ctrl->mouseRelease(point, button, modifiers, shape);
    }
  }
  // Outside the lock: the host's menu runs a nested event loop on this thread.
  if (std::shared_ptr<RecordedPopupContent> popup = std::exchange(recordedPopup_, nullptr)) {
    // The exchange emptied recordedPopup_ before the menu opens, so a release handled by the
    // nested loop does not show it again.
    popup->ctrl->ShowPopup(popup->content);
  }
  return mouseMove(pos, 0, modifiers);
}

MouseShape GLController::keyPress(PairF pos, KeyValue key, int modifiers) {
  Trace("GLCtroller::keyPress");
  {
    MouseShape shape(MOUSE_SHAPE_ARROW, 1);
    shape.value = GetViewScale();
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    // Escape goes to the post controls first, whatever they answer, each with its own copy of the
    // shape. The normal walk follows, so such a control must cope with seeing the key twice.
    if (key == kGLControllerEscapeKey) {
      for (GLExtraCtrl* ctrl : postExtraCtrls_) {
        if (!ctrl) continue;
        MouseShape escapeShape = shape;
        ctrl->keyPress(pos, key, modifiers, escapeShape);
      }
    }
    for (GLCtrlBase* ctrl : GetCandidateCtrlsLocked()) {
      PairF point = pos;
      if (ctrl->keyPress(point, key, modifiers, shape)) return shape;
    }
  }
  return mouseMove(pos, 0, modifiers);
}

MouseShape GLController::keyRelease(PairF pos, KeyValue key, int modifiers) {
  Trace("GLCtroller::keyRelease");
  {
    MouseShape shape(MOUSE_SHAPE_ARROW, 1);
    shape.value = GetViewScale();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (GLCtrlBase* ctrl : GetCandidateCtrlsLocked()) {
      PairF point = pos;
      if (ctrl->keyRelease(point, key, modifiers, shape)) return shape;
    }
  }
  return mouseMove(pos, 0, modifiers);
}

// Text goes to the current control alone, not to the candidates.
bool GLController::stringInsert(const std::u16string& text) {
  Trace("GLCtroller::stringInsert");
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return current_ ? current_->stringInsert(text) : false;
}

bool GLController::focusOut() {
  Trace("GLCtroller::focusOut");
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  bool any = false;
  // The call stands left of || on purpose: the other way round, the first true would short-circuit
  // and the remaining controls would miss the loss of focus.
  for (GLCtrlBase* ctrl : GetCandidateCtrlsLocked()) any = ctrl->focusOut() || any;
  return any;
}

// The drag handlers share one pattern: the caller's shape gets the view scale, and the walk stops
// at the first control that accepts. False means that none did.
bool GLController::dragEnter(MouseShape& shape) {
  Trace("GLCtroller::dragEnter");
  shape.value = GetViewScale();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (GLCtrlBase* ctrl : GetCandidateCtrlsLocked()) {
    if (ctrl->dragEnter(shape)) return true;
  }
  return false;
}

bool GLController::dragMove(PairF pos, MouseShape& shape) {
  Trace("GLCtroller::dragMove");
  shape.value = GetViewScale();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (GLCtrlBase* ctrl : GetCandidateCtrlsLocked()) {
    PairF point = pos;
    if (ctrl->dragMove(point, shape)) return true;
  }
  return false;
}

bool GLController::dragLeave(MouseShape& shape) {
  Trace("GLCtroller::dragLeave");
  shape.value = GetViewScale();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (GLCtrlBase* ctrl : GetCandidateCtrlsLocked()) {
    if (ctrl->dragLeave(shape)) return true;
  }
  return false;
}

bool GLController::drop(MouseShape& shape) {
  Trace("GLCtroller::drop");
  shape.value = GetViewScale();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (GLCtrlBase* ctrl : GetCandidateCtrlsLocked()) {
    if (ctrl->drop(shape)) return true;
  }
  return false;
}

bool GLController::wheel(PairF pos, int delta, int modifiers) {
  Trace("GLCtroller::wheel");
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (GLCtrlBase* ctrl : GetCandidateCtrlsLocked()) {
    PairF point = pos;
    if (ctrl->wheel(point, delta, modifiers)) return true;
  }
  return false;
}

// Controls are kept by name, so effects with the same control name share one control, the main
// control included. The effect passed in is used to make it, not attached to it. A null result is
// not stored, so the next call tries again. The caller holds the mutex.
GLCtrlBase* GLController::CtrlForEffectLocked(VideoEffect* effect) {
  const std::string name = effect->GetGLCtrlName();
  auto it = ctrlsByName_.find(name);
  if (it != ctrlsByName_.end()) return it->second;
  GLCtrlBase* ctrl = effect->CreateGLCtrl(name);
  if (!ctrl) return nullptr;
  ctrl->SetController(this);
  ctrlsByName_[name] = ctrl;
  return ctrl;
}

// Makes the effect's control current and binds block and effect to it. A null effect, or one that
// gives no control, hands over to the main control, which gets the block and reattaches the effect
// it has.
void GLController::SetCurrentEffect(std::shared_ptr<VideoEffect> effect, std::shared_ptr<Block> block) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  GLCtrlBase* ctrl = effect ? CtrlForEffectLocked(effect.get()) : nullptr;
  if (ctrl) {
    if (current_ && current_ != ctrl) {
      current_->AttachEffect(nullptr);
      current_->SetBlock(nullptr);
    }
    current_ = ctrl;
    // SetEnabled and SetShowControls update only the control that is current at the time, so one
    // coming back may hold old flags.
    ctrl->SetEnabled(enabled_);
    ctrl->SetHidden(!showControls_);
    ctrl->SetBlock(block);
    ctrl->AttachEffect(effect);
    return;
  }
  if (current_ && current_ != mainCtrl_) {
    current_->AttachEffect(nullptr);
    current_->SetBlock(nullptr);
  }
  current_ = mainCtrl_;
  if (current_) {
    current_->SetBlock(block);
    current_->ReattachEffect();
  }
}

// Unlike SetCurrentEffect with a null effect, this leaves the controls' blocks as they are.
void GLController::ResetCurrentEffect() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (current_ && current_ != mainCtrl_) current_->AttachEffect(nullptr);
  current_ = mainCtrl_;
  if (current_) current_->ReattachEffect();
}

void GLController::ReattachCurrent() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (current_) current_->ReattachEffect();
}

// May create and register the control, but does not make it current. A null or non-video effect
// gives null.
GLCtrlBase* GLController::GetCtrlForEffect(std::shared_ptr<Effect> effect) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto* video = dynamic_cast<VideoEffect*>(effect.get());
  return video ? CtrlForEffectLocked(video) : nullptr;
}

// The pointer stays valid after the lock is released, because controls are deleted only together
// with the controller.
GLCtrlBase* GLController::GetCurrentCtrl() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return current_;
}

std::shared_ptr<VideoEffect> GLController::GetCurrentEffect() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return current_ ? current_->GetEffect() : nullptr;
}

std::shared_ptr<Block> GLController::GetCurrentBlock() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return current_ ? current_->GetBlock() : nullptr;
}

// The split and viewport calls do nothing when the constructor's flags left that control out.
void GLController::SetSplitEffect(std::shared_ptr<Effect> effect) {
  if (splitCtrl_) splitCtrl_->AttachEffect(std::move(effect));
}

void GLController::ResetSplit() {
  if (splitCtrl_) splitCtrl_->ResetSplitPosition();
}

GLCtrlBase* GLController::GetSplitCtrl() const { return splitCtrl_; }
GLCtrlBase* GLController::GetViewportCtrl() const { return viewportCtrl_; }

void GLController::SetViewportPanWithLeftButton(bool enabled) {
  if (viewportCtrl_) viewportCtrl_->SetLeftButtonGrab(enabled);
}

void GLController::SetViewportIntegerZoom(bool enabled) {
  if (viewportCtrl_) viewportCtrl_->SetPixelZoom(enabled);
}

bool GLController::IsViewportIntegerZoom() const { return viewportCtrl_ ? viewportCtrl_->IsPixelZoom() : false; }

void GLController::ApplyFlagsToExtraCtrlsLocked(bool enabled, bool hidden) {
  for (auto* list : {&preExtraCtrls_, &postExtraCtrls_}) {
    for (GLExtraCtrl* ctrl : *list) {
      ctrl->SetEnabled(enabled);
      ctrl->SetHidden(hidden);
    }
  }
}

// The hidden flag handed to a control is the inverse of showControls_: enabled with controls off
// gives SetEnabled(true) and SetHidden(true).
void GLController::SetEnabled(bool enabled) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  enabled_ = enabled;
  if (current_) {
    current_->SetEnabled(enabled_);
    current_->SetHidden(!showControls_);
  }
  if (!extraCtrlsAlwaysOn_) ApplyFlagsToExtraCtrlsLocked(enabled_, !showControls_);
}

void GLController::SetShowControls(bool show) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  showControls_ = show;
  if (current_) {
    current_->SetEnabled(enabled_);
    current_->SetHidden(!showControls_);
  }
  // The viewport control hears of this even when the extra controls are always on.
  if (viewportCtrl_) viewportCtrl_->SetShown(show);
  if (!extraCtrlsAlwaysOn_) ApplyFlagsToExtraCtrlsLocked(enabled_, !showControls_);
}

// While this is on, SetEnabled and SetShowControls still record their values but leave the extra
// controls' flags alone. Switching it off applies the recorded values: after SetEnabled(false) in
// the meantime, the extra controls become disabled at this point.
void GLController::SetExtraCtrlsAlwaysOn(bool alwaysOn) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  extraCtrlsAlwaysOn_ = alwaysOn;
  if (alwaysOn) {
    ApplyFlagsToExtraCtrlsLocked(true, false);
  } else {
    ApplyFlagsToExtraCtrlsLocked(enabled_, !showControls_);
  }
}

bool GLController::IsEnabled() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return enabled_;
}

bool GLController::IsShowingControls() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return showControls_;
}

bool GLController::IsExtraCtrlsAlwaysOn() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return extraCtrlsAlwaysOn_;
}

// Draws in event order, so an editing control is drawn first. Holding the lock for the whole pass
// keeps another thread from switching device or current control halfway.
void GLController::Draw(ValueKey value) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (GLCtrlBase* ctrl : GetCandidateCtrlsLocked()) ctrl->Draw(value);
}

bool GLController::StartCreate(std::shared_ptr<GLCreateInfo> info) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (GLCtrlBase* ctrl : GetCandidateCtrlsLocked()) {
    if (ctrl->StartCreate(info)) return true;
  }
  return false;
}

// Which control accepted StartCreate is not recorded, so the end goes to each candidate.
void GLController::EndCreate() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (GLCtrlBase* ctrl : GetCandidateCtrlsLocked()) ctrl->EndCreate();
}

void GLController::SetRedrawCallback(RedrawCallback redraw) { redraw_ = std::move(redraw); }

// Neither the callback setters nor the wrappers that call the callbacks take the mutex, so set
// them before events arrive on another thread. A call replaces the whole group; an empty argument
// switches that callback off.
void GLController::SetTimeCallbacks(TimeCallback time1, TimeCallback time2, ConvertTimeCallback convertTime,
                                    ShowingBlocksCallback showingBlocks, BlockAttributeCallback blockAttribute,
                                    CanvasListCallback canvasList) {
  time1_ = std::move(time1);
  time2_ = std::move(time2);
  convertTime_ = std::move(convertTime);
  showingBlocks_ = std::move(showingBlocks);
  blockAttribute_ = std::move(blockAttribute);
  canvasList_ = std::move(canvasList);
}

void GLController::SetEditCallbacks(NotifyCallback renderRequest, NotifyCallback editEnded,
                                    BlockCallback blockSelected, PopupCallback popup, CommandCallback command,
                                    PlayerTimeCallback playerTime, ItemCallback item, NotifyCallback selectionRefused,
                                    RefLineChangeCallback refLineChange, CommandMenuCallback commandMenu) {
  renderRequest_ = std::move(renderRequest);
  editEnded_ = std::move(editEnded);
  blockSelected_ = std::move(blockSelected);
  popup_ = std::move(popup);
  command_ = std::move(command);
  playerTime_ = std::move(playerTime);
  item_ = std::move(item);
  selectionRefused_ = std::move(selectionRefused);
  // This callback is stored in the reference line control instead of a member here, and is dropped
  // when there is no such control.
  if (refLineCtrl_) refLineCtrl_->SetChangedCallback(std::move(refLineChange));
  commandMenu_ = std::move(commandMenu);
}

void GLController::SetViewCallbacks(ValueCallback viewScale, PairCallback canvasSize, PairCallback scaleFactor,
                                    ValueCallback zoom, PointCallback unmapPoint, PointCallback mapPoint,
                                    PanCallback pan, ZoomToCallback zoomTo, PanCallback resetView) {
  viewScale_ = std::move(viewScale);
  canvasSize_ = std::move(canvasSize);
  scaleFactor_ = std::move(scaleFactor);
  zoom_ = std::move(zoom);
  unmapPoint_ = std::move(unmapPoint);
  mapPoint_ = std::move(mapPoint);
  pan_ = std::move(pan);
  zoomTo_ = std::move(zoomTo);
  resetView_ = std::move(resetView);
  // The constructor installed no mappers, so they are set here. They go through UnmapPoint and
  // MapPoint and thus use the callbacks set last.
  if (device_) {
    device_->SetPointMappers([this](const PairF& p) { return UnmapPoint(p); },
                             [this](const PairF& p) { return MapPoint(p); });
  }
}

void GLController::Redraw() {
  if (redraw_) redraw_();
}
void GLController::RequestRender() {
  if (renderRequest_) renderRequest_();
}
void GLController::EndFocus() {
  if (editEnded_) editEnded_();
}
void GLController::NotifyBlockSelectRefused() {
  if (selectionRefused_) selectionRefused_();
}
void GLController::NotifyBlockSelected(std::shared_ptr<Block> block) {
  if (blockSelected_) blockSelected_(std::move(block));
}
void GLController::PushCommand(std::shared_ptr<AttributeCommand> command) {
  if (command_) command_(std::move(command));
}
void GLController::SetPlayerTime(ValueKey time) {
  if (playerTime_) playerTime_(time);
}
void GLController::ShowPopupMenu(std::vector<GLPlayerAvailableSControl>& entries) {
  if (commandMenu_) commandMenu_(entries);
}
void GLController::SendItem(std::shared_ptr<void> object, Item item) {
  if (item_) item_(std::move(object), std::move(item));
}
std::vector<int> GLController::ExecPopup(const PopupContent& content) {
  return popup_ ? popup_(content) : std::vector<int>();
}
// Without a host callback these wrappers answer neutral values: scale and zoom 1, a 1920 x 1080
// canvas, points unchanged and times 0.
ValueKey GLController::GetViewScale() { return viewScale_ ? viewScale_() : ValueKey(1.0); }
PairF GLController::GetCanvasSize() { return canvasSize_ ? canvasSize_() : PairF(1920, 1080); }
PairF GLController::GetScaleFactor() { return scaleFactor_ ? scaleFactor_() : PairF(1, 1); }
ValueKey GLController::GetZoom() { return zoom_ ? zoom_() : ValueKey(1.0); }
PairF GLController::UnmapPoint(PairF point) { return unmapPoint_ ? unmapPoint_(point) : point; }
PairF GLController::MapPoint(PairF point) { return mapPoint_ ? mapPoint_(point) : point; }
ValueKey GLController::GetCurrentTime(std::shared_ptr<Block> block, int timeReference) {
  return time1_ ? time1_(std::move(block), timeReference) : ValueKey(0.0);
}
ValueKey GLController::GetCurrentTime2(std::shared_ptr<Block> block, int timeReference) {
  return time2_ ? time2_(std::move(block), timeReference) : ValueKey(0.0);
}
ValueKey GLController::ConvertTime(std::shared_ptr<Block> block, ValueKey time) {
  return convertTime_ ? convertTime_(std::move(block), time) : ValueKey(0.0);
}
std::vector<ShowingBlock> GLController::GetShowingBlocks() {
  return showingBlocks_ ? showingBlocks_() : std::vector<ShowingBlock>();
}
std::shared_ptr<IBlockAttribute> GLController::GetBlockAttribute(std::shared_ptr<Block> block) {
  return blockAttribute_ ? blockAttribute_(std::move(block)) : nullptr;
}
std::vector<std::shared_ptr<Block>> GLController::GetCanvasList(std::shared_ptr<Block> block) {
  return canvasList_ ? canvasList_(std::move(block)) : std::vector<std::shared_ptr<Block>>();
}
// The end of focus is reported only when a callback could move the view; the same goes for
// ZoomView and ResetView.
void GLController::PanView(PairF offset) {
  if (!pan_) return;
  pan_(offset);
  EndFocus();
}
void GLController::ZoomView(ValueKey zoom, PairF anchor) {
  if (!zoomTo_) return;
  zoomTo_(zoom, anchor);
  EndFocus();
}
void GLController::ResetView(PairF point) {
  if (!resetView_) return;
  resetView_(point);
  EndFocus();
}

// Keeps a popup until mouseRelease can show it outside the lock. The first one recorded wins;
// later ones are ignored until that release has taken it.
void GLController::RecordPopup(GLCtrlBase* ctrl, const PopupContent& content) {
  if (recordedPopup_ || !ctrl) return;
  recordedPopup_ = std::make_shared<RecordedPopupContent>(RecordedPopupContent{ctrl, content});
}

// Finds the block under a point, going from the last showing block to the first and leaving out
// the current control's own block. With A, B, C showing, C current and both A and B hit, B is
// returned. The host callbacks run outside the locks taken here, so the block is fetched first and
// the lock taken again for each control lookup. effect is written only on a hit.
std::shared_ptr<Block> GLController::GetBlockAt(PairF point, std::shared_ptr<Effect>& effect) {
  std::shared_ptr<Block> own;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (current_) own = current_->GetBlock();
  }
  std::vector<ShowingBlock> showing = GetShowingBlocks();
  for (auto it = showing.rbegin(); it != showing.rend(); ++it) {
    const std::shared_ptr<Block>& block = it->block;
    std::shared_ptr<IBlockAttribute> attribute = GetBlockAttribute(block);
    if (!attribute || block == own) continue;
    std::shared_ptr<MediaAttribute> media = attribute->GetAttribute("VideoAttribute");
    if (!media) media = attribute->GetAttribute("TextAttribute");
    if (!media) continue;
    for (const std::shared_ptr<Effect>& candidate : media->GetAllEffects()) {
      auto video = std::dynamic_pointer_cast<VideoEffect>(candidate);
      if (!video) continue;
      GLCtrlBase* ctrl = nullptr;
      {
        // Draw walks the map on the screen thread; registering here must not race it.
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        ctrl = CtrlForEffectLocked(video.get());
      }
      // A control that is no CanChooseBlock, or a null one, makes its effect impossible to pick.
      // Block and effect are passed along because the shared control may be attached to others.
      auto* chooser = dynamic_cast<CanChooseBlock*>(ctrl);
      if (chooser && chooser->IsBlockHit(block, video, point)) {
        effect = candidate;
        return block;
      }
    }
  }
  return nullptr;
}

// Picks the block at the point and tells the host when the selection changes. With B current, a
// click on empty space keeps B and notifies nobody unless allowNoBlock is set; then null is
// selected and reported. Under a selection lock the change is answered with the refusal callback
// instead. EndFocus follows in each case, even when nothing changed.
std::shared_ptr<Block> GLController::SelectBlockAt(PairF point, std::shared_ptr<Block> current, bool allowNoBlock) {
  std::shared_ptr<Effect> found;
  std::shared_ptr<Block> result = GetBlockAt(point, found);
  if (!result && !allowNoBlock) result = current;
  if (result != current) {
    if (blockSelectionLocked_) {
      result = current;
      NotifyBlockSelectRefused();
    } else {
      NotifyBlockSelected(result);
    }
  }
  SetCurrentEffect(std::dynamic_pointer_cast<VideoEffect>(found), result);
  EndFocus();
  return result;
}

void GLController::SetCanvasSizeRef(PairF size, const ReferenceLineSet& userLines) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Stored before the reattach, so that a control working out its geometry anew reads the new
  // size.
  canvasSizeRef_ = size;
  if (refLineCtrl_) refLineCtrl_->ReplaceLines(userLines);
  if (current_) current_->ReattachEffect();
}

PairF GLController::GetCanvasSizeRef() { return canvasSizeRef_; }

// A size of 1920 x 1080 gives about 1.78. One zero side is enough to switch to the host's canvas
// size, and canvasSizeRef_ itself stays as it was.
ValueKey GLController::GetCanvasAspect() {
  PairF size = canvasSizeRef_;
  // Before the host hands a size, 0 / 0 would poison every geometry that divides by it.
  if (size.x == 0.0 || size.y == 0.0) size = GetCanvasSize();
  return size.x / size.y;
}

// A null pointer removes the override. GetBlockRectOverride hands out the same object, not a copy.
void GLController::SetBlockRectOverride(std::shared_ptr<Rect2DInfo> rect) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  blockRectOverride_ = std::move(rect);
}

std::shared_ptr<Rect2DInfo> GLController::GetBlockRectOverride() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return blockRectOverride_;
}

void GLController::SetParams(const GLCtrlParamMap& params) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  params_ = params;
}

std::shared_ptr<GLCtrlParam> GLController::GetParams(std::string name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return params_.Get(std::move(name));
}

// Without a reference line control the output vectors here and in GetRefLinesByAxis are left
// untouched.
void GLController::GetRefLines(std::vector<RefLine>& out) {
  if (refLineCtrl_) refLineCtrl_->GetRefLines(out);
}

void GLController::GetRefLinesByAxis(std::vector<RefLine>& first, std::vector<RefLine>& second) {
  if (refLineCtrl_) refLineCtrl_->GetRefLinesByAxis(first, second);
}

// GetDevice gives the lock back before the hook is called, so the hook does not run under a lock
// taken here.
void GLController::PokeDevice() {
  if (GLDevice* device = GetDevice()) device->PlatformHookC();
}

void GLController::SetCursor(MouseShape shape) {
  // The views of this platform set their cursor from the handlers' results; the device has no
  // cursor entry of its own, as on the desktop devices where it is empty.
  shape.value = GetViewScale();
}

// (-1, -1) is the answer when no device is bound.
PairF GLController::GetCursorPos() {
  GLDevice* device = GetDevice();
  return device ? device->CursorCanvasPos() : PairF(-1, -1);
}

// The lock covers just the reading of the pointer. BindDevice may switch devices right afterwards,
// so do not keep the result.
GLDevice* GLController::GetDevice() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return device_;
}

GLPainter* GLController::GetPainter() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return painter_;
}
