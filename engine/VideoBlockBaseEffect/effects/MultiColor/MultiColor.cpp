/*
 * Runs a stack of colour editor children and composites their results into one frame. Render gives
 * every active child the same input frame, not the output of the child before it, then blends the
 * results in list order. The children live in the Effect base; this class adds the current index,
 * which the editing methods keep in step with the list under the inherited recursive mutex. The
 * first child is created on demand by GetChildren, while the other methods ask the base list
 * directly and so create nothing.
 */
#include "VideoBlockBaseEffect/effects/MultiColor/MultiColor.h"

#include <algorithm>

#include "Attribute/UniversalInfo.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorResource.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/IColorEditor.h"
#include "VideoBlockBaseEffect/effects/MultiColor/MultiColorResource.h"
#include "plugin_base/EffectSetting.h"

namespace {

constexpr int kCanvasPixelFormat = 2;

// A pooled frame holding a fresh canvas texture (the device's canvas format) of the size.
std::shared_ptr<VideoFrame> CanvasFrame(GLDevice* device, const PairF& size) {
  std::shared_ptr<VideoFrame> frame = device->GetTempFrame(size, kCanvasPixelFormat);
  if (!frame || !frame->HasTexture()) return nullptr;
  // The pooled frame gets a canvas of the requested size here; callers must treat null as a blend
  // that cannot be done.
  if (!frame->Texture()->CreateCanvas(size.x.ToInt(), size.y.ToInt(), 0)) return nullptr;
  return frame;
}

}  // namespace

MultiColor::MultiColor(const BlockEffectTimes& times, std::shared_ptr<MultiColorResource> resource,
                       MediaAttribute* owner)
    : IMultiColor(std::move(resource), owner), times_(times) {
  Init();
}

MultiColor::MultiColor(const std::shared_ptr<IBlockDuration>& blockDuration,
                       std::shared_ptr<MultiColorResource> resource, MediaAttribute* owner)
    : MultiColor(BlockEffectTimesOf(blockDuration), std::move(resource), owner) {}

MultiColor::~MultiColor() = default;

void MultiColor::Init() {
  // Registers the resource from which GetChildren later makes the first child; without it the list
  // would stay empty there.
  AddChildResource(SharedMultiColorChildResource());
  currentIndex_ = 0;
}

std::shared_ptr<Effect> MultiColor::Clone(MediaAttribute* owner) {
  return CloneBlockEffect<MultiColor, MultiColorResource>(*this, owner);
}

std::vector<std::shared_ptr<Effect>> MultiColor::GetChildren() {
  if (Effect::GetChildren().empty()) {
    // Reached only while the list is empty, so repeated calls do not add children. The base list
    // is read again afterwards to include the new child.
    const auto resources = GetChildResources();
    if (!resources.empty()) CreateChild(resources.front(), -1);
  }
  return Effect::GetChildren();
}

std::shared_ptr<VideoFrame> MultiColor::Render(std::shared_ptr<UniversalInfo> info,
                                               std::vector<std::shared_ptr<MediaFrame>> frames) {
  GLDevice* device = info ? info->device : nullptr;
  std::shared_ptr<VideoFrame> input = PassThroughFrame(device, frames, false, nullptr);
  if (!input) return nullptr;

  // The shared pointer keeps the child alive while its raw editor pointer is in use, even if the
  // child is removed from the list meanwhile.
  struct Active {
    std::shared_ptr<Effect> effect;
    IColorEditor* editor;
  };
  std::vector<Active> active;
  // Reads the base list, so rendering never creates a child. Children that are no colour editors
  // or are not valid for this info are left out, and with none left the input passes through.
  for (const std::shared_ptr<Effect>& child : Effect::GetChildren()) {
    auto* editor = dynamic_cast<IColorEditor*>(child.get());
    if (editor != nullptr && editor->IsValid(info)) active.push_back({child, editor});
  }
  if (active.empty()) return input;

  GLPainter* painter = device ? device->Painter() : nullptr;
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  // True when at least one active child has no mask. If all have one, the input itself stays the
  // bottom layer.
  bool unmasked = std::any_of(active.begin(), active.end(), [](const Active& a) { return !a.effect->GetMaskEffect(); });
  const bool single = active.size() == 1;
  std::shared_ptr<VideoFrame> accumulated;
  for (const Active& child : active) {
    std::shared_ptr<VideoFrame> result = child.effect->Render(info, {input});
    // One unmasked child needs no compositing: its result is returned directly, and its blend mode
    // and opacity are not read.
    if (single && unmasked) return result;
    // Runs at most once, for the first active child, whose result becomes the bottom layer without
    // a blend. With three unmasked children A, B and C, A is taken over, B is blended onto A, and
    // C onto that, which makes two blends.
    if (unmasked) {
      unmasked = false;
      accumulated = result;
      continue;
    }
    // A child without a result is skipped, and the layers below it stay as they are.
    if (!result || fbo == nullptr) continue;
    const std::shared_ptr<VideoFrame>& base = accumulated ? accumulated : input;
    // Each blend draws into a frame of its own, because the base texture is being read during the
    // draw.
    std::shared_ptr<VideoFrame> next = CanvasFrame(device, input->Size());
    // A target that cannot be bound skips this child's blend and keeps what was composited
    // so far: replacing the accumulation first would drop every earlier layer.
    if (!next || !fbo->Bind(next)) continue;
    auto mode = child.editor->GetBlendModeSetting();
    auto opacity = child.editor->GetBlendOpacitySetting();
    // FilterTime converts the frame's time for each setting separately. A missing setting falls
    // back to mode 0 or opacity 1.0.
    const int modeValue = mode ? mode->GetValue(info->FilterTime(std::static_pointer_cast<EffectSettingBase>(mode))) : 0;
    const ValueKey opacityValue =
        opacity ? opacity->GetValue(info->FilterTime(std::static_pointer_cast<EffectSettingBase>(opacity)))
                : ValueKey(1.0);
    painter->Blend(base->Texture(), result->Texture(), modeValue, opacityValue);
    fbo->Unbind(true);
    accumulated = next;
  }
  return accumulated;
}

bool MultiColor::RemoveChild(std::shared_ptr<Effect> child) {
  // The mutex must be recursive: SetCurrentIndex locks it again while it is held here.
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (!Effect::RemoveChild(std::move(child))) return false;
  const size_t count = Effect::GetChildren().size();
  // Lowers the index to the new last position: with three children and index 2, removing one
  // leaves two, so last is 1 and the index becomes 1. An empty list gives 0, which avoids wrapping
  // count - 1.
  const uint8_t last = count == 0 ? 0 : static_cast<uint8_t>(count - 1);
  SetCurrentIndex(std::min(currentIndex_, last));
  return true;
}

bool MultiColor::SetChildrenOrder(const std::vector<std::shared_ptr<Effect>>& order) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // Remembers the child object before the order changes, because the index alone would then point
  // at another child. With A, B, C and B current (1), the order C, A, B moves the index to 2.
  std::shared_ptr<Effect> current = GetCurrentChild();
  const bool done = Effect::SetChildrenOrder(order);
  if (done && current) SetCurrentIndex(static_cast<uint8_t>(GetChildIndex(current)));
  return done;
}

std::shared_ptr<Effect> MultiColor::GetCurrentChild() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const auto list = Effect::GetChildren();
  if (list.empty()) return nullptr;
  // The index is limited at reading, since SetCurrentIndex accepts values past the end.
  return list[std::min<size_t>(currentIndex_, list.size() - 1)];
}

uint8_t MultiColor::GetCurrentIndex() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const size_t count = Effect::GetChildren().size();
  // Must come before the comparison: count is unsigned, so count - 1 would wrap to a huge value
  // for an empty list.
  if (count == 0) return 0;
  if (currentIndex_ > count - 1) currentIndex_ = static_cast<uint8_t>(count - 1);
  return currentIndex_;
}

int MultiColor::GetChildIndex(const std::shared_ptr<Effect>& child) {
  // Searches a local copy by pointer identity, so an equal but separate child, such as a clone, is
  // not found. It takes no lock itself; SetChildrenOrder and SetCurrentChild call it with the
  // mutex held.
  const auto list = Effect::GetChildren();
  const auto found = std::find(list.begin(), list.end(), child);
  return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

void MultiColor::SetCurrentChild(const std::shared_ptr<Effect>& child) {
  // Held across the search and the store, so a reorder through this class cannot make the found
  // position stale in between.
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const int index = GetChildIndex(child);
  if (index >= 0) SetCurrentIndex(static_cast<uint8_t>(index));
}

void MultiColor::SetCurrentIndex(uint8_t index) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // An index past the end is harmless until read; GetCurrentChild and GetCurrentIndex both lower
  // it to the last position.
  currentIndex_ = index;
}
