/*
 * Turns, mirrors and crops a video frame by settings read at time 0, and keeps those settings
 * consistent when one of them is edited. Render draws the input turned and flipped into one
 * temporary frame, then cuts the rectangle out of it into a second; during crop editing it stops
 * after the first. The rectangle is a centre and a size in fractions of the turned picture, so
 * SetRotation and SetFlip must remap it and SetRatio measures it against the turned display size.
 * GetCroppedSize must agree with what Render returns, as Render sizes its last frame with it.
 */
#include "OpenGL/GLController/SimpleCropper.h"

#include <cmath>
#include <utility>

#include <rapidjson/document.h>

#include "Attribute/MediaAttribute.h"
#include "Attribute/UniversalInfo.h"
#include "Base/TimeKey.h"
#include "Decoder/EffectResource.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLController/GLSimpleCropperCtrl.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/Rect2DInfo.h"

namespace {

constexpr int kTempFrameFormat = 2;

// The rectangle the effect renders and measures with. A saved rectangle is outside input: one
// without area, with a non-finite value or larger than the picture stands for the whole
// picture, so no frame larger than the source comes from a file.
Rect2DInfo UsableRect(const Rect2DInfo& rect) {
  const ValueKey values[] = {rect.anchor.x, rect.anchor.y, rect.size.x, rect.size.y};
  for (const ValueKey& v : values) {
    if (!v.IsFinite()) return SimpleCropper::WholePicture();
  }
  // A bad rectangle is replaced as a whole, not clamped: size (1.2, 0.5) becomes (1, 1) around
  // (0.5, 0.5).
  if (rect.size.x <= 0.0 || rect.size.y <= 0.0 || rect.size.x > 1.0 || rect.size.y > 1.0)
    return SimpleCropper::WholePicture();
  return rect;
}

// True for 90 and 270. The test also holds for a negative difference such as -90, whose remainder
// is not zero either.
bool IsQuarterTurn(int rotation) { return rotation % 180 != 0; }

// A 1920 x 1080 picture turned by 90 or 270 measures 1080 x 1920.
PairF Turned(const PairF& size, int rotation) { return IsQuarterTurn(rotation) ? PairF(size.y, size.x) : size; }

// Integer part as ValueKey gives it (snapped up when within tolerance below an integer).
double IntegerPart(const ValueKey& v) { return static_cast<double>(v.ToIntImpl()); }

bool IsOdd(double v) { return static_cast<long long>(v) % 2 != 0; }

}  // namespace

const Rect2DInfo& SimpleCropper::WholePicture() {
  static const Rect2DInfo whole(PairF(0.5, 0.5), PairF(1.0, 1.0), 0.0);
  return whole;
}

// Width divided by height. A free or unknown code gives 0, which callers read as no constraint;
// sourceAspect has to be that of the turned picture.
double SimpleCropRatioValue(int ratio, double sourceAspect) {
  switch (ratio) {
    case SIMPLE_CROP_SOURCE:
      return sourceAspect;
    case SIMPLE_CROP_16_9:
      return 16.0 / 9.0;
    case SIMPLE_CROP_16_10:
      return 1.6;
    case SIMPLE_CROP_4_3:
      return 4.0 / 3.0;
    case SIMPLE_CROP_1_1:
      return 1.0;
    case SIMPLE_CROP_3_4:
      return 0.75;
    case SIMPLE_CROP_10_16:
      return 0.625;
    case SIMPLE_CROP_9_16:
      return 0.5625;
    default:
      return 0.0;
  }
}

SimpleCropper::SimpleCropper(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute)
    : ISimpleCropper(std::move(resource), parentAttribute) {
  const auto reference = REFERENCE_SOURCE_BLOCK_TIME;
  const TimeKey duration(5000.0);
  auto enable = std::make_shared<EffectSetting<bool>>(reference, duration, false, nullptr, nullptr, nullptr, this);
  auto rect = std::make_shared<EffectSetting<Rect2DInfo>>(reference, duration, WholePicture(), nullptr, nullptr,
                                                          nullptr, this);
  auto ratio = std::make_shared<EffectSetting<int>>(reference, duration, 0, nullptr, nullptr, nullptr, this);
  auto hFlip = std::make_shared<EffectSetting<bool>>(reference, duration, false, nullptr, nullptr, nullptr, this);
  auto vFlip = std::make_shared<EffectSetting<bool>>(reference, duration, false, nullptr, nullptr, nullptr, this);
  auto rotation = std::make_shared<EffectSetting<int>>(reference, duration, 0, nullptr, nullptr, nullptr, this);
  // The getters find each setting through the index stored here, so a setting must be added before
  // its getter is called.
  enableIndex_ = static_cast<uint8_t>(AddSetting(enable));
  rectIndex_ = static_cast<uint8_t>(AddSetting(rect));
  ratioIndex_ = static_cast<uint8_t>(AddSetting(ratio));
  hFlipIndex_ = static_cast<uint8_t>(AddSetting(hFlip));
  vFlipIndex_ = static_cast<uint8_t>(AddSetting(vFlip));
  rotationIndex_ = static_cast<uint8_t>(AddSetting(rotation));
  enable->SetBaseInfo("SimpleCrop_Enable", "", "");
  rect->SetBaseInfo("SimpleCrop_Rect", "", "");
  ratio->SetBaseInfo("SimpleCrop_Ratio", "", "");
  hFlip->SetBaseInfo("SimpleCrop_HFlip", "", "");
  vFlip->SetBaseInfo("SimpleCrop_VFlip", "", "");
  rotation->SetBaseInfo("SimpleCrop_Rotation", "", "");
  enable->SetEffectEnableSetting(true);
}

SimpleCropper::~SimpleCropper() = default;

// The source ratio stays as it is because its value is worked out from the already turned picture.
// An unknown code becomes free.
int SimpleCropper::TransposeRatio(int ratio) {
  switch (ratio) {
    case SIMPLE_CROP_SOURCE:
    case SIMPLE_CROP_1_1:
      return ratio;
    case SIMPLE_CROP_16_9:
      return SIMPLE_CROP_9_16;
    case SIMPLE_CROP_9_16:
      return SIMPLE_CROP_16_9;
    case SIMPLE_CROP_16_10:
      return SIMPLE_CROP_10_16;
    case SIMPLE_CROP_10_16:
      return SIMPLE_CROP_16_10;
    case SIMPLE_CROP_4_3:
      return SIMPLE_CROP_3_4;
    case SIMPLE_CROP_3_4:
      return SIMPLE_CROP_4_3;
    default:
      return SIMPLE_CROP_FREE;
  }
}

// Rounds down to a quarter turn, not to the nearest one: 100 gives 90 and 359 gives 270. The
// remainder of a negative number is negative in C++, so -90 is first lifted to 270.
int SimpleCropper::NormalizeRotation(int degrees) {
  int a = degrees % 360;
  if (a < 0) a += 360;
  return a - a % 90;
}

std::shared_ptr<Effect> SimpleCropper::Clone(MediaAttribute* parent) {
  auto clone = std::make_shared<SimpleCropper>(resource, parent);
  // shared_from_this needs this effect to be owned by a shared_ptr already.
  clone->Copy(shared_from_this());
  return clone;
}

bool SimpleCropper::Copy(std::shared_ptr<Effect> source) {
  auto other = std::dynamic_pointer_cast<SimpleCropper>(source);
  // A source of another type is refused before anything changes here.
  if (!other) return false;
  // The editing flag is not one of the settings added in the constructor, so it is carried over
  // separately.
  SetCropEditing(other->IsCropEditing());
  return Effect::Copy(source);
}

bool SimpleCropper::ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) {
  if (!Effect::ValueCopy(source, sourceDuration)) return false;
  // Unlike Copy, this goes on with a source of another type once the base has accepted it; such a
  // source counts as having no known size.
  auto other = std::dynamic_pointer_cast<SimpleCropper>(source);
  const PairF mine = GetSourceDisplaySize();
  const PairF theirs = other ? other->GetSourceDisplaySize() : PairF(0.0, 0.0);
  // An unknown size on either side is treated like a different picture. The free ratio has the
  // value 0, so SetRatio then stores only the code and leaves the rectangle alone.
  const bool missing = mine.x <= 0.0 || mine.y <= 0.0 || theirs.x <= 0.0 || theirs.y <= 0.0;
  // A fixed ratio of another picture would not fit this one; the rectangle is kept.
  if (missing || mine != theirs) SetRatio(SIMPLE_CROP_FREE);
  if (other) SetCropEditing(other->IsCropEditing());
  return true;
}

void SimpleCropper::Unserialize(const rapidjson::Value& value) {
  // The base has to load the settings first, since the saved angle is read back from them below. A
  // saved 100 is rewritten as 90, while a multiple of 90 within 0 to 270 is not written again.
  Effect::Unserialize(value);
  auto rotation = GetRotationSetting();
  const int saved = rotation->GetValue(kTimeZero);
  const int normal = NormalizeRotation(saved);
  if (normal != saved) rotation->SetValue(kTimeZero, normal);
}

// The ratio is left out because on its own it changes no pixel; it only shapes the rectangle. When
// this holds, Render and both size methods pass the source through.
bool SimpleCropper::IsAtDefaults() {
  return GetRectSetting()->IsDefault() && GetHFlipSetting()->IsDefault() && GetVFlipSetting()->IsDefault() &&
         GetRotationSetting()->IsDefault();
}

// Once there is an input, each failure returns it unchanged, so the picture appears uncropped
// instead of vanishing. Without a device the result is null.
std::shared_ptr<VideoFrame> SimpleCropper::Render(std::shared_ptr<UniversalInfo> info,
                                                  std::vector<std::shared_ptr<MediaFrame>> frames) {
  GLDevice* device = info ? info->device : nullptr;
  if (!device) return nullptr;
  std::shared_ptr<VideoFrame> input = PassThroughFrame(device, frames, true, nullptr);
  if (!input || !input->Texture()) return input;
  if (!IsEnabled(kTimeZero) || IsAtDefaults()) return input;
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  if (!fbo) return input;

  const Rect2DInfo rect = UsableRect(GetRectSetting()->GetValue(kTimeZero));
  bool hFlip = false;
  bool vFlip = false;
  GetFlip(hFlip, vFlip);
  const int rotation = GetRotation();

  // The HDR canvas keeps its half floats: light above white must not be cut by a crop.
  const int format = input->Texture()->PixelFormat() == PIXEL_FORMAT_RGBA_HALF ? PIXEL_FORMAT_RGBA_HALF : kTempFrameFormat;
  std::shared_ptr<VideoFrame> turned = device->GetTempFrame(Turned(input->Size(), rotation), format);
  if (!turned || !fbo->Bind(turned)) return input;
  const bool drawn = painter->RenderTransform(input->Texture(), hFlip, vFlip, rotation);
  // Unbinding comes before the result is checked, so a failed draw does not leave the frame bound,
  // and before the second pass reads this texture.
  fbo->Unbind(true);
  if (!drawn) return input;
  // The editor gets the whole turned picture, since the user has to see what lies outside the
  // rectangle.
  if (IsCropEditing()) return turned;

  std::shared_ptr<VideoFrame> cropped = device->GetTempFrame(GetCroppedSize(input->Size()), format);
  if (!cropped || !fbo->Bind(cropped)) return input;
  // The rectangle is in fractions of the turned picture, so the cut reads the turned texture and
  // not the input.
  const bool cut = painter->RenderCropperRect(turned->Texture(), rect.anchor, rect.size, 0.0, true);
  fbo->Unbind(true);
  return cut ? cropped : input;
}

rapidjson::Value SimpleCropper::SerializeValue(rapidjson::Document& doc) {
  auto rect = GetRectSetting();
  auto hFlip = GetHFlipSetting();
  auto vFlip = GetVFlipSetting();
  auto rotation = GetRotationSetting();
  // A disabled crop is written with default values, so a reader of this object finds an untouched
  // picture without needing the switch.
  const bool enabled = IsEnabled(kTimeZero);
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("rect", (enabled ? rect->GetValue(kTimeZero) : rect->GetDefaultValue()).ToJsonValue(doc),
                   allocator);
  object.AddMember("bHFlip", enabled ? hFlip->GetValue(kTimeZero) : hFlip->GetDefaultValue(), allocator);
  object.AddMember("bVFlip", enabled ? vFlip->GetValue(kTimeZero) : vFlip->GetDefaultValue(), allocator);
  object.AddMember("rotation", enabled ? rotation->GetValue(kTimeZero) : rotation->GetDefaultValue(), allocator);
  return object;
}

std::string SimpleCropper::GetGLCtrlName() { return "SimpleCropperCtrl"; }

// The effect keeps no pointer to the control, so its lifetime is up to the caller.
GLCtrlBase* SimpleCropper::CreateGLCtrl(std::string) { return new GLSimpleCropperCtrl(); }

std::shared_ptr<EffectSetting<bool>> SimpleCropper::GetEnableSetting() { return GetSetting<bool>(enableIndex_); }
std::shared_ptr<EffectSetting<int>> SimpleCropper::GetRatioSetting() { return GetSetting<int>(ratioIndex_); }
std::shared_ptr<EffectSetting<Rect2DInfo>> SimpleCropper::GetRectSetting() {
  return GetSetting<Rect2DInfo>(rectIndex_);
}
std::shared_ptr<EffectSetting<bool>> SimpleCropper::GetHFlipSetting() { return GetSetting<bool>(hFlipIndex_); }
std::shared_ptr<EffectSetting<bool>> SimpleCropper::GetVFlipSetting() { return GetSetting<bool>(vFlipIndex_); }
std::shared_ptr<EffectSetting<int>> SimpleCropper::GetRotationSetting() { return GetSetting<int>(rotationIndex_); }

int SimpleCropper::GetRatio() { return GetRatioSetting()->GetValue(kTimeZero); }

// A saved turn is outside input: what is not a multiple of 90 is read as SetRotation stores it.
int SimpleCropper::GetRotation() { return NormalizeRotation(GetRotationSetting()->GetValue(kTimeZero)); }

void SimpleCropper::GetFlip(bool& horizontal, bool& vertical) {
  horizontal = GetHFlipSetting()->GetValue(kTimeZero);
  vertical = GetVFlipSetting()->GetValue(kTimeZero);
}

// Gives (0, 0) when there is no parent attribute or its stream is not a video stream; callers take
// that as an unknown size.
PairF SimpleCropper::GetSourceDisplaySize() {
  std::shared_ptr<MediaAttribute> attribute = LockParentAttribute();
  auto stream = attribute ? std::dynamic_pointer_cast<VideoStream>(attribute->GetStream()) : nullptr;
  return stream ? stream->DisplaySize() : PairF(0.0, 0.0);
}

// Gives 0 for a free ratio or an unknown source size. With the source ratio, a 1920 x 1080 picture
// turned by 90 gives 1080 / 1920 = 0.5625.
double SimpleCropper::GetRatioValue() {
  const PairF size = Turned(GetSourceDisplaySize(), GetRotation());
  if (size.x <= 0.0 || size.y <= 0.0) return 0.0;
  return SimpleCropRatioValue(GetRatio(), (size.x / size.y).Value());
}

// The size of the frame Render hands on: during editing the whole turned picture, otherwise the
// cut.
PairF SimpleCropper::GetCroppedSize(const PairF& sourceSize) {
  if (!IsEnabled(kTimeZero) || IsAtDefaults()) return sourceSize;
  if (IsCropEditing()) return Turned(sourceSize, GetRotation());
  return GetFrameSize(sourceSize);
}

// The size of the cut, whether or not editing is on. Both sides come out even and at least 2.
PairF SimpleCropper::GetFrameSize(const PairF& sourceSize) {
  if (!IsEnabled(kTimeZero) || IsAtDefaults()) return sourceSize;
  const Rect2DInfo rect = UsableRect(GetRectSetting()->GetValue(kTimeZero));
  const PairF turned = Turned(sourceSize, GetRotation());
  PairF r(IntegerPart(rect.size.x * turned.x), IntegerPart(rect.size.y * turned.y));
  // The height is made even before the width is derived from it. A rectangle of 0.125 x 0.125 on
  // 1920 x 1080 starts as 240 x 135 and the height becomes 136; at 16:9 the width is then 136 * 16
  // / 9 = 241.8, cut to 241 and raised to 242.
  if (IsOdd(r.y.Value())) r.y += 1.0;
  const double ratio = GetRatioValue();
  if (ratio > 0.0) r.x = IntegerPart(r.y * ratio);
  if (IsOdd(r.x.Value())) r.x += 1.0;
  if (r.x < 2.0) r.x = 2.0;
  if (r.y < 2.0) r.y = 2.0;
  return r;
}

void SimpleCropper::SetRatio(int ratio) {
  const PairF o = Turned(GetSourceDisplaySize(), GetRotation());
  const double g = (o.x > 0.0 && o.y > 0.0) ? SimpleCropRatioValue(ratio, (o.x / o.y).Value()) : 0.0;
  // With no ratio to enforce, or no known picture size, just the code is stored and the rectangle
  // stays.
  if (g <= 0.0) {
    GetRatioSetting()->SetValue(kTimeZero, ratio);
    return;
  }
  auto rectSetting = GetRectSetting();
  const Rect2DInfo rect = rectSetting->GetValue(kTimeZero);
  // The fit is done in display pixels, because a ratio of fractions is not the ratio seen on
  // screen: size (1, 1) on a 16:9 picture is not square.
  const PairF c = rect.anchor * o;
  PairF s = rect.size * o;
  // With both sides zero there is nothing to fit, and the call ends before the ratio is stored.
  if (s.x == 0.0 && s.y == 0.0) return;
  // Tests a size around the unchanged centre; touching the picture's border still counts as
  // inside.
  auto inside = [&](const PairF& size) {
    const PairF centre = c / o;
    const PairF half = size / o / 2.0;
    return !(centre.x - half.x < 0.0 || centre.x + half.x > 1.0 || centre.y - half.y < 0.0 ||
             centre.y + half.y > 1.0);
  };
  // A single missing side is derived from the other. If the result does not fit, the size becomes
  // zero, which UsableRect reads as the whole picture.
  if (s.x == 0.0) {
    s.x = s.y * g;
    if (!inside(s)) s = PairF(0.0, 0.0);
  } else if (s.y == 0.0) {
    s.y = s.x / g;
    if (!inside(s)) s = PairF(0.0, 0.0);
  } else {
    // The centre stays: a rectangle that cannot reach the ratio by growing shrinks instead.
    const PairF s0 = s;
    // On 1920 x 1080 with ratio 1:1, a centred 480 x 270 grows to 480 x 480. The whole picture
    // would need 1920 x 1920, which does not fit, so it shrinks to 1080 x 1080, stored as size
    // (0.5625, 1).
    const bool wider = ValueKey(g) > s.x / s.y;
    if (wider) {
      s.x = s.y * g;
    } else {
      s.y = s.x / g;
    }
    if (!inside(s)) {
      // Shrinking starts again from the original size and shortens the other side, so the result
      // lies within the old rectangle.
      s = s0;
      if (wider) {
        s.y = s.x / g;
      } else {
        s.x = s.y * g;
      }
    }
  }
  rectSetting->SetValue(kTimeZero, Rect2DInfo(c / o, s / o, 0.0));
  GetRatioSetting()->SetValue(kTimeZero, ratio);
}

void SimpleCropper::SetRotation(int degrees) {
  // The angle is brought to a multiple of 90 first, so the rectangle always turns with the
  // stored rotation.
  const int target = NormalizeRotation(degrees);
  // The rectangle already follows the stored rotation, so it is turned by the difference alone;
  // this must be read before the new angle is stored.
  int turn = target - GetRotation();
  // The code is written directly instead of through SetRatio, which would refit the rectangle;
  // swapping its sides below already gives it the transposed ratio.
  if (turn % 180 != 0) GetRatioSetting()->SetValue(kTimeZero, TransposeRatio(GetRatio()));
  auto rotation = GetRotationSetting();
  rotation->SetValue(kTimeZero, target);
  // A turn back by 90 is the same as one forward by 270, so three cases cover all directions. A
  // turn of 0 leaves the rectangle as it was.
  if (turn < 0) turn += 360;
  auto rectSetting = GetRectSetting();
  const Rect2DInfo rect = rectSetting->GetValue(kTimeZero);
  PairF c = rect.anchor;
  PairF s = rect.size;
  // With y pointing up, a clockwise quarter turn moves the left side to the top: centre (0.25,
  // 0.5) goes to (0.5, 0.75) and size (0.5, 0.25) becomes (0.25, 0.5). The case for 270 is the
  // exact inverse.
  if (turn == 90) {
    c = PairF(c.y, 1.0 - c.x);
    s = PairF(s.y, s.x);
  } else if (turn == 180) {
    c = PairF(1.0 - c.x, 1.0 - c.y);
  } else if (turn == 270) {
    c = PairF(1.0 - c.y, c.x);
    s = PairF(s.y, s.x);
  }
  rectSetting->SetValue(kTimeZero, Rect2DInfo(c, s, 0.0));
  rotation->SetValue(kTimeZero, target);
}

void SimpleCropper::SetFlip(bool horizontal, bool vertical) {
  const int rotation = GetRotation();
  bool hc = false;
  bool vc = false;
  // The old flags must be read before the new ones are stored: only a flag that changes mirrors
  // the rectangle, so repeating a call does not move it.
  GetFlip(hc, vc);
  auto rectSetting = GetRectSetting();
  const Rect2DInfo rect = rectSetting->GetValue(kTimeZero);
  PairF c = rect.anchor;
  // A flip mirrors the source; after a quarter turn the source's x is the picture's y.
  const bool mirrorX = IsQuarterTurn(rotation) ? vertical != vc : horizontal != hc;
  const bool mirrorY = IsQuarterTurn(rotation) ? horizontal != hc : vertical != vc;
  // At rotation 90, switching the horizontal flip on mirrors the picture's y, so centre (0.3, 0.2)
  // moves to (0.3, 0.8). The size is the same after a mirror.
  if (mirrorX) c.x = 1.0 - c.x;
  if (mirrorY) c.y = 1.0 - c.y;
  rectSetting->SetValue(kTimeZero, Rect2DInfo(c, rect.size, 0.0));
  GetHFlipSetting()->SetValue(kTimeZero, horizontal);
  GetVFlipSetting()->SetValue(kTimeZero, vertical);
}
