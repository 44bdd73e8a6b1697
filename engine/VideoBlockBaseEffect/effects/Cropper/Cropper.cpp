/*
 * Cuts a rotated rectangle out of a video frame and, in a second pass, puts the cut picture back
 * on a canvas. The crop is held as four insets, fractions of the source's width or height, beside
 * a ratio, a mode and a rotation; the edit methods take pixels and rewrite all four insets
 * together. Render calls PrepareStage, which fills rect and stage for the frame's time, and draws
 * the crop; RenderStage then takes stage and composes the result. So Render has to run before
 * RenderStage for each frame, and the two share state through these members.
 */
#include "VideoBlockBaseEffect/effects/Cropper/Cropper.h"

#include <glm/gtc/type_ptr.hpp>

#include <cmath>

#include "Attribute/MediaAttribute.h"
#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Base/Math2D.h"
#include "Decoder/MediaFrame.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLController/GLMatrix.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/CanvasInfo.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLPainter/GLPainterShared.h"
#include "OpenGL/PlayerColorF.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/effects/Cropper/AngleSettings.h"
#include "VideoBlockBaseEffect/effects/Cropper/CropperResource.h"
#include "VideoBlockBaseEffect/effects/Cropper/GLCropCtrl.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/Rect2DInfo.h"
#include "plugin_base/SimpleDynamicSetting.h"

#include <epoxy/gl.h>

namespace {

constexpr const char* kCropperLogSource = "VideoBlockBaseEffect/effects/Cropper/Cropper";
constexpr int kFramePixelFormat = 2;

template <typename T>
std::shared_ptr<const T> CropperBound(const T& value) {
  return std::make_shared<const T>(value);
}

std::shared_ptr<LinearDynamicSetting<ValueKey>> MakeInset(TIME_REFERENCE reference, const TimeKey& duration,
                                                          Effect* owner) {
  return std::make_shared<LinearDynamicSetting<ValueKey>>(reference, duration, ValueKey(0.0), CropperBound(ValueKey(0.0)),
                                                          CropperBound(ValueKey(1.0)), CropperBound(ValueKey(0.0001)), owner);
}

// Whether an angle in radians is a whole number of degrees that is a multiple of 90.
bool IsRightAngle(const ValueKey& radians) {
  // Zero counts as a right angle too. A fraction such as 90.5 fails the equality whichever whole
  // number ToInt gives, while 270 passes both tests.
  const ValueKey degrees = Math2D::RadianToDegree(radians);
  const int whole = degrees.ToInt();
  return degrees == ValueKey(whole) && whole % 90 == 0;
}

}  // namespace

Cropper::Cropper(const TimeKey& fileDuration, const TimeKey& blockDuration, std::shared_ptr<CropperResource> resource,
                 MediaAttribute* parent)
    : ICropper(std::move(resource), parent), fileDuration(fileDuration), blockDuration(blockDuration) {
  // A file duration of zero means there is no file time to key against, so the settings then run
  // on the block's time and duration. All eight settings get the same reference and duration,
  // which lets Render work out one time for the whole crop.
  const bool fileTime = !(fileDuration == ValueKey(0.0));
  const TIME_REFERENCE reference = fileTime ? REFERENCE_FILE_TIME : REFERENCE_SOURCE_BLOCK_TIME;
  const TimeKey duration = fileTime ? fileDuration : blockDuration;

  auto enable = std::make_shared<EffectSetting<bool>>(reference, duration, true, nullptr, nullptr, nullptr, this);
  auto left = MakeInset(reference, duration, this);
  auto right = MakeInset(reference, duration, this);
  auto top = MakeInset(reference, duration, this);
  auto bottom = MakeInset(reference, duration, this);
  auto ratio = std::make_shared<CropRatioSetting>(reference, duration, this);
  auto mode = std::make_shared<SimpleDynamicSetting<int>>(reference, duration, int(CROP_PROCESSING_PLACE), this);
  std::shared_ptr<EffectSettingBase> rotate =
      CreateAngleSetting(*FindAngleSettingEntry("Crop_Rotate"), "Crop_Rotate", reference, duration, 0.0f, this);
  // The getters find a setting by the index kept here and name its value type themselves, so an
  // index and the type in its getter have to change together.
  enableIndex = static_cast<uint8_t>(AddSetting(enable));
  leftIndex = static_cast<uint8_t>(AddSetting(left));
  rightIndex = static_cast<uint8_t>(AddSetting(right));
  topIndex = static_cast<uint8_t>(AddSetting(top));
  bottomIndex = static_cast<uint8_t>(AddSetting(bottom));
  ratioIndex = static_cast<uint8_t>(AddSetting(ratio));
  modeIndex = static_cast<uint8_t>(AddSetting(mode));
  rotateIndex = static_cast<uint8_t>(AddSetting(rotate));

  // This array and ids are matched by position, so a new setting needs its place in both and in
  // the count of the loop below.
  const std::shared_ptr<EffectSettingBase> ordered[] = {enable, left, right, top, bottom, ratio, mode, rotate};
  const char* const ids[] = {"Crop_Enable", "Crop_Left",  "Crop_Right", "Crop_Top",
                             "Crop_Bottom", "Crop_Ratio", "Crop_Mode",  "Crop_Rotate"};
  for (size_t i = 0; i < 8; ++i) ordered[i]->SetBaseInfo(ids[i], "", "");
  for (const auto& setting : ordered) setting->SetAffectGLCtrlGraph(true);
  enable->SetEffectEnableSetting(true);
}

Cropper::~Cropper() { stage.reset(); }

// The clone is built with the same durations, so it has the same settings on the same time
// reference before Copy runs. shared_from_this requires that this object is already held by a
// shared_ptr.
std::shared_ptr<Effect> Cropper::Clone(MediaAttribute* parent) {
  auto clone = std::make_shared<Cropper>(fileDuration, blockDuration,
                                         std::dynamic_pointer_cast<CropperResource>(resource), parent);
  clone->Copy(shared_from_this());
  return clone;
}

std::string Cropper::GetGLCtrlName() { return "GLCropCtrl"; }

GLCtrlBase* Cropper::CreateGLCtrl(std::string) { return new GLCropCtrl(); }

std::shared_ptr<EffectSetting<bool>> Cropper::GetEnableSetting() { return GetSetting<bool>(enableIndex); }
std::shared_ptr<EffectSetting<ValueKey>> Cropper::GetLeftSetting() { return GetSetting<ValueKey>(leftIndex); }
std::shared_ptr<EffectSetting<ValueKey>> Cropper::GetRightSetting() { return GetSetting<ValueKey>(rightIndex); }
std::shared_ptr<EffectSetting<ValueKey>> Cropper::GetTopSetting() { return GetSetting<ValueKey>(topIndex); }
std::shared_ptr<EffectSetting<ValueKey>> Cropper::GetBottomSetting() { return GetSetting<ValueKey>(bottomIndex); }
std::shared_ptr<EffectSetting<CropRatio>> Cropper::GetRatioSetting() { return GetSetting<CropRatio>(ratioIndex); }
std::shared_ptr<EffectSetting<int>> Cropper::GetModeSetting() { return GetSetting<int>(modeIndex); }
std::shared_ptr<EffectSetting<Angle>> Cropper::GetRotateSetting() { return GetSetting<Angle>(rotateIndex); }

std::shared_ptr<CropRatioSetting> Cropper::GetCropRatioSetting() {
  return std::dynamic_pointer_cast<CropRatioSetting>(GetRatioSetting());
}

// Keys the four insets and the ratio as one group, so a crop has a complete set of values at each
// time added here. Rotation and mode are keyed on their own.
void Cropper::AddCropKeys(const TimeKey& time) {
  GetLeftSetting()->SetKeyTime(time);
  GetRightSetting()->SetKeyTime(time);
  GetTopSetting()->SetKeyTime(time);
  GetBottomSetting()->SetKeyTime(time);
  GetRatioSetting()->SetKeyTime(time);
}

bool Cropper::RemoveCropKeys(const TimeKey& time) {
  // The left inset answers for the whole group, since AddCropKeys gives all five settings their
  // keys together.
  if (!GetLeftSetting()->IsKeyTime(time)) return false;
  GetLeftSetting()->RemoveKeyTime(time);
  GetRightSetting()->RemoveKeyTime(time);
  GetTopSetting()->RemoveKeyTime(time);
  GetBottomSetting()->RemoveKeyTime(time);
  GetRatioSetting()->RemoveKeyTime(time);
  return true;
}

// Rotation, mode and the enable switch are not looked at. A picture that is merely turned counts
// as a default crop, and ResetCrop then returns false and leaves the rotation alone.
bool Cropper::IsDefaultCrop() {
  return GetLeftSetting()->IsDefault() && GetRightSetting()->IsDefault() && GetTopSetting()->IsDefault() &&
         GetBottomSetting()->IsDefault() && GetRatioSetting()->IsDefault();
}

bool Cropper::ResetCrop() {
  if (IsDefaultCrop()) return false;
  GetRatioSetting()->Reset();
  GetBottomSetting()->Reset();
  GetTopSetting()->Reset();
  GetRightSetting()->Reset();
  GetLeftSetting()->Reset();
  return true;
}

void Cropper::SetCropEditing(bool editing) {
  // Render reads the flag through IsCropEditing, and the lock lets the two run on different
  // threads.
  std::lock_guard<std::mutex> lock(editLock);
  cropEditing = editing;
}

bool Cropper::IsCropEditing() {
  std::lock_guard<std::mutex> lock(editLock);
  return cropEditing;
}

namespace {

// The played video stream of the owning attribute, or null.
std::shared_ptr<VideoStream> PlayedVideo(Effect& effect) {
  // The attribute is locked to a shared_ptr for the length of the call. A missing attribute and a
  // stream that is not video both end as null, so callers have one case to test.
  std::shared_ptr<MediaAttribute> attribute = effect.LockParentAttribute();
  if (!attribute) return nullptr;
  return std::dynamic_pointer_cast<VideoStream>(attribute->GetStream());
}

PairF DisplayedSize(const VideoStream& video) {
  int width = video.Width();
  int height = video.Height();
  // A quarter turn swaps the sides: 1920 x 1080 stored with a rotation of 90 or 270 is shown as
  // 1080 x 1920, while 180 keeps the size as it is.
  if (video.Rotation() % 180 != 0) std::swap(width, height);
  return PairF(width, height);
}

}  // namespace

bool Cropper::Source(PairF& size) {
  std::shared_ptr<VideoStream> video = PlayedVideo(*this);
  if (!video) {
    LogPrint(LOG_ERR, kCropperLogSource, __LINE__, "Cropper has none stream.s");
    return false;
  }
  size = DisplayedSize(*video);
  return true;
}

bool Cropper::SourceSize(PairF& size) {
  std::shared_ptr<VideoStream> video = PlayedVideo(*this);
  if (!video) {
    LogPrint(LOG_ERR, kCropperLogSource, __LINE__, "None Source Size");
    return false;
  }
  size = DisplayedSize(*video);
  return true;
}

ValueKey Cropper::SourceAspect() {
  PairF size;
  // The height test guards the division. The 0 returned makes the source preset act as a free
  // ratio, because callers take an aspect as fixed when it is above 0.
  if (!SourceSize(size) || size.y == 0.0) return ValueKey(0.0);
  return size.x / size.y;
}

ValueKey Cropper::GetAspectAt(const TimeKey& time) {
  std::shared_ptr<CropRatioSetting> setting = GetCropRatioSetting();
  if (!setting) return ValueKey(0.0);
  return setting->GetRatioValue(time, SourceAspect());
}

// The left inset's limits serve for every edge, which holds because MakeInset gives all four the
// same range of 0 to 1. If one edge ever gets limits of its own, this has to look up that edge
// instead. A null limit leaves its side open.
ValueKey Cropper::ClampEdge(const ValueKey& value) {
  std::shared_ptr<EffectSetting<ValueKey>> left = GetLeftSetting();
  ValueKey result = value;
  if (left->MinValue() && result < *left->MinValue()) result = *left->MinValue();
  if (left->MaxValue() && result > *left->MaxValue()) result = *left->MaxValue();
  return result;
}

// Takes centre and size in source pixels and compares them as fractions. Touching the border
// counts as inside: a crop of the full 1920 x 1080 has its left edge at 0.5 - 0.5 = 0, which
// passes.
bool Cropper::IsInsideSource(PairF centre, PairF size, const PairF& sourceSize) {
  centre = centre.normalize(sourceSize);
  size = size.normalize(sourceSize);
  if (centre.x - size.x / 2.0 < 0.0) return false;
  if (centre.x + size.x / 2.0 > 1.0) return false;
  if (centre.y - size.y / 2.0 < 0.0) return false;
  if (centre.y + size.y / 2.0 > 1.0) return false;
  return true;
}

std::shared_ptr<EffectSetting<ValueKey>> Cropper::EdgeSetting(Edge edge) {
  switch (edge) {
    case Edge::kLeft: return GetLeftSetting();
    case Edge::kRight: return GetRightSetting();
    case Edge::kTop: return GetTopSetting();
    case Edge::kBottom: return GetBottomSetting();
  }
  return nullptr;
}

// Turns the stored fraction into pixels of the displayed source: a left inset of 0.1 on a source
// 1920 wide gives 192. Without a video the answer is 0, the same as for no inset.
ValueKey Cropper::GetEdgePixels(Edge edge, const TimeKey& time) {
  PairF size;
  if (!Source(size)) return ValueKey(0.0);
  const bool horizontal = edge == Edge::kLeft || edge == Edge::kRight;
  return EdgeSetting(edge)->GetValue(time) * (horizontal ? size.x : size.y);
}

ValueKey Cropper::GetLeft(const TimeKey& time) { return GetEdgePixels(Edge::kLeft, time); }
ValueKey Cropper::GetRight(const TimeKey& time) { return GetEdgePixels(Edge::kRight, time); }
ValueKey Cropper::GetTop(const TimeKey& time) { return GetEdgePixels(Edge::kTop, time); }
ValueKey Cropper::GetBottom(const TimeKey& time) { return GetEdgePixels(Edge::kBottom, time); }

bool Cropper::SetLeft(const TimeKey& time, const ValueKey& pixels) { return SetEdge(Edge::kLeft, time, pixels); }
bool Cropper::SetRight(const TimeKey& time, const ValueKey& pixels) { return SetEdge(Edge::kRight, time, pixels); }
bool Cropper::SetTop(const TimeKey& time, const ValueKey& pixels) { return SetEdge(Edge::kTop, time, pixels); }
bool Cropper::SetBottom(const TimeKey& time, const ValueKey& pixels) {
  return SetEdge(Edge::kBottom, time, pixels);
}

// Reads insets, ratio and rotation at one time, so target describes a single moment of the crop.
// An aspect of 0 from GetAspectAt makes it a free frame, which is what SetEdge tests for.
void Cropper::LoadRect(CropperRect& target, const TimeKey& time, const PairF& canvasSize) {
  const ValueKey rotation(static_cast<double>(GetRotateSetting()->GetValue(time).angle));
  target.SetFromEdges(GetLeftSetting()->GetValue(time), GetRightSetting()->GetValue(time),
                      GetTopSetting()->GetValue(time), GetBottomSetting()->GetValue(time), GetAspectAt(time),
                      rotation, CanvasInfo(canvasSize, 1.0));
}

void Cropper::SetEdges(const TimeKey& time, const CropperRect::Edges& edges) {
  GetLeftSetting()->SetValue(time, edges.left);
  GetRightSetting()->SetValue(time, edges.right);
  GetTopSetting()->SetValue(time, edges.top);
  GetBottomSetting()->SetValue(time, edges.bottom);
}

// Returns true when the insets were written, and false when the value was already there or the
// change could not be made. The pixels become a clamped fraction first, so a request beyond the
// limit that is already in force counts as no change.
bool Cropper::SetEdge(Edge edge, const TimeKey& time, const ValueKey& pixels) {
  PairF source;
  if (!Source(source)) return false;
  const bool horizontal = edge == Edge::kLeft || edge == Edge::kRight;
  std::shared_ptr<EffectSetting<ValueKey>> setting = EdgeSetting(edge);
  const ValueKey v = ClampEdge(pixels / (horizontal ? source.x : source.y));
  if (v == setting->GetValue(time)) return false;
  // In a keyframed crop, an edit between keys first makes this time a key for all five crop
  // settings, so the insets and the ratio stay keyed together.
  if (setting->HasKeyTime() && !setting->IsKeyTime(time)) AddCropKeys(time);

  PairF canvasSize;
  if (!SourceSize(canvasSize)) return false;
  CropperRect frame;
  LoadRect(frame, time, canvasSize);
  if (!(frame.ratio > 0.0)) {
    // A free frame moves only the dragged inset; set it directly, as a drag would, but
    // without the drag's dead zone, which would swallow a change of a pixel or two.
    CropperRect::Edges edges = CropperRect::GetEdges(frame.GetCenter(), frame.GetSize());
    // The moved edge stops at the opposite one and does not push it. With a right inset of 0.4, a
    // left value of 0.8 is cut to 1 - 0.4 = 0.6, which leaves a crop of zero width. The right and
    // top cases reach the same limit from the other side: with left at 0.3, a right value of 0.9
    // becomes 1 - 0.3 = 0.7.
    switch (edge) {
      case Edge::kLeft: edges.left = ValueKey::MinOf(v, ValueKey::MaxOf(0.0, 1.0 - edges.right)); break;
      case Edge::kRight: edges.right = 1.0 - ValueKey::MaxOf(1.0 - v, edges.left); break;
      case Edge::kTop: edges.top = 1.0 - ValueKey::MaxOf(1.0 - v, edges.bottom); break;
      case Edge::kBottom: edges.bottom = ValueKey::MinOf(v, ValueKey::MaxOf(0.0, 1.0 - edges.top)); break;
    }
    SetEdges(time, edges);
    return true;
  }

  // With a fixed ratio, one inset cannot move alone, so the change is played as a drag of the
  // edge's midpoint from p to q, and the frame works out the other edges. The y axis points up, so
  // a top inset v lies at 1 - v and a bottom inset at v. For a full frame and a left inset of
  // 0.25, p is (0, 0.5) and q is (0.25, 0.5).
  const Rect2DInfo start(frame);
  const PairF c = start.anchor;
  const PairF half = start.size / 2.0;
  PairF p, q;
  switch (edge) {
    case Edge::kLeft:
      p = c - PairF(half.x, 0.0);
      q = PairF(v, p.y);
      break;
    case Edge::kRight:
      p = c + PairF(half.x, 0.0);
      q = PairF(1.0 - v, p.y);
      break;
    case Edge::kTop:
      p = c + PairF(0.0, half.y);
      q = PairF(p.x, 1.0 - v);
      break;
    case Edge::kBottom:
      p = c - PairF(0.0, half.y);
      q = PairF(p.x, v);
      break;
  }
  MouseShape cursor(MOUSE_SHAPE_ARROW, 1.0);
  if (!frame.StartFix(p, 0, cursor)) {
    LogPrint(LOG_ERR, kCropperLogSource, __LINE__, "Cropper Fixing Error.");
    return false;
  }
  // The three calls form one drag and depend on this order: StartFix picks the handle at p, Fix
  // moves it, and EndFix closes the drag before the result is read.
  frame.Fix(q, 0, cursor);
  std::shared_ptr<Rect2DInfo> startRect;
  frame.EndFix(q, cursor, startRect);
  const Rect2DInfo result(frame);
  SetEdges(time, CropperRect::GetEdges(result.anchor, result.size));
  return true;
}

// Sets the preset and reshapes the crop around its present centre to match. Returns true once the
// ratio is stored, even when the insets stay as they were.
bool Cropper::SetRatio(const TimeKey& time, CropRatio ratio) {
  std::shared_ptr<EffectSetting<CropRatio>> setting = GetRatioSetting();
  if (setting->GetValue(time) == ratio) return false;
  if (setting->HasKeyTime() && !setting->IsKeyTime(time)) AddCropKeys(time);
  PairF s;
  if (!SourceSize(s)) return false;
  // Stored before LoadRect runs, because LoadRect reads the aspect back from this setting through
  // GetAspectAt.
  setting->SetValue(time, ratio);
  const ValueKey a = CropRatioToAspect(ratio, SourceAspect());
  // A free or unknown ratio puts no demand on the shape, so the insets are kept.
  if (!(a > 0.0)) return true;

  CropperRect frame;
  LoadRect(frame, time, s);
  const Rect2DInfo info(frame);
  // The work is done in pixels because an aspect has no meaning in fractions: the full 1920 x 1080
  // frame is 1 x 1 as fractions, yet its ratio is 16:9.
  const PairF c = info.anchor.materialize(s);
  PairF z = info.size.materialize(s);
  const bool noWidth = z.x == 0.0;
  const bool noHeight = z.y == 0.0;
  if (noWidth && noHeight) return true;
  // A crop that is flat in one direction gets that side from the other one. If the result would
  // leave the source, the crop collapses to nothing at its centre.
  if (noWidth) {
    z.x = z.y * a;
    if (!IsInsideSource(c, z, s)) z = PairF(0.0, 0.0);
  } else if (noHeight) {
    z.y = z.x / a;
    if (!IsInsideSource(c, z, s)) z = PairF(0.0, 0.0);
  } else {
    // Growing one side is tried first, and if that leaves the source the other side shrinks
    // instead, which fits because it stays within the old crop. For 1:1 on a full 1920 x 1080
    // crop, a height of 1920 does not fit, so the width becomes 1080 and the left and right insets
    // 420 / 1920 = 0.21875. A centred 600 x 600 crop set to 16:9 has room and grows to about 1067
    // x 600.
    const PairF z0 = z;
    const ValueKey r = z.x / z.y;
    const bool widen = a > r;
    if (widen) {
      z.x = z.y * a;
    } else {
      z.y = z.x / a;
    }
    if (!IsInsideSource(c, z, s)) {
      z = z0;
      if (widen) {
        z.y = z0.x / a;
      } else {
        z.x = z0.y * a;
      }
    }
  }
  SetEdges(time, CropperRect::GetEdges(c.normalize(s), z.normalize(s)));
  return true;
}

bool Cropper::PrepareStage(const ValueKey& time, const PairF& inputSize) {
  // A fresh stage for each frame, so no prepared frame or mode is carried over from the one
  // before.
  stage = std::make_shared<FilterStage>();
  const TimeKey at(time);
  const ValueKey degrees(static_cast<double>(GetRotateSetting()->GetValue(at).angle));
  rect.SetFromEdges(GetLeftSetting()->GetValue(at), GetRightSetting()->GetValue(at), GetTopSetting()->GetValue(at),
                    GetBottomSetting()->GetValue(at), GetAspectAt(at), degrees, CanvasInfo(inputSize, 1.0));
  stage->time = time;
  stage->inputSize = inputSize;
  stage->centre = rect.GetHandle(RectPoint::kCenter).position;
  stage->size = Rect2DInfo(rect).size;
  stage->rotation = Math2D::DegreeToRadian(degrees);
  stage->mode = GetModeSetting()->GetValue(at);
  // A centred crop of full size without rotation changes nothing, so the stage is marked inactive
  // and Render hands back its input.
  stage->active = stage->centre != PairF(0.5, 0.5) || stage->size != PairF(1.0, 1.0) || !(stage->rotation == 0.0);
  stage->outputSize = inputSize.materialize(stage->size);
  // A texture needs at least one pixel each way. A width of 0.0001 on a 1920 wide input would be
  // 0.192 pixels, so the output becomes 1 pixel wide and the size is set to 1 / 1920 to agree with
  // it.
  if (stage->outputSize.x < 1.0) {
    stage->outputSize.x = 1.0;
    stage->size.x = 1.0 / inputSize.x;
  }
  if (stage->outputSize.y < 1.0) {
    stage->outputSize.y = 1.0;
    stage->size.y = 1.0 / inputSize.y;
  }
  return stage->active;
}

std::shared_ptr<VideoFrame> Cropper::Render(std::shared_ptr<UniversalInfo> info,
                                            std::vector<std::shared_ptr<MediaFrame>> frames) {
  GLDevice* device = info ? info->device : nullptr;
  std::shared_ptr<VideoFrame> input = VideoEffect::PassThroughFrame(device, frames, true, nullptr);
  if (!input || !device) return input;
  // The switch is read at time 0 whatever the frame's time, here and in RenderStage, so both
  // passes agree on whether the crop is on.
  if (!GetEnableSetting()->GetValue(TimeKey(0.0))) return input;
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  Texture2D* source = input->Texture();
  if (!fbo || !source) return input;

  std::shared_ptr<VideoFrame> output = device->GetTempFrame(input->Size(), kFramePixelFormat);
  if (!output || !output->Texture()) return input;
  const PairF sourceSize(source->Width(), source->Height());
  const unsigned int program = painter->CropperProgram();
  if (program == 0) return input;
  // The left inset can stand for all the settings here, since the constructor gave them one time
  // reference.
  const ValueKey time = info->FilterTime(GetLeftSetting());
  if (!PrepareStage(time, sourceSize)) return input;

  const bool editing = IsCropEditing();
  const bool rightAngle = IsRightAngle(stage->rotation);
  const int mode = stage->mode;
  // These cases need something behind the cropped picture, so a frame the size of the source is
  // drawn now and kept in the stage for RenderStage to draw over. In the other cases RenderStage
  // makes its own output.
  if (editing || (rightAngle && (mode == CROP_PROCESSING_PLACE || mode == CROP_PROCESSING_CENTERED))) {
    std::shared_ptr<VideoFrame> prepared = device->GetTempFrame(PairF(0.0, 0.0), kFramePixelFormat);
    Texture2D* target = prepared ? prepared->Texture() : nullptr;
    if (!target || !target->Create(sourceSize, 0) || !fbo->AttachAndClear(target)) {
      // RenderStage looks at this flag, so clearing it makes the second pass hand its frame
      // through as well, instead of composing a crop that was not drawn.
      stage->active = false;
      return input;
    }
    if (editing) {
      // The whole source turned against the crop and enlarged to cover the canvas, under a
      // 30 per cent black veil, so the user sees what lies outside the crop.
      painter->RenderTextureMatrix(source, PairF(0.5, 0.5), rect.GetDisplayScale(),
                                   -Math2D::RadianToDegree(stage->rotation), CanvasInfo(stage->inputSize, 1.0), 1.0,
                                   true);
      // Blending is on for the veil alone. With black at alpha 0.3 the picture keeps 70 per cent
      // of its brightness, so a value of 200 becomes 140.
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      painter->DrawPureColor(PlayerColorF(0.0f, 0.0f, 0.0f, 0.3f));
      glDisable(GL_BLEND);
    } else if (mode == CROP_PROCESSING_PLACE) {
      painter->RenderTransparent(source->TextureId(0), 0.0f);
    } else if (!(stage->centre.x == 0.0) && !(stage->centre.y == 0.0)) {
      // The size is the reciprocal of the crop centre; a centre on the canvas edge (an empty
      // crop there) has none, and the prepared frame stays clear.
      painter->RenderTextureMatrix(source, PairF(1.0 - stage->centre.x, 1.0 - stage->centre.y),
                                   PairF(1.0 / stage->centre.x, 1.0 / stage->centre.y), 0.0,
                                   CanvasInfo(sourceSize, 1.0), 0.0, true);
    }
    fbo->Unbind(true);
    stage->preparedFrame = prepared;
  }

  Texture2D* target = output->Texture();
  // The texture takes the size of the crop, not of the input: half the width and height of a 1920
  // x 1080 frame gives 960 x 540.
  target->Create(stage->outputSize, 0);
  const GLMatrix m1 = CalcBlockMVP(CanvasInfo(stage->inputSize, 1.0), stage->centre, stage->size, 0.0, false);
  const GLMatrix m2 = rect.GetRotationMatrix();
  // Without a usable matrix there is nothing to sample, so the result is a clear frame of the
  // crop's size.
  if (!m1.valid || !m2.valid) {
    fbo->ClearTexture(target, PlayerColorF(0.0f, 0.0f, 0.0f, 0.0f));
    return output;
  }
  if (!fbo->AttachAndClear(target)) {
    stage->active = false;
    return input;
  }
  // Matrices act from right to left, so the crop's place and size are applied first and the
  // rotation after; swapping them would turn the source before the crop is placed.
  const glm::mat4 matrix = m2.matrix() * m1.matrix();
  glUseProgram(program);
  painter::SetMat4(program, "iMatrix", glm::value_ptr(matrix));
  painter::SetInt(program, "TexSrc", 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, source->TextureId(4));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glBindVertexArray(painter->VAO());
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  // Filtering is stored with the texture object and outlasts this draw, so it is set to nearest
  // again for whoever samples the source next.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glBindVertexArray(0);
  glUseProgram(0);
  fbo->Unbind(true);
  return output;
}

std::shared_ptr<VideoFrame> Cropper::RenderStage(std::shared_ptr<UniversalInfo> info,
                                                 std::shared_ptr<MediaFrame> frame) {
  GLDevice* device = info ? info->device : nullptr;
  auto passThrough = [&] { return VideoEffect::PassThroughSingleFrame(device, frame, true); };
  if (!GetEnableSetting()->GetValue(TimeKey(0.0))) return passThrough();
  auto video = std::dynamic_pointer_cast<VideoFrame>(frame);
  if (!video || !info || !device) return passThrough();
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  Texture2D* source = video->Texture();
  if (!fbo || !source) return passThrough();
  const PairF sourceSize(source->Width(), source->Height());

  // Taking the stage out of the member uses it up: a second call without a new PrepareStage finds
  // none and passes its frame through.
  std::shared_ptr<FilterStage> current = std::move(stage);
  stage.reset();
  if (!current || !current->active) return passThrough();

  std::shared_ptr<VideoFrame> output;
  // A prepared frame becomes the output itself, and the crop is blended over it so that the
  // background shows where the crop is transparent. Without one, a new texture of the crop's
  // output size is drawn on directly.
  const bool overPrepared = current->preparedFrame != nullptr;
  if (overPrepared) {
    output = std::move(current->preparedFrame);
    current->preparedFrame.reset();
  } else {
    output = device->GetTempFrame(PairF(0.0, 0.0), kFramePixelFormat);
    if (output && output->Texture()) output->Texture()->Create(current->outputSize, 0);
  }
  if (!output || !output->Texture() || !fbo->Attach(output->Texture(), !overPrepared)) return passThrough();
  if (overPrepared) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  const CanvasInfo canvas(current->inputSize, 1.0);
  // The first case puts the crop back at the centre and size it was cut from, the second fills the
  // canvas with it, and the third keeps its pixel size in the middle: a 480 x 270 picture on a
  // 1920 x 1080 input is drawn at 0.25 x 0.25. No rotation is passed, since Render has already
  // applied it.
  switch (current->mode) {
    case CROP_PROCESSING_PLACE:
      painter->RenderTextureMatrix(source, current->centre, current->size, 0.0, canvas, 1.0, true);
      break;
    case CROP_PROCESSING_CROPPED:
      painter->ConvertToCanvas(source, nullptr, nullptr);
      break;
    case CROP_PROCESSING_CENTERED:
      painter->RenderTextureMatrix(source, PairF(0.5, 0.5), sourceSize.normalize(current->inputSize), 0.0, canvas,
                                   1.0, true);
      break;
    default:
      // An unknown mode draws nothing, but the frame buffer and blending still have to be released
      // before leaving, or later drawing would inherit them.
      fbo->Unbind(true);
      glDisable(GL_BLEND);
      return passThrough();
  }
  fbo->Unbind(true);
  glDisable(GL_BLEND);
  return output;
}
