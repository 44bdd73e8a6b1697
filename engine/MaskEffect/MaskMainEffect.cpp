/*
 * Draws the masks of one effect in a chain and keeps their list, the current index and the
 * numbering in step while masks are added, replaced, copied and removed. In a render, a mask draws
 * into the output frame, which is then copied to a scratch texture for the next mask to read.
 * Edits build the new mask first, with its visible range, and only then insert it. Names and
 * colours come from one packed counter, which has to stay the first setting because it is looked
 * up by position. The current mask is remembered as a position, so insertions and removals can
 * shift it.
 */
#include "MaskEffect/MaskMainEffect.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>

#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Attribute/EffectEnableRangeSetting.h"
#include "Attribute/EffectSettingHelper.h"
#include "Attribute/UniversalInfo.h"
#include "Decoder/VideoFrame.h"
#include "MaskEffect/GLMaskCtrl.h"
#include "MaskEffect/MaskChildEffect.h"
#include "MaskEffect/MaskResource.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"
#include "plugin_base/EffectSetting.h"

namespace {

constexpr const char* kCounterId = "secret-UUID-50F554D9-9F4E-41BD-B494-F9BCF30B9778";

// Restores GL_BLEND to what it was: the render switches blending off for its passes, and the
// drawing after it (the holding effect, the controls) expects the state it set.
class BlendOff {
 public:
  // The initialiser reads the state before the body switches blending off; the other order would
  // always record false. Both calls need the device's context current.
  BlendOff() : was_(glIsEnabled(GL_BLEND) == GL_TRUE) { glDisable(GL_BLEND); }
  // Running in the destructor, the restore also covers the early returns in Render. When blending
  // was already off nothing is called.
  ~BlendOff() {
    if (was_) glEnable(GL_BLEND);
  }
  // A copy would restore the state a second time, at a moment of its own.
  BlendOff(const BlendOff&) = delete;
  BlendOff& operator=(const BlendOff&) = delete;

 private:
  bool was_;
};

// The effect model detaches a child whose visible range has no keys whenever its range is copied
// (undo of an edit, clones, reading JSON), so a new mask starts visible over the whole block.
void GiveWholeBlockRange(const std::shared_ptr<MaskChildEffect>& child, const std::shared_ptr<IBlockDuration>& block) {
  // The range is recognised as the last setting, so a setting appended behind it would hide it
  // here and the mask would get no range. A range that already has keys is left as it is.
  auto list = child->GetSettings();
  auto range = list.empty() ? nullptr : std::dynamic_pointer_cast<EffectEnableRangeSetting>(list.back());
  if (!range || !block || range->HasKeyTime()) return;
  ValueKey shortest(0.0);
  ValueKey longest(0.0);
  // AppendLimit fills in the two bounds for a range starting at 0, and the upper one is then used
  // as the length. When it refuses, the mask keeps its empty range.
  if (!range->AppendLimit(block, TimeKey(0.0), shortest, longest)) return;
  range->Append(block, TimeKey(0.0), longest);
}

}  // namespace

MaskMainEffect::MaskMainEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute,
                               const TimeKey& duration, bool useFileTime)
    : MaskBlockEffect(std::move(resource), parentAttribute, true), useFileTime_(useFileTime) {
  // Starts at 1, which is low half 1 and high half 0: the first name gets number 1 and the first
  // colour is asked for with 0. It must be added before any other setting, since CounterSetting
  // looks only at the front of the list.
  auto counter = std::make_shared<EffectSetting<unsigned long long>>(TimeReference(), duration, 1ULL, nullptr,
                                                                     nullptr, nullptr, this);
  counter->SetBaseInfo(kCounterId, "Mask", "");
  counter->SetUniformName("");
  counter->SetVisible(false);
  AddSetting(counter);
  for (auto& shape : GetMaskResources()) AddChildResource(shape);
}

MaskMainEffect::~MaskMainEffect() = default;

// The counter is created with this reference and Render filters its time by it, so both have to go
// through here to agree.
TIME_REFERENCE MaskMainEffect::TimeReference() const {
  return useFileTime_ ? REFERENCE_FILE_TIME : REFERENCE_SOURCE_BLOCK_TIME;
}

// The index can only be set after the base read, which brings in the children. With none read it
// keeps its previous value, and GetCurrentChild then checks it against the list.
void MaskMainEffect::Unserialize(const rapidjson::Value& value) {
  Effect::Unserialize(value);
  if (!GetChildren().empty()) currentChildIndex_ = 0;
}

// The effect stores no duration itself, so it is taken back from the counter setting, or is 0
// without one. SharedFromThis needs the effect to be owned by a shared_ptr.
std::shared_ptr<Effect> MaskMainEffect::Clone(MediaAttribute* parent) {
  auto counter = CounterSetting();
  const TimeKey duration = counter ? counter->GetDuration() : TimeKey(0.0);
  auto copy = std::make_shared<MaskMainEffect>(resource, parent, duration, useFileTime_);
  copy->Copy(SharedFromThis());
  return copy;
}

// The index is taken over before the base copies, so for a moment it may not fit this list;
// GetCurrentChild answers null in that case. A source of another class leaves the index alone.
bool MaskMainEffect::Copy(std::shared_ptr<Effect> source) {
  if (auto main = std::dynamic_pointer_cast<MaskMainEffect>(source)) currentChildIndex_ = main->currentChildIndex_;
  return Effect::Copy(source);
}

bool MaskMainEffect::ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) {
  if (auto main = std::dynamic_pointer_cast<MaskMainEffect>(source)) currentChildIndex_ = main->currentChildIndex_;
  return Effect::ValueCopy(source, sourceDuration);
}

std::string MaskMainEffect::GetGLCtrlName() { return "MaskControl"; }

GLCtrlBase* MaskMainEffect::CreateGLCtrl(std::string) { return new GLMaskCtrl(); }

// ---- render ----

std::shared_ptr<VideoFrame> MaskMainEffect::Render(std::shared_ptr<UniversalInfo> info,
                                                   std::vector<std::shared_ptr<MediaFrame>> frames) {
  GLDevice* device = info ? info->device : nullptr;
  if (device == nullptr) return nullptr;
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter->FBO();
  // This is also the fallback: when the scratch texture, a program or a pass fails below, the
  // caller gets this frame and not a half-finished mask.
  auto input = PassThroughFrame(device, frames, false, nullptr);
  if (!input) return nullptr;
  auto output = device->GetTempFrame(input->Size(), 2);
  auto children = GetChildren();
  if (children.empty()) return input;
  const int width = input->Width();
  const int height = input->Height();
  const bool hdr = Texture2D::IsDefaultCanvasHDR();
  ShaderInputs inputs;
  inputs.width = static_cast<float>(width);
  inputs.height = static_cast<float>(height);
  FillShaderInputs(inputs, *info);
  // One time for the whole chain, so that the activity test and the drawing of the masks agree on
  // the moment.
  const TimeKey t = info->FilterTime(TimeReference());

  BlendOff blendOff;
  // The frame is requested with size 0 because Create gives its texture the real size and the
  // format. Half floats are chosen on an HDR canvas, so that values passed from mask to mask are
  // not cut to 8 bits.
  auto scratchFrame = device->GetTempFrame(PairF(0, 0), 2);
  Texture2D* scratch = scratchFrame ? scratchFrame->Texture() : nullptr;
  if (scratch == nullptr || !scratch->Create(width, height, hdr ? PIXEL_FORMAT_RGBA_HALF : PIXEL_FORMAT_RGBA)) {
    return input;
  }
  int drawn = 0;
  // The index is tested before it is decremented, which lets an unsigned counter run down to 0:
  // three children are visited as 2, 1, 0. The order matters, as position 0 has to draw last.
  for (size_t i = children.size(); i-- > 0;) {
    auto mask = std::dynamic_pointer_cast<MaskChildEffect>(children[i]);
    if (!mask || !mask->IsActiveAt(t)) continue;
    if (!mask->PrepareMultipleProgram(painter)) return input;
    // The output is cleared for the pass, which loses nothing: the result so far was copied to
    // scratch. Drawing straight from output to output would read the texture being written.
    fbo->AttachSharedAndClear(output, PlayerColorF(0.0f, 0.0f, 0.0f, 0.0f));
    // The first flag depends on the masks drawn, not on the position: if the rearmost mask is
    // inactive, the next active one is the first. Scratch holds no earlier result at that point,
    // and the shader is told so.
    const bool ok = mask->DrawMultiplePass(painter, t, inputs, scratch, frames, hdr, drawn == 0);
    fbo->Unbind(true);
    if (!ok) return input;
    ++drawn;
    // Position 0 has no successor, so its result needs no copy. If position 0 turns out inactive,
    // output still holds the last mask drawn.
    if (i != 0) fbo->CopyToTexture(scratch, output->Texture());
  }
  return drawn > 0 ? output : input;
}

// ---- children and counters ----

bool MaskMainEffect::Reset(std::shared_ptr<AttributeEvent> event) {
  bool removed = false;
  // The call stands left of the || so that it runs for each child; the other way round, the first
  // success would short-circuit the later removals. The base version is called, so the index and
  // counters are not adjusted here.
  for (const auto& child : GetChildren()) removed = Effect::RemoveChild(child) || removed;
  // Removed masks are a change even when every setting already held its default.
  return Effect::Reset(std::move(event)) || removed;
}

// The position is looked up before the removal, as it cannot be found afterwards. A child that is
// not in the list changes nothing and gives false.
bool MaskMainEffect::RemoveChild(std::shared_ptr<Effect> child) {
  auto children = GetChildren();
  auto found = std::find(children.begin(), children.end(), child);
  if (found == children.end()) return false;
  const int index = static_cast<int>(found - children.begin());
  if (!Effect::RemoveChild(child)) return false;
  const int count = static_cast<int>(GetChildren().size());
  // With the last mask gone, numbering starts over: the next mask is number 1 again.
  if (count == 0) {
    SetCurrentChildIndex(-1);
    ResetCounters();
    return true;
  }
  // Examples with three masks: current 2 and 0 removed gives 1, the same mask. Current 1 and 1
  // removed stays 1, now the mask that followed. Current 2 and 2 removed gives 1, the new last
  // one.
  const int current = currentChildIndex_;
  if (index < current) {
    SetCurrentChildIndex(current - 1);
  } else if (index == current && index >= count) {
    SetCurrentChildIndex(std::max(0, count - 1));
  }
  return true;
}

// Clamps to the present list, so it has to be called after an insertion or removal. With three
// masks, 7 becomes 2 and -5 becomes 0; only -1 itself, or an empty list, means no current mask.
void MaskMainEffect::SetCurrentChildIndex(int index) {
  const int count = static_cast<int>(GetChildren().size());
  if (index == -1 || count == 0) {
    currentChildIndex_ = -1;
  } else if (index < count) {
    currentChildIndex_ = std::max(0, index);
  } else {
    currentChildIndex_ = count - 1;
  }
}

// The bounds are checked on use because the index can outlast its mask, for instance after Reset.
std::shared_ptr<MaskChildEffect> MaskMainEffect::GetCurrentChild() {
  auto children = GetChildren();
  if (currentChildIndex_ < 0 || currentChildIndex_ >= static_cast<int>(children.size())) return nullptr;
  return std::dynamic_pointer_cast<MaskChildEffect>(children[currentChildIndex_]);
}

std::shared_ptr<EffectSetting<unsigned long long>> MaskMainEffect::CounterSetting() {
  return settings.empty() ? nullptr : std::dynamic_pointer_cast<EffectSetting<unsigned long long>>(settings.front());
}

// Returns the old value of the chosen half and stores it plus one. From the start value 1, a name
// request returns 1 and stores low 2; a colour request returns 0 and stores high 1. Reading and
// writing are separate calls, so AddMask wraps them in the effect's mutex.
uint64_t MaskMainEffect::AdvanceCounter(bool color) {
  auto counter = CounterSetting();
  if (!counter) return 0;
  const uint64_t v = counter->GetValue(TimeKey(0.0));
  uint64_t high = v >> 32;
  uint64_t low = v & 0xFFFFFFFFULL;
  uint64_t& half = color ? high : low;
  const uint64_t old = half;
  // The mask keeps a half within its 32 bits: 0xFFFFFFFF wraps to 0. Without it, a carry from the
  // low half would be merged into the colour half below.
  half = (old + 1) & 0xFFFFFFFFULL;
  counter->SetValue(TimeKey(0.0), (high << 32) | low);
  return old;
}

void MaskMainEffect::ResetCounters() {
  if (auto counter = CounterSetting()) counter->SetValue(TimeKey(0.0), 1ULL);
}

// The prefix is the counter's display name, so renaming that setting renames future masks. A text
// longer than 63 characters is cut by snprintf.
std::string MaskMainEffect::NextMaskName() {
  const uint64_t n = AdvanceCounter(false);
  auto counter = CounterSetting();
  const std::string base = counter ? counter->GetName() : std::string("Mask");
  char text[64];
  std::snprintf(text, sizeof(text), "%s %llu", base.c_str(), static_cast<unsigned long long>(n));
  return text;
}

ColorF MaskMainEffect::NextMaskColor() { return PaletteColor(AdvanceCounter(true)); }

// ---- list editing ----

bool MaskMainEffect::HasMasks() { return !GetChildren().empty(); }

bool MaskMainEffect::CanAddMask() { return GetChildren().size() < kMaxMasks; }

void MaskMainEffect::AddMaskOfShape(int shapeIndex, const TimeKey& time) {
  auto shapes = GetMaskResources();
  if (shapeIndex < 0 || shapeIndex >= static_cast<int>(shapes.size())) return;
  AddMask(shapes[shapeIndex], time);
}

// Gives null when there is no block to take a duration from or the resource makes another kind of
// effect; callers then leave the list untouched.
std::shared_ptr<MaskChildEffect> MaskMainEffect::NewMask(const std::shared_ptr<EffectResource>& shape) {
  // Made before the effect's mutex is taken: making it reads the block's duration through the
  // attribute, whose lock is taken before effect locks elsewhere.
  auto duration = GetBlockDuration();
  if (!shape || !duration) return nullptr;
  auto child = std::dynamic_pointer_cast<MaskChildEffect>(shape->CreateEffect(duration));
  if (child) GiveWholeBlockRange(child, duration);
  return child;
}

void MaskMainEffect::AddMask(std::shared_ptr<EffectResource> shape, const TimeKey& time) {
  // An early test that avoids building a mask in vain; the binding one is repeated under the
  // mutex.
  if (!CanAddMask()) return;
  auto child = NewMask(shape);
  if (!child) return;
  // The count test, the insertion and the counters under one hold of the mutex: two editors
  // adding at once must neither both pass 14 nor take the same name.
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (children.size() >= kMaxMasks) return;
  // Read before the insertion: putting a mask at position 0 moves the others back by one, and the
  // old index would then name a different mask. The mutex must be recursive, as the calls made
  // under it lock it again.
  auto previous = GetCurrentChild();
  if (!InsertChild(child, 0)) return;
  child->SetColor(NextMaskColor());
  NameNewMask(child);
  if (previous) CopyMatchingSettings(child, previous, time);
  SetCurrentChildIndex(0);
}

void MaskMainEffect::ChangeCurrentShapeByIndex(int shapeIndex) {
  auto shapes = GetMaskResources();
  if (shapeIndex < 0 || shapeIndex >= static_cast<int>(shapes.size())) return;
  ChangeCurrentShape(shapes[shapeIndex]);
}

void MaskMainEffect::ChangeCurrentShape(std::shared_ptr<EffectResource> shape) {
  if (!shape) return;
  auto current = GetCurrentChild();
  // The same shape needs no replacement. The test is repeated under the mutex, because the current
  // mask may have changed while the new one was being made.
  if (current && current->GetResourceUuid() == shape->UUIDRef()) return;
  // The new mask exists before the old one goes: when it cannot be made the old one stays.
  auto next = NewMask(shape);
  if (!next) return;
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const int count = static_cast<int>(children.size());
  const int index = currentChildIndex_;
  if (count > 0 && index >= 0 && index < count) {
    auto old = std::dynamic_pointer_cast<MaskChildEffect>(children[index]);
    if (!old || old->GetResourceUuid() == shape->UUIDRef()) return;
    // The new mask takes the old one's place and pushes it back by one, so after the removal the
    // index already points to the new mask. With A, B, C and B current: A, N, B, C, then A, N, C.
    if (!InsertChild(next, index)) return;
    Effect::RemoveChild(old);
    next->SetColor(old->Color());
    CopyMaskName(old, next);
    auto oldSettings = old->GetSettings();
    auto newSettings = next->GetSettings();
    // The visible range is the last setting of both masks and is copied as a whole, not as a value
    // at one time.
    if (!oldSettings.empty() && !newSettings.empty()) newSettings.back()->Copy(oldSettings.back());
    auto oldPosition = FindPositionSetting(oldSettings);
    auto newPosition = FindPositionSetting(newSettings);
    if (oldPosition && newPosition) CopySettingValue(newPosition, oldPosition);
    return;
  }
  // Reached when there is no current mask. count was taken before the insertion, so it is the
  // position of the mask appended at the end.
  if (!InsertChild(next, -1)) return;
  NameNewMask(next);
  SetCurrentChildIndex(count);
}

void MaskMainEffect::SetFirstMaskFrameSize(int width, int height) {
  auto children = GetChildren();
  if (children.empty()) return;
  if (auto first = std::dynamic_pointer_cast<MaskChildEffect>(children.front())) first->FitSizeToFrame(width, height);
}

namespace {

// Null means the last setting is no visible range; both pruning methods remove such a mask.
std::shared_ptr<EffectEnableRangeSetting> VisibleRange(const std::shared_ptr<Effect>& child) {
  auto list = child->GetSettings();
  return list.empty() ? nullptr : std::dynamic_pointer_cast<EffectEnableRangeSetting>(list.back());
}

}  // namespace

bool MaskMainEffect::ValueCopyAndPrune(std::shared_ptr<Effect> other, std::shared_ptr<IBlockDuration> sourceDuration) {
  if (!ValueCopy(std::move(other), std::move(sourceDuration))) return false;
  auto block = GetBlockDuration();
  if (!block) return true;
  const TimeKey d = block->GetPlayDuration();
  for (auto& child : GetChildren()) {
    auto mask = std::dynamic_pointer_cast<MaskChildEffect>(child);
    // The name is drawn before the range is judged, so a mask removed just below has used up a
    // number.
    if (mask) NameNewMask(mask);
    auto range = VisibleRange(child);
    bool remove = !range;
    if (range) {
      auto ranges = range->GetEnableRanges(block);
      // Only the front range decides. With d = 5, a range from 5 to 8 starts too late and one from
      // -3 to -1 is over before the block begins, so both go; -1 to 2 overlaps and stays.
      remove = ranges.empty() || ranges.front().start >= d || ranges.front().end < TimeKey(0.0) ||
               ranges.front().start > ranges.front().end;
    }
    // This is the class's own RemoveChild, so the current index follows and an emptied list resets
    // the counters.
    if (remove) RemoveChild(child);
  }
  return true;
}

void MaskMainEffect::RemoveMasksWithoutRange() {
  for (auto& child : GetChildren()) {
    auto range = VisibleRange(child);
    if (!range || !range->HasKeyTime()) RemoveChild(child);
  }
}

void MaskMainEffect::NameNewMask(const std::shared_ptr<MaskChildEffect>& child) {
  if (child) child->SetName(NextMaskName());
}

void MaskMainEffect::CopyMaskName(const std::shared_ptr<MaskChildEffect>& from,
                                  const std::shared_ptr<MaskChildEffect>& to) {
  if (from && to) to->SetName(from->GetNameRef());
}

// Settings are paired by id, so the two shapes may differ: a setting without a partner keeps its
// value. One value at time is taken, so an animation of the source is not carried over.
void MaskMainEffect::CopyMatchingSettings(const std::shared_ptr<MaskChildEffect>& to,
                                          const std::shared_ptr<MaskChildEffect>& from, const TimeKey& time) {
  auto sources = from->GetSettings();
  for (auto& target : to->GetSettings()) {
    auto found = std::find_if(sources.begin(), sources.end(),
                              [&target](const std::shared_ptr<EffectSettingBase>& s) { return s->GetId() == target->GetId(); });
    if (found != sources.end()) CopySettingValueAt(target, *found, time);
  }
}

// Searches by value type and returns the first match, so it needs no common id between shapes.
std::shared_ptr<EffectSetting<PixPos>> MaskMainEffect::FindPositionSetting(
    const std::vector<std::shared_ptr<EffectSettingBase>>& settings) {
  for (auto& setting : settings) {
    if (setting && setting->GetValueType() == SETTING_VALUE_PIXPOS) {
      return std::dynamic_pointer_cast<EffectSetting<PixPos>>(setting);
    }
  }
  return nullptr;
}

namespace {

// Both casts must succeed. A float target with an int source therefore copies nothing; there is no
// conversion.
template <typename T>
void CopyTyped(const std::shared_ptr<EffectSettingBase>& target, const std::shared_ptr<EffectSettingBase>& source,
               const TimeKey& time) {
  auto to = std::dynamic_pointer_cast<EffectSetting<T>>(target);
  auto from = std::dynamic_pointer_cast<EffectSetting<T>>(source);
  if (to && from) to->SetValue(time, from->GetValue(time));
}

}  // namespace

void CopySettingValueAt(const std::shared_ptr<EffectSettingBase>& target,
                        const std::shared_ptr<EffectSettingBase>& source, const TimeKey& time) {
  if (!target || !source) return;
  // The target's type alone selects the case; a source of another type is caught by the cast in
  // CopyTyped.
  switch (target->GetValueType()) {
    case SETTING_VALUE_BOOL: return CopyTyped<bool>(target, source, time);
    case SETTING_VALUE_CHAR: return CopyTyped<char>(target, source, time);
    case SETTING_VALUE_INT: return CopyTyped<int>(target, source, time);
    case SETTING_VALUE_INT64: return CopyTyped<long long>(target, source, time);
    case SETTING_VALUE_UCHAR: return CopyTyped<unsigned char>(target, source, time);
    case SETTING_VALUE_UINT: return CopyTyped<unsigned int>(target, source, time);
    case SETTING_VALUE_UINT64: return CopyTyped<unsigned long long>(target, source, time);
    case SETTING_VALUE_FLOAT: return CopyTyped<float>(target, source, time);
    case SETTING_VALUE_DOUBLE: return CopyTyped<double>(target, source, time);
    case SETTING_VALUE_STRING: return CopyTyped<std::string>(target, source, time);
    case SETTING_VALUE_VALUEKEY: return CopyTyped<ValueKey>(target, source, time);
    case SETTING_VALUE_PAIRF: return CopyTyped<PairF>(target, source, time);
    case SETTING_VALUE_COLOR: return CopyTyped<ColorValue>(target, source, time);
    case SETTING_VALUE_PIXSIZE: return CopyTyped<PixSize>(target, source, time);
    case SETTING_VALUE_PIXRECT: return CopyTyped<PixRect>(target, source, time);
    case SETTING_VALUE_HHMMSS: return CopyTyped<HHMMSS>(target, source, time);
    case SETTING_VALUE_SEGMENTS: return CopyTyped<Segments>(target, source, time);
    case SETTING_VALUE_SCALE: return CopyTyped<Scale>(target, source, time);
    case SETTING_VALUE_ANGLE: return CopyTyped<Angle>(target, source, time);
    case SETTING_VALUE_OFFSET: return CopyTyped<Offset>(target, source, time);
    // Positions (SETTING_VALUE_PIXPOS) end up here, so AddMask does not take over the position of
    // the previous mask. ChangeCurrentShape copies it separately.
    default: return;
  }
}
