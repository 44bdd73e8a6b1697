/*
 * Renders a text item as a parent effect whose child parts hold its settings, and edits, copies
 * and restores it through those parts. The parts are made on the first GetChildren call from the
 * plugin item's options; characters, layout and transform come first, and other methods reach them
 * as parts 0, 1 and 2. Render brings holder_ up to the frame's time, then lets the parts draw from
 * it. itemMutex_ covers making, syncing and drawing, while the inherited recursive mutex covers
 * the children list; where both are needed, itemMutex_ is taken first.
 */
#include "TextEffect/TextRenderEffect.h"

#include <epoxy/gl.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/CurveDynamicPointF.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/SettingGroup.h"
#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Base/EventManager.h"
#include "Base/LogSink.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "PluginManager/PluginOptions.h"
#include "PluginManager/PluginResItem.h"
#include "PluginManager/PluginTitleOptions.h"
#include "TextEffect/TextResource.h"
#include "TextEffect/TextTransformCtrl.h"

namespace {

// Both curve methods look up the transform part's position setting by this id, so it has to equal
// the id that part gives the setting.
constexpr const char* kPositionId = "text-position-option-f91785e7deab";
constexpr const char* kTextRenderEffectLogTag = "TextRenderEffect_AI";

// Being noreturn, it lets the value-returning defaults below end without a return statement.
[[noreturn]] void NotBaseInfo(const char* what) {
  throw BVException("this text part has no base-info settings", what, __FILE__, __LINE__);
}

constexpr int32_t kOptionAttributes = kOptionTitleAttr;
constexpr int32_t kOptionColours = kOptionTitleColors;
constexpr int32_t kOptionBorder = kOptionTitleBorder;
constexpr int32_t kOptionShadow = kOptionTitleShadow;
constexpr int32_t kOptionBackground = kOptionTitleBkgrd;

// An option of another class fails the cast and counts as not main.
bool IsMainColours(PluginOptions* option) {
  auto* colours = dynamic_cast<PluginOptionsTitleColors*>(option);
  return colours != nullptr && colours->mMain;
}
}  // namespace

// Index 2, count 5 and message "done" are logged as "text:[2,5]done".
void TextLog(const Effect*, int index, unsigned long count, const std::string& message) {
  LogPrint(LOG_INFO, kTextRenderEffectLogTag, 0, "text:[%d,%lu]%s", index, count, message.c_str());
}

// ---- TextEffectBase ----

TextEffectBase::TextEffectBase(std::shared_ptr<EffectResource> resource, MediaAttribute* owner)
    : VideoEffect(std::move(resource), owner) {}

TextEffectBase::~TextEffectBase() = default;

// ---- TextChildEffect ----

TextChildEffect::TextChildEffect(std::shared_ptr<EffectResource> resource, Effect* owner)
    : Effect(std::move(resource), owner) {}

TextChildEffect::TextChildEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner)
    : Effect(std::move(resource), owner) {}

TextChildEffect::~TextChildEffect() = default;

// This and the base-info calls below throw by default, so a part put at index 0, 1 or 2 must
// override the ones used on that index. SyncWithSettings, for example, asks part 0 for characters,
// part 1 for direction and part 2 for the angle.
void TextChildEffect::initBaseInfo(PluginOptions*, PluginOptions*, const std::string&, const TimeKey&) {
  NotBaseInfo("initBaseInfo");
}
TitleData TextChildEffect::CharsAtTime(const TimeKey&) { NotBaseInfo("CharsAtTime"); }
void TextChildEffect::SetCharsAtTime(const TitleData&, const TimeKey&) { NotBaseInfo("SetCharsAtTime"); }
std::string TextChildEffect::TexturePathAtTime(const TimeKey&) { NotBaseInfo("TexturePathAtTime"); }
TitleDirection TextChildEffect::DirectionAtTime(const TimeKey&) { NotBaseInfo("DirectionAtTime"); }
int TextChildEffect::AlignmentAtTime(const TimeKey&) { NotBaseInfo("AlignmentAtTime"); }
int TextChildEffect::CharSpaceAtTime(const TimeKey&) { NotBaseInfo("CharSpaceAtTime"); }
int TextChildEffect::LineSpaceAtTime(const TimeKey&) { NotBaseInfo("LineSpaceAtTime"); }
void TextChildEffect::SetDirectionAtTime(const TitleDirection&, const TimeKey&) { NotBaseInfo("SetDirectionAtTime"); }
void TextChildEffect::SetAlignmentAtTime(int, const TimeKey&) { NotBaseInfo("SetAlignmentAtTime"); }
Scale TextChildEffect::ScaleAtTime(const TimeKey&) { NotBaseInfo("ScaleAtTime"); }
ValueKey TextChildEffect::AngleAtTime(const TimeKey&) { NotBaseInfo("AngleAtTime"); }
ValueKey TextChildEffect::AnchorAngleAtTime(const TimeKey&) { NotBaseInfo("AnchorAngleAtTime"); }
PairF TextChildEffect::PositionAtTime(const TimeKey&) { NotBaseInfo("PositionAtTime"); }
PairF TextChildEffect::AnchorAtTime(const TimeKey&) { NotBaseInfo("AnchorAtTime"); }
PairF TextChildEffect::RotatedPositionAtTime(const TimeKey&, float) { NotBaseInfo("RotatedPositionAtTime"); }
void TextChildEffect::SetScaleAtTime(const Scale&, const TimeKey&) { NotBaseInfo("SetScaleAtTime"); }
void TextChildEffect::SetAngleAtTime(const ValueKey&, const TimeKey&) { NotBaseInfo("SetAngleAtTime"); }
void TextChildEffect::SetAnchorAngleAtTime(const ValueKey&, const TimeKey&) { NotBaseInfo("SetAnchorAngleAtTime"); }
void TextChildEffect::SetPositionAndAnchorAtTime(const PairF&, const PairF&, const TimeKey&) {
  NotBaseInfo("SetPositionAndAnchorAtTime");
}
// The preset code asks this before it writes direction and alignment, because the BaseInfo type
// alone doesn't tell which part holds the layout.
bool TextChildEffect::IsLayoutPart() { return false; }

// ---- TextMainEffect ----

TextMainEffect::TextMainEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner,
                               const TimeKey& duration)
    : TextEffectBase(std::move(resource), owner), duration_(duration) {
  // Only the resources are registered here; the parts themselves wait for the first GetChildren
  // call.
  for (const auto& child : GetTextChildResources()) AddChildResource(child);
}

TextMainEffect::~TextMainEffect() = default;

// A child of another class leaves a null entry instead of being dropped, so indexes here match
// those in children. Callers therefore test both the size and the entry.
std::vector<std::shared_ptr<TextChildEffect>> TextMainEffect::Parts() {
  std::vector<std::shared_ptr<TextChildEffect>> parts;
  for (auto& child : GetChildren()) parts.push_back(std::dynamic_pointer_cast<TextChildEffect>(child));
  return parts;
}

// Returns a copy of the list, so callers can walk it without the lock. If no plugin item is found
// the list stays empty, and the next call tries again.
std::vector<std::shared_ptr<Effect>> TextMainEffect::GetChildren() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!children.empty()) return children;
  }
  {
    // The list lock is released before this one is taken, because Render takes them in the order
    // itemMutex_, then mutex; holding them the other way round could deadlock. itemMutex_ isn't
    // recursive, so a thread that holds it must not get here.
    std::lock_guard<std::mutex> item(itemMutex_);
    CreateChildren();
  }
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return children;
}

// Expects itemMutex_ to be held by the caller, which keeps two threads from both building the
// parts.
void TextMainEffect::CreateChildren() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!children.empty()) return;  // made by another caller meanwhile
  }
  auto* resource = dynamic_cast<TextResource*>(GetResource().get());
  auto* item = resource ? dynamic_cast<PluginResItem*>(FindTextItemByName(resource->GetItemName())) : nullptr;
  if (item == nullptr) return;
  const auto& kinds = GetTextChildResources();
  auto make = [this](const std::shared_ptr<EffectResource>& childResource) -> std::shared_ptr<TextChildEffect> {
    auto child = std::dynamic_pointer_cast<TextChildEffect>(childResource->CreateEffect(nullptr));
    if (!child) return nullptr;
    // A child of the wrong class, or one that InsertChild turns down, gives null, and the calls
    // below then skip its setup.
    return InsertChild(child, -1) ? child : nullptr;
  };
  PluginOptions* title = nullptr;
  PluginOptions* attributes = nullptr;
  PluginOptions* mainColours = nullptr;
  // The options can stand in any order, yet the base parts must be made first, so this pass picks
  // their options before a part exists. The first option of a type wins; for colours, the first
  // one marked main.
  for (PluginOptions* option : item->mOptions) {
    if (option == nullptr) continue;
    if (option->mType == kOptionTitle && !title) title = option;
    if (option->mType == kOptionAttributes && !attributes) attributes = option;
    if (option->mType == kOptionColours && !mainColours && IsMainColours(option)) mainColours = option;
  }
  // These three calls fix the indexes 0, 1 and 2 that the rest of the class relies on. An option
  // the item lacks is passed as null, and layout and transform share the same attributes option.
  if (auto chars = make(kinds[3])) chars->initBaseInfo(title, mainColours, GetName(), duration_);
  if (auto layout = make(kinds[4])) layout->initBaseInfo(attributes, nullptr, GetName(), duration_);
  if (auto transform = make(kinds[5])) transform->initBaseInfo(attributes, nullptr, GetName(), duration_);
  int colourCount = 0, borderCount = 0, shadowCount = 0;
  // Each kind has its own count starting at 1: the options colours, border, colours get the
  // numbers 1, 1 and 2. The main colours option is met again here, so it gets a colours part
  // besides feeding the characters part.
  for (PluginOptions* option : item->mOptions) {
    if (option == nullptr) continue;
    if (option->mType == kOptionColours) {
      if (auto c = make(kinds[0])) c->initSettings(option, duration_, ++colourCount);
    } else if (option->mType == kOptionBorder) {
      if (auto c = make(kinds[1])) c->initSettings(option, duration_, ++borderCount);
    } else if (option->mType == kOptionShadow) {
      if (auto c = make(kinds[2])) c->initSettings(option, duration_, ++shadowCount);
    }
  }
  PluginOptions* background = nullptr;
  for (PluginOptions* option : item->mOptions) {
    if (option != nullptr && option->mType == kOptionBackground) {
      background = option;
      break;
    }
  }
  // The background part is made even when the item has no such option, with null settings input.
  // Being made last, it sits at the end of the list, which the loop in SyncWithSettings and the
  // drawing order depend on.
  if (auto c = make(kinds[6])) c->initSettings(background, duration_, 0);
}

// The first setting of the first part serves as the reference for turning the frame's info into an
// item time; without parts or settings, FilterTime gets a null setting.
TimeKey TextMainEffect::FrameTime(const UniversalInfo& info) {
  std::shared_ptr<EffectSettingBase> setting;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!children.empty() && !children[0]->GetSettings().empty()) setting = children[0]->GetSettings().front();
  }
  return info.FilterTime(setting);
}

std::shared_ptr<VideoFrame> TextMainEffect::Render(std::shared_ptr<UniversalInfo> info,
                                                   std::vector<std::shared_ptr<MediaFrame>> frames) {
  if (!info) return nullptr;
  // Children take the item lock while they are made: make them before holding it.
  GetChildren();
  // One lock spans syncing and drawing, so a snapshot on another thread can't draw while holder_
  // is half updated.
  std::lock_guard<std::mutex> item(itemMutex_);
  const TimeKey time = FrameTime(*info);
  SyncWithSettings(time, *info);
  return DrawToTarget(*info, frames, time);
}

// Moves the settings at the given time into holder_, which the parts then draw from. Callers hold
// itemMutex_.
void TextMainEffect::SyncWithSettings(const TimeKey& time, const UniversalInfo& info) {
  std::vector<std::shared_ptr<TextChildEffect>> parts;
  {
    // The list is copied under its lock and the settings are read after it is released.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (auto& child : children) parts.push_back(std::dynamic_pointer_cast<TextChildEffect>(child));
  }
  // Without all three base parts, holder_ keeps its former state.
  if (parts.size() < 3 || !parts[0] || !parts[1] || !parts[2]) return;
  // A 1920 by 1080 canvas gives about 1.78; a height of 0 gives 1 instead of a division by zero.
  const float aspect = info.canvasHeight != 0 ? static_cast<float>(info.canvasWidth) / info.canvasHeight : 1.0f;
  const TitleData chars = parts[0]->CharsAtTime(time);
  const std::string texture = parts[0]->TexturePathAtTime(time);
  const TitleDirection direction = parts[1]->DirectionAtTime(time);
  const int alignment = parts[1]->AlignmentAtTime(time);
  const int charSpace = parts[1]->CharSpaceAtTime(time);
  const int lineSpace = parts[1]->LineSpaceAtTime(time);
  const ValueKey angle = parts[2]->AngleAtTime(time);
  const Scale scale = parts[2]->ScaleAtTime(time);
  const PairF position = parts[2]->RotatedPositionAtTime(time, aspect);

  // The y axis is flipped between the settings and the holder: a stored y of 0.25 becomes 0.75.
  holder_.SetPosition(static_cast<float>(position.x.Value()), static_cast<float>(1.0 - position.y.Value()));
  holder_.SetAngle(angle.ToFloat());
  holder_.SetScale(scale.scalex, scale.scaley);
  // A value of zero or less counts as 1, since the sizes below are divided by it.
  const float s = info.value.ToFloat() > 0 ? info.value.ToFloat() : 1.0f;
  // For a 1920 by 1080 canvas with a scale of 0.5 on both axes, w is 960 and h is 540. With s at
  // 2, the first size handed to SetSizes is 480 by 270 and the other two stay 960 by 540.
  const float w = static_cast<float>(info.canvasWidth * info.scale.x.Value());
  const float h = static_cast<float>(info.canvasHeight * info.scale.y.Value());
  // The y offset is counted from the opposite edge. With the 540 high view above, a point y of
  // 0.125 and a scale of 0.5, it is (1 - 0.625) * 540 = 202.5.
  holder_.SetViewOffset({static_cast<float>(info.point.x.Value() * w),
                         static_cast<float>((1.0 - (info.point.y.Value() + info.scale.y.Value())) * h)});
  holder_.SetSizes({w / s, h / s}, {w, h}, {w, h});
  holder_.DescribeChange(chars.chars, direction.dir, alignment, charSpace, lineSpace);
  holder_.ResetTransforms();
  holder_.Update();
  // The characters part at index 0 is the source and the last part is left out, so with 7 parts i
  // runs from 1 to 5. Only the first part that follows the base characters receives them; the
  // break leaves later ones with their own looks.
  for (size_t i = 1; i + 1 < parts.size(); ++i) {
    if (parts[i] && parts[i]->followsBaseChars()) {
      parts[i]->applyBaseChars(chars, texture);
      break;
    }
  }
}

// Draws over the incoming picture and returns that frame. When there is no text, painter or frame
// buffer, the picture comes back without text; only a null device gives null here directly.
std::shared_ptr<VideoFrame> TextMainEffect::DrawToTarget(const UniversalInfo& info,
                                                         const std::vector<std::shared_ptr<MediaFrame>>& frames,
                                                         const TimeKey& time) {
  GLDevice* device = info.device;
  if (device == nullptr) return nullptr;
  std::shared_ptr<VideoFrame> result = VideoEffect::PassThroughFrame(device, frames, true, nullptr);
  if (!result || !result->Texture()) return result;
  if (holder_.IsEmpty()) return result;
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  if (fbo == nullptr) return result;
  Texture2D* texture = result->Texture();
  const int width = texture->Width(), height = texture->Height();
  if (texture->PixelFormat() == PIXEL_FORMAT_RGBA_HALF) {
    // The canvas draws 8-bit: draw into an SDR frame, convert it for the HDR canvas, blend.
    auto sdr = device->GetTempFrame(PairF(width, height), PIXEL_FORMAT_RGBA);
    if (sdr && fbo->AttachFrame(sdr, 0, true, PlayerColorF(0, 0, 0, 0))) {
      DrawTextToFrameBuffer(fbo->Id(), width, height, time);
      fbo->Unbind(true);
    }
    auto hdr = device->GetTempFrame(PairF(width, height), PIXEL_FORMAT_RGBA_HALF);
    if (sdr && hdr && fbo->AttachFrame(hdr, 0, true, PlayerColorF(0, 0, 0, 0))) {
      painter->ConvertToCanvas(sdr->Texture(), nullptr, nullptr);
      fbo->Unbind(true);
      // Unlike the temporary frames, the result is attached without a clear colour, because the
      // picture in it has to remain under the text.
      if (fbo->AttachFrame(result, 0, false)) {
        // A text pixel with alpha 0.25 contributes a quarter of its colour and leaves three
        // quarters of the picture. Blending is switched off again right after the draw, so it
        // doesn't carry over into later GL drawing.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
        painter->DrawTexture(hdr->Texture(), false);
        glDisable(GL_BLEND);
        fbo->Unbind(true);
      }
    }
    return result;
  }
  if (fbo->AttachFrame(result, 0, false)) {
    DrawTextToFrameBuffer(fbo->Id(), width, height, time);
    fbo->Unbind(true);
  }
  return result;
}

// Finish is called whether or not the surface could be made; the parts draw only when it was.
void TextMainEffect::DrawTextToFrameBuffer(uint32_t fbo, int width, int height, const TimeKey& time) {
  if (surface_.MakeSurface(fbo, width, height, 0)) DrawChildren(time, surface_.Canvas());
  surface_.Finish();
}

// Shared by frame rendering and snapshots, which differ only in the canvas. The caller holds
// itemMutex_, because every part gets a pointer to the same holder_.
void TextMainEffect::DrawChildren(const TimeKey& time, canvas::Canvas2D* canvas) {
  std::vector<std::shared_ptr<TextChildEffect>> parts;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (auto& child : children) parts.push_back(std::dynamic_pointer_cast<TextChildEffect>(child));
  }
  const DrawState state{time, &holder_, canvas};
  // Going backwards paints the last part first: a list ending in colours, border, shadow,
  // background is painted background, shadow, border, colours. The background so lies beneath the
  // rest, and of two overlapping parts the earlier in the list ends on top.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    // A disabled part is skipped entirely, so its state isn't moved to this time either.
    if (!*it || !(*it)->isEnabled()) continue;
    (*it)->applyAtTime(time);
    (*it)->draw(state);
  }
}

// View size and clear colour, like the rest of holder_, are as the last Render left them; time
// reaches only the parts. A snapshot therefore relies on an earlier Render, and no file is written
// if the surface can't be created.
void TextMainEffect::SaveSnapshot(const TimeKey& time, const std::string& path) {
  if (path.empty()) return;
  // Has to come before the lock below, since making the parts takes the same lock.
  GetChildren();
  std::lock_guard<std::mutex> item(itemMutex_);
  const brevanto::Size view = holder_.ViewSize();
  TextRasterSurface surface;
  if (!surface.Create(static_cast<int>(view.width), static_cast<int>(view.height))) return;
  surface.Canvas()->Clear(holder_.Params().clearColor);
  DrawChildren(time, surface.Canvas());
  surface.SaveThumbnail(path);
}

// Gives the item's size as a fraction of the canvas, or of the view when target and view sizes
// differ. An item rectangle of 480 by 108 on a 1920 by 1080 canvas gives 0.25 by 0.1. A zero
// divisor gives (0, 0), which setTransformAtTime recognises as no usable size.
PairF TextMainEffect::ItemSize() {
  const canvas::RectF& r = holder_.ItemRect();
  const brevanto::Size target = holder_.TargetSize(), view = holder_.ViewSize();
  const bool same = target.width == view.width && target.height == view.height;
  const brevanto::Size by = same ? holder_.CanvasSize() : view;
  if (by.width == 0 || by.height == 0) return PairF(0, 0);
  return PairF(r.Width() / by.width, r.Height() / by.height);
}

// Opens a run of edits on the transform part, to be closed by endControlEdit, which yields one
// command for the whole run.
void TextMainEffect::beginControlEdit() {
  auto parts = Parts();
  if (parts.size() > 2 && parts[2]) parts[2]->BeginContinuousSetting("__text_control__");
}

std::shared_ptr<AttributeCommand> TextMainEffect::endControlEdit(bool keep) {
  auto parts = Parts();
  if (parts.size() <= 2 || !parts[2]) return nullptr;
  // The run is ended even when keep is false, so that it doesn't stay open; the caller just gets
  // no command then.
  auto command = parts[2]->EndContinuousSetting(keep);
  return keep ? command : nullptr;
}

// Fills params for the on-screen control; without a transform part they are left as they came.
void TextMainEffect::transformAtTime(TextCtrlParams& params, const TimeKey& time) {
  auto parts = Parts();
  if (parts.size() <= 2 || !parts[2]) return;
  TextChildEffect& t = *parts[2];
  const PairF size = ItemSize();
  const Scale scale = t.ScaleAtTime(time);
  const PairF position = t.PositionAtTime(time);
  const PairF anchor = t.AnchorAtTime(time);
  params.angle = t.AngleAtTime(time).ToFloat();
  params.position[0] = static_cast<float>(position.x.Value());
  params.position[1] = static_cast<float>(position.y.Value());
  // The control works with the visible size, so the scale is multiplied by the unscaled fraction:
  // scale 2 and size 0.25 give 0.5. setTransformAtTime divides by the same fraction to get back to
  // 2.
  params.size[0] = static_cast<float>(scale.scalex * size.x.Value());
  params.size[1] = static_cast<float>(scale.scaley * size.y.Value());
  params.anchorAngle = t.AnchorAngleAtTime(time).ToFloat();
  params.anchor[0] = static_cast<float>(anchor.x.Value());
  params.anchor[1] = static_cast<float>(anchor.y.Value());
}

void TextMainEffect::setTransformAtTime(const TextCtrlParams& params, const TimeKey& time) {
  auto parts = Parts();
  if (parts.size() <= 2 || !parts[2]) return;
  TextChildEffect& t = *parts[2];
  const PairF size = ItemSize();
  const double w = size.x.Value(), h = size.y.Value();
  // An item with next to no width or height can't yield a scale, as the division would blow up.
  // Its stored scale is kept, while angles, position and anchor are still written.
  const bool zero = std::fabs(w) <= 2e-8 || std::fabs(h) <= 2e-8;
  if (!zero) t.SetScaleAtTime(Scale(static_cast<float>(params.size[0] / w), static_cast<float>(params.size[1] / h)), time);
  t.SetAngleAtTime(ValueKey(params.angle), time);
  t.SetAnchorAngleAtTime(ValueKey(params.anchorAngle), time);
  t.SetPositionAndAnchorAtTime(PairF(params.position[0], params.position[1]), PairF(params.anchor[0], params.anchor[1]),
                               time);
}

// The caller gets a clone, so editing it leaves the item alone until the curve is handed to
// refreshPositionCurve.
std::shared_ptr<AttributeCurve> TextMainEffect::positionCurve() {
  auto parts = Parts();
  if (parts.size() < 4 || !parts[2]) return nullptr;
  auto curve = std::dynamic_pointer_cast<CurveDynamicPointF>(parts[2]->GetSettingById(kPositionId));
  if (!curve) return nullptr;
  return std::shared_ptr<AttributeCurve>(curve->CloneCurve());
}

void TextMainEffect::refreshPositionCurve(const AttributeCurve* edited) {
  auto parts = Parts();
  if (parts.size() < 4 || !parts[2] || edited == nullptr) return;
  auto curve = std::dynamic_pointer_cast<CurveDynamicPointF>(parts[2]->GetSettingById(kPositionId));
  if (curve) curve->RefreshCurve(edited);
}

// The new item takes its duration from the first setting of part 0 where there is one, because
// that can differ from the duration_ given at construction. This item must be owned by a
// shared_ptr for SharedFromThis to work.
std::shared_ptr<Effect> TextMainEffect::Clone(MediaAttribute* parent) {
  TimeKey duration = duration_;
  auto parts = Parts();
  if (!parts.empty() && parts[0] && !parts[0]->GetSettings().empty()) {
    duration = parts[0]->GetSettings().front()->GetDuration();
  }
  auto copy = std::make_shared<TextMainEffect>(GetResource(), parent, duration);
  copy->Copy(SharedFromThis());
  return copy;
}

bool TextMainEffect::Copy(std::shared_ptr<Effect> source) {
  const bool result = Effect::Copy(source);
  // Parts cannot be cloned, so the base copy leaves none: make this item's own and take the
  // source's values part by part.
  auto own = GetChildren();
  auto from = source->GetChildren();
  if (own.size() == from.size()) {
    for (size_t i = 0; i < own.size(); ++i) {
      // Parts are paired by index and must come from the same resource. If the counts differ, no
      // part is copied and this item's parts keep the values from their options.
      if (own[i] && from[i] && own[i]->GetResourceUuid() == from[i]->GetResourceUuid()) own[i]->Copy(from[i]);
    }
  }
  return result;
}

// Takes over values from an item of the same resource and the same number of parts. Both
// conditions are checked before anything is written, so a throw from these checks leaves the
// settings as they were.
bool TextMainEffect::ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) {
  if (!source || source->GetResourceUuid() != GetResourceUuid()) {
    throw BVException("value copy from another kind of effect", "TextMainEffect::ValueCopy", __FILE__, __LINE__);
  }
  // Copying an item onto itself changes nothing, so it reports false.
  if (source.get() == this) return false;
  auto own = GetChildren();
  auto from = source->GetChildren();
  if (own.size() != from.size()) {
    throw BVException("value copy between text items of different parts", "TextMainEffect::ValueCopy", __FILE__,
                      __LINE__);
  }
  bool changed = false;
  for (auto& f : source->GetSettings()) {
    for (auto& to : settings) {
      // Settings are matched by id, not by position; one without a partner in the source keeps its
      // value.
      if (to->GetId() == f->GetId() && to->ValueCopy(f, sourceDuration)) changed = true;
    }
  }
  for (size_t i = 0; i < own.size(); ++i) {
    if (own[i] && from[i]) own[i]->ValueCopy(from[i], sourceDuration);
  }
  if (settingGroup && settingGroup->CopyState(source->GetSettingGroup())) changed = true;
  return changed;
}

// Restores the item from JSON as far as it fits. Without both "settings" and "children" nothing is
// touched; beyond that, unknown setting ids and malformed child entries are skipped one by one.
void TextMainEffect::Unserialize(const rapidjson::Value& value) {
  if (!value.IsObject() || !value.HasMember("settings") || !value.HasMember("children")) return;
  const rapidjson::Value& own = value["settings"];
  if (own.IsObject()) {
    for (auto m = own.MemberBegin(); m != own.MemberEnd(); ++m) {
      const std::string id = m->name.GetString();
      if (id.empty()) continue;
      if (auto setting = GetSettingById(id)) setting->Unserialize(m->value);
    }
  }
  const rapidjson::Value& list = value["children"];
  if (list.IsArray()) {
    std::vector<std::shared_ptr<Effect>> existing;
    {
      std::lock_guard<std::recursive_mutex> lock(mutex);
      // Reads the list directly instead of through GetChildren, so no parts are made here: they
      // must exist already for the children data to be taken up.
      existing = children;
    }
    for (const auto& element : list.GetArray()) {
      if (!element.IsObject() || !element.HasMember("Resource") || !element.HasMember("Effect")) continue;
      if (!element["Resource"].IsString()) continue;
      const std::string uuid = element["Resource"].GetString();
      for (auto& child : existing) {
        auto resource = child ? child->GetResource() : nullptr;
        if (resource && resource->UUIDRef() == uuid) {
          child->Unserialize(element["Effect"]);
          break;
        }
      }
    }
  }
  // The group's state is optional in the data, and an item without a setting group ignores it.
  if (value.HasMember("SettingGroupValue") && settingGroup) settingGroup->Unserialize(value["SettingGroupValue"]);
}

// Returns a plain new object, so ownership passes to the caller.
GLCtrlBase* TextMainEffect::CreateGLCtrl(std::string) { return new TextTransformCtrl(); }

// Sends the event through the block that holds the effect. An effect not yet attached to an
// attribute, a block or an event manager is passed over silently.
void NotifyTextAttributeChanged(Effect* effect) {
  if (effect == nullptr) return;
  auto attribute = effect->GetParentAttribute();
  if (!attribute) return;
  auto block = effect->GetBlockAttribute();
  if (!block) return;
  auto events = block->GetEventManager();
  if (events) events->Send(std::make_shared<AttributeEvent>());
}

// The first child with the given name decides the answer, even if a later one has the same name.
// Asking can make the parts, since it goes through GetChildren.
bool IsTextCharsChild(Effect* effect, const std::string& name, void*) {
  auto* item = dynamic_cast<TextMainEffect*>(effect);
  if (item == nullptr) return false;
  for (auto& child : item->GetChildren()) {
    if (child && child->GetName() == name) {
      auto part = std::dynamic_pointer_cast<TextChildEffect>(child);
      return part && part->isCharsPart();
    }
  }
  return false;
}
