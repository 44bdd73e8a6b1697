/*
 * Gives on-screen controls their shared behaviour: events that do nothing by default, locked
 * state, and access to the controller with a fallback when there is none. Nothing found on the
 * block is cached: the effect, transformer and stream are looked up again on each call, starting
 * from the stored block and effect name. SettingTime turns a setting into a time, and the
 * rectangle and matrix methods read the transformer at that time. mutex_ has to be recursive
 * because locked methods call one another. Edits close through CommitEditing, with AfterEditing
 * following only when EndEditing is the way out.
 */
#include "OpenGL/GLController/GLCtrlBase.h"

#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

#include "Attribute/BlockAttribute/IBlockAttribute.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/VideoEffect.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLController/GLController.h"
#include "OpenGL/GLController/GLCtrlPainter.h"
#include "OpenGL/GLController/GLMatrix.h"
#include "OpenGL/GLController/PopupContent.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "VideoBlockBaseEffect/effects/Transformer/Transformer.h"
#include "include/plugin_base/EffectSettingBase.h"
#include "include/plugin_base/Rect2DInfo.h"

using Lock = std::lock_guard<std::recursive_mutex>;

GLCtrlBase::GLCtrlBase() = default;

// The painter holds a raw pointer back to this control, so it is destroyed here while the other
// members still exist.
GLCtrlBase::~GLCtrlBase() { painter_.reset(); }

bool GLCtrlBase::IsUsable(const PairF&) const { return true; }

void GLCtrlBase::GetRefLines(std::vector<RefLine>& out) {
  if (controller_) controller_->GetRefLines(out);
}

void GLCtrlBase::GetRefLinesByAxis(std::vector<RefLine>& first, std::vector<RefLine>& second) {
  if (controller_) controller_->GetRefLinesByAxis(first, second);
}

bool GLCtrlBase::mousePress(const PairF&, MouseButton, int, MouseShape&) { return false; }
bool GLCtrlBase::mouseMove(const PairF&, MouseButton, int, MouseShape&) { return false; }
// Only the commit step runs on release. Work a subclass puts in AfterEditing waits for EndEditing,
// which comes from focusOut or from the control turning unusable.
bool GLCtrlBase::mouseRelease(const PairF&, MouseButton, int, MouseShape&) {
  CommitEditing(false);
  return false;
}
bool GLCtrlBase::mouseDoubleClick(const PairF&, MouseButton, int, MouseShape&) { return false; }
bool GLCtrlBase::dragEnter(MouseShape&) { return false; }
bool GLCtrlBase::dragMove(const PairF&, MouseShape&) { return false; }
bool GLCtrlBase::dragLeave(MouseShape&) { return false; }
bool GLCtrlBase::drop(MouseShape&) { return false; }
bool GLCtrlBase::wheel(const PairF&, int, int) { return false; }
bool GLCtrlBase::keyPress(const PairF&, KeyValue, int, MouseShape&) { return false; }
bool GLCtrlBase::keyRelease(const PairF&, KeyValue, int, MouseShape&) { return false; }
bool GLCtrlBase::stringInsert(const std::u16string&) { return false; }
// Reports true even when no edit was in progress, since nothing here asks IsEditing.
bool GLCtrlBase::focusOut() {
  EndEditing(false);
  return true;
}
bool GLCtrlBase::StartCreate(std::shared_ptr<GLCreateInfo>) { return false; }
void GLCtrlBase::EndCreate() {}
bool GLCtrlBase::IsEditing() const { return false; }
// Both steps are virtual and get the same flag, so a subclass can override either one and keep the
// order. AfterEditing may rely on the commit being done.
void GLCtrlBase::EndEditing(bool flag) {
  CommitEditing(flag);
  AfterEditing(flag);
}
void GLCtrlBase::CommitEditing(bool) {}
void GLCtrlBase::AfterEditing(bool) {}
void GLCtrlBase::ShowPopup(PopupContent&) {}
void GLCtrlBase::Draw(ValueKey) {}

// Members are initialised in declaration order, so the controller's mutex is taken before the
// control's own and released after it. Swapping the two declarations in the class would reverse
// the lock order. Without a controller the first member is an empty unique_lock that holds
// nothing.
GLCtrlBase::OrderedLock::OrderedLock(GLCtrlBase& ctrl)
    : controller_(ctrl.controller_ ? std::unique_lock<std::recursive_mutex>(ctrl.controller_->DispatchMutex())
                                   : std::unique_lock<std::recursive_mutex>()),
      own_(ctrl.mutex_) {}

void GLCtrlBase::SetEnabled(bool enabled) {
  Lock lock(mutex_);
  enabled_ = enabled;
}

// The flag is stored before the commit, so a CommitEditing override that asks IsHidden already
// sees true; the recursive mutex lets it ask. AfterEditing is not called on this path.
void GLCtrlBase::SetHidden(bool hidden) {
  Lock lock(mutex_);
  hidden_ = hidden;
  if (hidden) CommitEditing(false);
}

// Swaps the pointer only. The effect name and the snapshot still describe the earlier binding
// until AttachEffect runs, which is why ChangeBlock does both.
void GLCtrlBase::SetBlock(std::shared_ptr<Block> block) {
  Lock lock(mutex_);
  block_ = std::move(block);
}

void GLCtrlBase::ChangeBlock(std::shared_ptr<Block> block) {
  // The control attached again reads the block's rectangle from the controller.
  OrderedLock lock(*this);
  // The block must be stored first, because ReattachEffect searches the stored block for the
  // effect name. If the new block has an effect of that name, the control binds to it; otherwise
  // AttachEffect receives an empty pointer. Holding the lock across both steps keeps other threads
  // from reading the new block with the old binding.
  SetBlock(std::move(block));
  ReattachEffect();
}

void GLCtrlBase::ReattachEffect() { AttachEffect(GetEffect()); }

// GetEffect has released its lock by the time NotifyChanged runs, so the effect's listeners are
// not called under a lock taken here. Nothing happens when the effect is no longer on the block.
void GLCtrlBase::NotifyEffectChanged() {
  if (std::shared_ptr<VideoEffect> effect = GetEffect()) effect->NotifyChanged();
}

bool GLCtrlBase::IsEnabled() {
  Lock lock(mutex_);
  return enabled_;
}

bool GLCtrlBase::IsHidden() {
  Lock lock(mutex_);
  return hidden_;
}

// Reads both flags under one lock. Calling IsEnabled and IsHidden separately could combine values
// from two different moments.
bool GLCtrlBase::IsActive() {
  Lock lock(mutex_);
  return enabled_ && !hidden_;
}

// The override replaces both flags: with true, a hidden or disabled control still counts as
// usable. The stored flags do not change. EndEditing runs on every call that gives false, whether
// or not an edit is open, so overrides of the two editing steps must cope with repeated calls,
// made while mutex_ is held.
bool GLCtrlBase::UpdateUsable(const bool* override) {
  Lock lock(mutex_);
  const bool usable = override ? *override : (enabled_ && !hidden_);
  if (!usable) EndEditing(false);
  return usable;
}

// Visibility does not count here: a control that is enabled but hidden keeps its edit and gets
// true, where UpdateUsable would end the edit and give false.
bool GLCtrlBase::UpdateEnabled(const bool* override) {
  Lock lock(mutex_);
  const bool usable = override ? *override : enabled_;
  if (!usable) EndEditing(false);
  return usable;
}

// The copy is made under the lock, so the caller's pointer keeps the block alive even if SetBlock
// replaces it right afterwards.
std::shared_ptr<Block> GLCtrlBase::GetBlock() {
  Lock lock(mutex_);
  return block_;
}

std::string GLCtrlBase::GetEffectName() {
  Lock lock(mutex_);
  return effectName_;
}

std::shared_ptr<VideoEffect> GLCtrlBase::GetEffect() {
  Lock lock(mutex_);
  std::shared_ptr<IBlockAttribute> attribute = GetBlockAttribute(GetBlock());
  if (!attribute) return nullptr;
  // The order decides between duplicates: when both attributes hold an effect of the stored name,
  // the one in the video attribute wins.
  for (const char* name : {"VideoAttribute", "TextAttribute"}) {
    std::shared_ptr<MediaAttribute> media = attribute->GetAttribute(name);
    if (!media) continue;
    // An effect that has the name but is not a VideoEffect does not end the search; the next
    // attribute is still tried.
    if (auto effect = std::dynamic_pointer_cast<VideoEffect>(media->FindEffectByName(effectName_))) return effect;
  }
  return nullptr;
}

// Name and snapshot are cleared first, so an empty effect leaves the control unbound with nothing
// to revert to. An effect that is not a VideoEffect keeps its name but gets no snapshot, and
// RevertEffect then does nothing. The block is not touched.
void GLCtrlBase::BindEffect(std::shared_ptr<Effect> effect) {
  Lock lock(mutex_);
  effectName_.clear();
  if (effect) effectName_ = effect->GetName();
  snapshot_.reset();
  if (auto video = std::dynamic_pointer_cast<VideoEffect>(effect)) {
    // A clone rather than a second pointer, because edits to the live effect would otherwise
    // change the snapshot too.
    snapshot_ = std::dynamic_pointer_cast<VideoEffect>(video->Clone(nullptr));
  }
}

void GLCtrlBase::RevertEffect() {
  std::shared_ptr<VideoEffect> effect = GetEffect();
  Lock lock(mutex_);
  // The effect was looked up before this lock was taken, so another binding may have replaced the
  // snapshot in between. Comparing names keeps the values of one effect from being copied into
  // another. The snapshot stays in place, so a later revert can use it again.
  if (effect && snapshot_ && effect->GetName() == snapshot_->GetName()) effect->Copy(snapshot_);
}

GLCtrlPainter* GLCtrlBase::GetPainter() {
  if (!painter_) painter_ = std::make_unique<GLCtrlPainter>(this);
  return painter_.get();
}

GLPainter* GLCtrlBase::GetGLPainter() const { return controller_ ? controller_->GetPainter() : nullptr; }

bool GLCtrlBase::SelectBlockAt(const PairF& point) {
  // Tells the controller whether this control implements the CanChooseBlock mix-in, without adding
  // a flag to the base class.
  const bool chooser = dynamic_cast<CanChooseBlock*>(this) != nullptr;
  std::shared_ptr<Block> current = GetBlock();
  if (!controller_) return false;
  std::shared_ptr<Block> answer = controller_->SelectBlockAt(point, current, chooser);
  // Compares pointers, so only a different block object counts as a change. An empty answer also
  // differs from a non-empty current block: the control would be left without a block and true
  // returned.
  if (answer == current) return false;
  ChangeBlock(answer);
  return true;
}

ValueKey GLCtrlBase::SettingTime(std::shared_ptr<Block> block, std::shared_ptr<VideoEffect> effect,
                                 std::shared_ptr<EffectSettingBase> setting, bool second) {
  // Missing arguments are filled in step by step: the block from the control, the effect from the
  // bound name, the setting from the effect. A caller that passes a setting skips the effect
  // lookup entirely. The result is -1 when a step finds nothing, and callers test for a value
  // below zero.
  if (!block) block = GetBlock();
  if (!block) return -1;
  if (!setting) {
    if (!effect) effect = GetEffect();
    if (!effect) return -1;
    std::vector<std::shared_ptr<EffectSettingBase>> settings = effect->GetSettings();
    // Only the first setting is considered. If that entry is empty the result is -1, even when
    // later entries are filled.
    if (settings.empty() || !settings.front()) return -1;
    setting = settings.front();
  }
  const int reference = setting->GetTimeReference();
  // Reached without a controller only if the caller supplied an effect or a setting, since
  // GetEffect finds nothing without one. The 0 therefore passes the callers' test for a negative
  // time.
  if (!controller_) return 0;
  return second ? controller_->GetCurrentTime2(block, reference) : controller_->GetCurrentTime(block, reference);
}

ValueKey GLCtrlBase::GetSettingTime(std::shared_ptr<Block> block, std::shared_ptr<VideoEffect> effect,
                                    std::shared_ptr<EffectSettingBase> setting) {
  return SettingTime(std::move(block), std::move(effect), std::move(setting), false);
}

ValueKey GLCtrlBase::GetSettingTime2(std::shared_ptr<Block> block, std::shared_ptr<VideoEffect> effect,
                                     std::shared_ptr<EffectSettingBase> setting) {
  return SettingTime(std::move(block), std::move(effect), std::move(setting), true);
}

// Takes the first Transformer in the video attribute's effect list. The text attribute is not
// searched, unlike in GetEffect, so a block with only a text attribute gives an empty result.
std::shared_ptr<Transformer> GLCtrlBase::GetTransformer(std::shared_ptr<Block> block) {
  if (!block) block = GetBlock();
  std::shared_ptr<IBlockAttribute> attribute = GetBlockAttribute(block);
  if (!attribute) return nullptr;
  std::shared_ptr<MediaAttribute> media = attribute->GetAttribute("VideoAttribute");
  if (!media) return nullptr;
  for (const std::shared_ptr<Effect>& effect : media->GetAllEffects()) {
    if (auto transformer = std::dynamic_pointer_cast<Transformer>(effect)) return transformer;
  }
  return nullptr;
}

std::shared_ptr<VideoStream> GLCtrlBase::GetVideoStream(std::shared_ptr<Block> block) {
  if (!block) block = GetBlock();
  std::shared_ptr<IBlockAttribute> attribute = GetBlockAttribute(block);
  std::shared_ptr<MediaAttribute> media = attribute ? attribute->GetAttribute("VideoAttribute") : nullptr;
  // The stream the block plays; the attribute's resource is the file, not a stream.
  return media ? std::dynamic_pointer_cast<VideoStream>(media->GetStream()) : nullptr;
}

PairF GLCtrlBase::GetVideoDisplaySize(std::shared_ptr<Block> block) {
  std::shared_ptr<VideoStream> stream = GetVideoStream(std::move(block));
  return stream ? stream->DisplaySize() : PairF(1920, 1080);
}

ValueKey GLCtrlBase::GetTransformTime(std::shared_ptr<Block> block, std::shared_ptr<Transformer> transformer) {
  if (!transformer) transformer = GetTransformer(block);
  // Uses the same -1 as SettingTime, so one comparison with zero covers a missing block,
  // attribute, transformer or setting.
  if (!transformer) return -1;
  return GetSettingTime(block, transformer, transformer->GetPrimarySetting());
}

void GLCtrlBase::GetBlockRect(PairF& centre, PairF& size, ValueKey& rotation) {
  // The controller's override wins outright; the transformer is not consulted while one is set.
  // GetBlockMatrix makes the same choice in the same order, so the two must change together or a
  // drawn frame and its hit testing would disagree.
  if (std::shared_ptr<Rect2DInfo> rect = controller_ ? controller_->GetBlockRectOverride() : nullptr) {
    centre = rect->Center();
    size = rect->Size();
    rotation = rect->Rotation();
    return;
  }
  const ValueKey t = GetTransformTime(nullptr, nullptr);
  // With no transform time the rectangle is the whole picture: centre 0.5, 0.5 and size 1, 1 span
  // 0 to 1 on both axes. This test must stay ahead of the code below, which uses the transformer
  // without checking it.
  if (t < 0.0) {
    centre = PairF(0.5, 0.5);
    size = PairF(1, 1);
    rotation = 0;
    return;
  }
  std::shared_ptr<Transformer> transformer = GetTransformer(nullptr);
  const ValueKey ratio = GetCanvasAspect();
  centre = transformer->GetPositionAt(t, ratio);
  size = transformer->GetSizeAt(t, ratio, 1);
  rotation = transformer->GetSettingValueAt(t);
}

// Reads the one block in the controller's canvas list instead of this control's own block, and
// does not look at the override. An empty list or several blocks give false. On false the three
// outputs are left as the caller set them, where GetBlockRect would fill in defaults.
bool GLCtrlBase::GetTransformerRect(PairF& centre, PairF& size, ValueKey& rotation) {
  if (!controller_) return false;
  std::vector<std::shared_ptr<Block>> list = controller_->GetCanvasList(GetBlock());
  if (list.size() != 1 || !list.front()) return false;
  std::shared_ptr<Block> block = list.front();
  const ValueKey t = GetTransformTime(block, nullptr);
  if (t < 0.0) return false;
  std::shared_ptr<Transformer> transformer = GetTransformer(block);
  const ValueKey ratio = GetCanvasAspect();
  centre = transformer->GetPositionAt(t, ratio);
  size = transformer->GetSizeAt(t, ratio, 1);
  rotation = transformer->GetSettingValueAt(t);
  return true;
}

glm::mat4 GLCtrlBase::GetBlockMatrix() {
  if (std::shared_ptr<Rect2DInfo> rect = controller_ ? controller_->GetBlockRectOverride() : nullptr) {
    CanvasInfo canvas(GetScaleFactor(), 1);
    // The override's rotation is converted to radians here, while GetBlockRect hands the same
    // value out unconverted.
    return CalcBlockMVP(canvas, rect->Center(), rect->Size(), ValueKeyToRadians(rect->Rotation()), false).matrix();
  }
  const ValueKey t = GetTransformTime(nullptr, nullptr);
  // Identity leaves points unchanged in MapThrough, which agrees with the full-picture rectangle
  // GetBlockRect returns in this case.
  if (t < 0.0) return glm::mat4(1.0f);
  return GetTransformer(nullptr)->GetMatrices(t, GetScaleFactor(), GetCanvasSizeRef(), false);
}

// Chooses its block as GetTransformerRect does. In every failing case it returns identity, so
// ScreenToCanvas and CanvasToScreen give the point back unchanged instead of reporting an error.
glm::mat4 GLCtrlBase::GetCanvasMatrix() {
  if (!controller_) return glm::mat4(1.0f);
  std::vector<std::shared_ptr<Block>> list = controller_->GetCanvasList(GetBlock());
  if (list.size() != 1 || !list.front()) return glm::mat4(1.0f);
  const ValueKey t = GetTransformTime(list.front(), nullptr);
  if (t < 0.0) return glm::mat4(1.0f);
  return GetTransformer(list.front())->GetMatrices(t, GetScaleFactor(), GetCanvasSizeRef(), false);
}

// Neither direction divides by w: the camera puts the picture plane on the near plane, where
// w is 1.
PairF GLCtrlBase::MapThrough(const glm::mat4& matrix, const PairF& point, bool inverse) {
  // Moves the point from the 0 to 1 picture range to OpenGL's -1 to 1 range: 0 becomes -1, 0.5
  // becomes 0 and 0.75 becomes 0.5. The return line undoes it, as (0.5 + 1) / 2 = 0.75.
  const float qx = point.x.ToFloat() * 2.0f - 1.0f;
  const float qy = point.y.ToFloat() * 2.0f - 1.0f;
  // The depth depends on the direction: a screen point starts on the near plane at z = -1, a block
  // point on the block's own plane at z = 0.
  const glm::vec4 v = inverse ? glm::inverse(matrix) * glm::vec4(qx, qy, -1.0f, 1.0f)
                              : matrix * glm::vec4(qx, qy, 0.0f, 1.0f);
  return PairF((v.x + 1.0f) / 2.0f, (v.y + 1.0f) / 2.0f);
}

// With a matrix that only halves x and y, screen 0.75 becomes 0.5, is doubled to 1 and comes back
// as 1, the block's edge. BlockToScreen takes that 1 back to 0.75.
PairF GLCtrlBase::ScreenToBlock(const PairF& point) { return MapThrough(GetBlockMatrix(), point, true); }
PairF GLCtrlBase::BlockToScreen(const PairF& point) { return MapThrough(GetBlockMatrix(), point, false); }
PairF GLCtrlBase::ScreenToCanvas(const PairF& point) { return MapThrough(GetCanvasMatrix(), point, true); }
PairF GLCtrlBase::CanvasToScreen(const PairF& point) { return MapThrough(GetCanvasMatrix(), point, false); }

ValueKey GLCtrlBase::GetViewScale() { return controller_ ? controller_->GetViewScale() : ValueKey(1.0); }
PairF GLCtrlBase::GetCanvasSize() { return controller_ ? controller_->GetCanvasSize() : PairF(1920, 1080); }
PairF GLCtrlBase::GetScaleFactor() { return controller_ ? controller_->GetScaleFactor() : PairF(1, 1); }
ValueKey GLCtrlBase::GetZoom() { return controller_ ? controller_->GetZoom() : ValueKey(1.0); }
// The fallback is a default PairF, not the 1920 x 1080 that GetCanvasSize gives.
PairF GLCtrlBase::GetCanvasSizeRef() { return controller_ ? controller_->GetCanvasSizeRef() : PairF(); }
ValueKey GLCtrlBase::GetCanvasAspect() {
  // Matches the 1920 x 1080 fallback of GetCanvasSize; change the two together.
  return controller_ ? controller_->GetCanvasAspect() : ValueKey(1920.0 / 1080.0);
}
PairF GLCtrlBase::MapPoint(const PairF& point) { return controller_ ? controller_->MapPoint(point) : point; }
PairF GLCtrlBase::UnmapPoint(const PairF& point) { return controller_ ? controller_->UnmapPoint(point) : point; }
ValueKey GLCtrlBase::GetCurrentTime(std::shared_ptr<Block> block, int timeReference) {
  // The fallback is 0, not -1, so a caller cannot detect a missing controller by testing for a
  // negative time.
  return controller_ ? controller_->GetCurrentTime(std::move(block), timeReference) : ValueKey(0.0);
}
ValueKey GLCtrlBase::ConvertTime(std::shared_ptr<Block> block, ValueKey time) {
  return controller_ ? controller_->ConvertTime(std::move(block), time) : ValueKey(0.0);
}
void GLCtrlBase::SetPlayerTime(ValueKey time) {
  if (controller_) controller_->SetPlayerTime(time);
}
// GetEffect, GetTransformer and GetVideoStream all pass through here, so without a controller all
// three come back empty even when a block is set.
std::shared_ptr<IBlockAttribute> GLCtrlBase::GetBlockAttribute(std::shared_ptr<Block> block) {
  return controller_ ? controller_->GetBlockAttribute(std::move(block)) : nullptr;
}
std::vector<ShowingBlock> GLCtrlBase::GetShowingBlocks() {
  return controller_ ? controller_->GetShowingBlocks() : std::vector<ShowingBlock>();
}

// The host's answers are asked for without this control's lock: the controller's lock comes
// first, and a host callback may take it.
bool GLCtrlBase::FindShowingBlock(ShowingBlock& out) {
  std::shared_ptr<Block> block = GetBlock();
  if (!block) return false;
  for (const ShowingBlock& shown : GetShowingBlocks()) {
    // Blocks are matched by identity. The first match is copied, and out stays untouched when
    // there is none.
    if (shown.block == block) {
      out = shown;
      return true;
    }
  }
  return false;
}

std::shared_ptr<Block> GLCtrlBase::GetBlockAt(const PairF& point, std::shared_ptr<Effect>& effect) {
  return controller_ ? controller_->GetBlockAt(point, effect) : nullptr;
}
bool GLCtrlBase::IsBlockSelectionLocked() { return controller_ && controller_->IsBlockSelectionLocked(); }
void GLCtrlBase::NotifyBlockSelected(std::shared_ptr<Block> block) {
  if (controller_) controller_->NotifyBlockSelected(std::move(block));
}
void GLCtrlBase::SendItem(std::shared_ptr<void> object, const GLCtrlItem& item) {
  if (controller_) controller_->SendItem(std::move(object), item);
}
void GLCtrlBase::RequestRender() {
  if (controller_) controller_->RequestRender();
}
void GLCtrlBase::Redraw() {
  if (controller_) controller_->Redraw();
}
void GLCtrlBase::NotifyEditEnded() {
  if (controller_) controller_->EndFocus();
}
// Without a controller the command is dropped, and nothing tells the caller.
void GLCtrlBase::PushCommand(std::shared_ptr<AttributeCommand> command) {
  if (controller_) controller_->PushCommand(std::move(command));
}
void GLCtrlBase::ShowPopupMenu(std::vector<GLPlayerAvailableSControl>& entries) {
  if (controller_) controller_->ShowPopupMenu(entries);
}
void GLCtrlBase::RecordPopup(const PopupContent& content) {
  // Passes this control along so that the content can come back to its own ShowPopup. ExecPopup
  // instead returns its answer directly.
  if (controller_) controller_->RecordPopup(this, content);
}
std::vector<int> GLCtrlBase::ExecPopup(const PopupContent& content) {
  return controller_ ? controller_->ExecPopup(content) : std::vector<int>();
}
void GLCtrlBase::PanView(const PairF& offset) {
  if (controller_) controller_->PanView(offset);
}
void GLCtrlBase::ZoomView(const ValueKey& zoom, const PairF& anchor) {
  if (controller_) controller_->ZoomView(zoom, anchor);
}
void GLCtrlBase::ResetView(const PairF& point) {
  if (controller_) controller_->ResetView(point);
}
std::shared_ptr<GLCtrlParam> GLCtrlBase::GetParams() {
  // The key is the virtual GetName, so changing a control's name also changes which parameters it
  // asks for.
  return controller_ ? controller_->GetParams(GetName()) : nullptr;
}
void GLCtrlBase::PokeDevice() {
  if (controller_) controller_->PokeDevice();
}
void GLCtrlBase::SetCursor(MouseShape shape) {
  if (controller_) controller_->SetCursor(shape);
}
// The fallback lies outside the 0 to 1 picture range, so it cannot be mistaken for a position
// inside the picture.
PairF GLCtrlBase::GetCursorPos() { return controller_ ? controller_->GetCursorPos() : PairF(-1, -1); }
