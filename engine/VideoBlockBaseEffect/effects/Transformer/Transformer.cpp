/*
 * Places a block's picture on the canvas from eleven settings and draws the result. The
 * constructor registers the settings and keeps the index each one got, and the getters look them
 * up through those indices. Source aspect, fitted size and turned position are derived step by
 * step at one setting time. Render and GetMatrices both take their centre, size and rotation from
 * that same chain, so a change to a geometry helper moves the drawn picture and the matrices
 * together.
 */
#include "VideoBlockBaseEffect/effects/Transformer/Transformer.h"

#include <cmath>
#include <utility>

#include "Attribute/CurveDynamicPointF.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/UniversalInfo.h"
#include "Base/CConfigurations.h"
#include "Base/HostServices.h"
#include "Base/Math2D.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "VideoBlockBaseEffect/effects/Transformer/GLTransformCtrl.h"
#include "VideoBlockBaseEffect/effects/Transformer/TransformerResource.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

// Serves the setting types that share one constructor shape; CurveDynamicPointF takes its owner
// right after the value, so the two point settings are built directly.
template <typename SettingT, typename T>
std::shared_ptr<SettingT> MakeSetting(const SettingTimeFrame& frame, const T& value, Effect* owner) {
  return std::make_shared<SettingT>(frame.reference, frame.duration, value, nullptr, nullptr, nullptr, owner);
}

}  // namespace

// With a null resource and owner the settings are still built and registered, so the getters work
// on such an instance too.
Transformer::Transformer(const TimeKey& fileDuration, const TimeKey& blockDuration,
                         std::shared_ptr<TransformerResource> resource, MediaAttribute* owner)
    : ITransformer(std::move(resource), owner), fileDuration_(fileDuration), blockDuration_(blockDuration) {
  // One time frame is shared by all eleven settings, so a time worked out for one of them is valid
  // for the others.
  const SettingTimeFrame frame = SettingTimeFrameOf(BlockEffectTimes{fileDuration_, blockDuration_});

  auto anchor = std::make_shared<CurveDynamicPointF>(frame.reference, frame.duration, PairF(0.5, 0.5), this);
  auto rotation = MakeSetting<LinearDynamicSetting<ValueKey>>(frame, ValueKey(0.0), this);
  auto offset = std::make_shared<CurveDynamicPointF>(frame.reference, frame.duration, PairF(0.0, 0.0), this);
  auto centerRotation = MakeSetting<LinearDynamicSetting<ValueKey>>(frame, ValueKey(0.0), this);
  auto width = MakeSetting<LinearDynamicSetting<ValueKey>>(frame, ValueKey(1.0), this);
  auto height = MakeSetting<LinearDynamicSetting<ValueKey>>(frame, ValueKey(1.0), this);
  auto hFlip = MakeSetting<SimpleDynamicSetting<bool>>(frame, false, this);
  auto vFlip = MakeSetting<SimpleDynamicSetting<bool>>(frame, false, this);
  auto sizeRelation = MakeSetting<EffectSetting<bool>>(frame, true, this);
  auto rotateRelation = MakeSetting<EffectSetting<bool>>(frame, true, this);
  auto resizeType = MakeSetting<EffectSetting<int>>(frame, static_cast<int>(ResizeRefCenter), this);

  // The order here must match the indices array below: entry i is registered and its index stored
  // through pointer i. Swapping two entries of the same type in only one array would compile and
  // silently exchange, for example, width and height.
  const std::pair<std::shared_ptr<EffectSettingBase>, const char*> table[] = {
      {anchor, "TransformAnchorPosition"}, {rotation, "TransformRotation"},
      {offset, "TransformCenterOffset"},   {centerRotation, "TransformCenterRotation"},
      {width, "TransformWidthFactor"},     {height, "TransformHeightFactor"},
      {hFlip, "TransformHFlip"},           {vFlip, "TransformVFlip"},
      {sizeRelation, "TransformSizeRelation"}, {rotateRelation, "TransformRotateRelation"},
      {resizeType, "TransformResizeType"},
  };
  uint8_t* indices[] = {&anchorIndex_, &rotationIndex_,     &offsetIndex_,         &centerRotationIndex_,
                        &widthIndex_,  &heightIndex_,       &hFlipIndex_,          &vFlipIndex_,
                        &sizeRelationIndex_, &rotateRelationIndex_, &resizeTypeIndex_};
  for (size_t i = 0; i < std::size(table); ++i) {
    *indices[i] = static_cast<uint8_t>(AddSetting(table[i].first));
    table[i].first->SetBaseInfo(table[i].second, "", "");
    // The two relations change how edits behave, not what the control draws.
    table[i].first->SetAffectGLCtrlGraph(table[i].first != sizeRelation && table[i].first != rotateRelation);
  }

  // Without a configuration the values given above stay: resize about the centre, both relations
  // on.
  CConfigurations* configuration = GetConfiguration();
  if (!configuration) return;
  // A store without "DefPointLine" turns the rotate relation off, unlike no store at all.
  resizeType->SetValue(TimeKey(0.0), configuration->GetInt("ZoomMode", 0) != 0 ? ResizeRefAnchor : ResizeRefCenter);
  sizeRelation->SetValue(TimeKey(0.0), configuration->GetBool("DefLineWH", true));
  rotateRelation->SetValue(TimeKey(0.0), configuration->GetBool("DefPointLine", false));
}

// The pair holds file duration first and block duration second, the order Times() returns, so its
// result can be passed straight back in.
Transformer::Transformer(const BlockEffectTimes& times, std::shared_ptr<TransformerResource> resource,
                         MediaAttribute* owner)
    : Transformer(times.first, times.second, std::move(resource), owner) {}

Transformer::~Transformer() = default;

std::string Transformer::GetGLCtrlName() { return "GLTransformer"; }

GLCtrlBase* Transformer::CreateGLCtrl(std::string name) {
  // An unknown name yields null. Otherwise the caller receives the only pointer to a new control,
  // since the effect keeps none.
  if (name != GetGLCtrlName()) return nullptr;
  return new GLTransformCtrl();
}

std::shared_ptr<Effect> Transformer::Clone(MediaAttribute* parent) {
  return CloneBlockEffect<Transformer, TransformerResource>(*this, parent);
}

// The type asked for in this and the following getters must be the value type the constructor
// registered under that index.
std::shared_ptr<EffectSetting<PairF>> Transformer::GetAnchorPositionSetting() { return GetSetting<PairF>(anchorIndex_); }
std::shared_ptr<EffectSetting<ValueKey>> Transformer::GetRotationSetting() {
  return GetSetting<ValueKey>(rotationIndex_);
}
std::shared_ptr<EffectSetting<PairF>> Transformer::GetCenterOffsetSetting() { return GetSetting<PairF>(offsetIndex_); }
std::shared_ptr<EffectSetting<ValueKey>> Transformer::GetCenterRotationSetting() {
  return GetSetting<ValueKey>(centerRotationIndex_);
}
std::shared_ptr<EffectSetting<ValueKey>> Transformer::GetWidthFactorSetting() {
  return GetSetting<ValueKey>(widthIndex_);
}
std::shared_ptr<EffectSetting<ValueKey>> Transformer::GetHeightFactorSetting() {
  return GetSetting<ValueKey>(heightIndex_);
}
std::shared_ptr<EffectSetting<bool>> Transformer::GetHFlipSetting() { return GetSetting<bool>(hFlipIndex_); }
std::shared_ptr<EffectSetting<bool>> Transformer::GetVFlipSetting() { return GetSetting<bool>(vFlipIndex_); }
std::shared_ptr<EffectSetting<bool>> Transformer::GetSizeRelationSetting() {
  return GetSetting<bool>(sizeRelationIndex_);
}
std::shared_ptr<EffectSetting<bool>> Transformer::GetRotateRelationSetting() {
  return GetSetting<bool>(rotateRelationIndex_);
}
std::shared_ptr<EffectSetting<int>> Transformer::GetResizeTypeSetting() { return GetSetting<int>(resizeTypeIndex_); }
std::shared_ptr<EffectSettingBase> Transformer::GetPrimarySetting() { return GetSettingBase(anchorIndex_); }

std::shared_ptr<VideoStream> Transformer::GetVideoStream() {
  // The result is null without an owning attribute, and also when the attribute's stream is not a
  // video stream; GetSourceAspectRatio then uses its fallback.
  std::shared_ptr<MediaAttribute> attribute = LockParentAttribute();
  // The stream the block plays; the attribute's resource is the file, not a stream.
  return attribute ? std::dynamic_pointer_cast<VideoStream>(attribute->GetStream()) : nullptr;
}

// An explicit override wins over the stream, and the fallback comes last.
ValueKey Transformer::GetSourceAspectRatio(const ValueKey& fallback) {
  if (sourceSizeOverride_) return sourceSizeOverride_->x / sourceSizeOverride_->y;
  if (std::shared_ptr<VideoStream> stream = GetVideoStream()) {
    const double w = stream->Width(), h = stream->Height();
    // A quarter turn swaps the sides: a 1920 x 1080 stream with rotation 90 counts as 1080 / 1920
    // = 0.5625. Width and height are held as doubles so the division keeps its fraction.
    return stream->Rotation() % 180 != 0 ? ValueKey(h / w) : ValueKey(w / h);
  }
  return fallback;
}

// The canvas aspect doubles as the fallback for the source aspect, so with no known source the
// picture fills the canvas at (1, 1) before the factors apply.
PairF Transformer::GetSizeAt(const ValueKey& time, const ValueKey& aspect, bool withFlips) {
  const ValueKey s = GetSourceAspectRatio(aspect);
  // The tighter side gets the full canvas and the other shrinks. A 4:3 picture on a 16:9 canvas
  // gives 1.333 / 1.778 = 0.75, so the size is (0.75, 1).
  PairF size = s < aspect ? PairF(s / aspect, 1.0) : PairF(1.0, aspect / s);
  size.x *= GetWidthFactorSetting()->GetValue(time);
  size.y *= GetHeightFactorSetting()->GetValue(time);
  // The sign carries the mirroring into the drawing; a caller that needs the unmirrored size
  // passes false.
  if (withFlips) {
    if (GetHFlipSetting()->GetValue(time)) size.x = -size.x;
    if (GetVFlipSetting()->GetValue(time)) size.y = -size.y;
  }
  return size;
}

PairF Transformer::GetPositionAt(const ValueKey& time, const ValueKey& aspect, const PairF* anchorOverride) {
  const PairF a = anchorOverride ? *anchorOverride : GetAnchorPositionSetting()->GetValue(time);
  const PairF p = a + GetCenterOffsetSetting()->GetValue(time);
  return Math2D::RotatePoint(a, p, Math2D::DegreeToRadian(GetRotationSetting()->GetValue(time)), aspect);
}

// Only the aspect of the canvas counts here and in GetCanvasSizeAt, so canvases of different pixel
// sizes but equal shape give the same normalised result.
PairF Transformer::GetCanvasPositionAt(const ValueKey& time, const CanvasInfo& canvas, const PairF* anchorOverride) {
  return GetPositionAt(time, canvas.AspectRatio(), anchorOverride);
}

PairF Transformer::GetCanvasSizeAt(const ValueKey& time, const CanvasInfo& canvas, bool withFlips) {
  return GetSizeAt(time, canvas.AspectRatio(), withFlips);
}

// This is the picture's whole turn on screen: "TransformRotation" moves the centre around the
// anchor in GetPositionAt but does not tilt the picture.
ValueKey Transformer::GetSettingValueAt(const ValueKey& time) { return GetCenterRotationSetting()->GetValue(time); }

PairF Transformer::GetAnchorAt(const ValueKey& time) { return GetAnchorPositionSetting()->GetValue(time); }

GLMatrix Transformer::GetMatrices(const ValueKey& time, const PairF& viewPx, const PairF& canvasPx) {
  const CanvasInfo canvas(canvasPx, 1.0);
  const PairF centre = GetCanvasPositionAt(time, canvas);
  const PairF size = GetCanvasSizeAt(time, canvas, true);
  CanvasInfo view(viewPx, 1.0);
  // The view takes the canvas's aspect in place of its own, because centre and size were computed
  // as fractions of that canvas.
  view.SetAspectRatio(canvasPx.x / canvasPx.y);
  return CalcBlockMVP(view, centre, size, Math2D::DegreeToRadian(GetSettingValueAt(time)), false);
}

glm::mat4 Transformer::GetMatrices(const ValueKey& time, const PairF& viewPx, const PairF& canvasPx, bool inverse) {
  // The other overload builds only the forward direction, so the inverse below repeats its setup
  // and asks CalcBlockMVP for it directly. Identity also stands for failure here; a caller that
  // must tell the two apart needs the valid flag of the GLMatrix overload.
  if (!inverse) {
    const GLMatrix matrices = GetMatrices(time, viewPx, canvasPx);
    return matrices.valid ? matrices.matrix() : glm::mat4(1.0f);
  }
  const CanvasInfo canvas(canvasPx, 1.0);
  CanvasInfo view(viewPx, 1.0);
  view.SetAspectRatio(canvasPx.x / canvasPx.y);
  const GLMatrix matrices = CalcBlockMVP(view, GetCanvasPositionAt(time, canvas), GetCanvasSizeAt(time, canvas, true),
                                         Math2D::DegreeToRadian(GetSettingValueAt(time)), true);
  return matrices.valid ? matrices.matrix() : glm::mat4(1.0f);
}

std::shared_ptr<VideoFrame> Transformer::Render(std::shared_ptr<UniversalInfo> info,
                                                std::vector<std::shared_ptr<MediaFrame>> frames) {
  // Each step tolerates a null before it, so a non-null fbo below proves that info, device and
  // painter exist.
  GLDevice* device = info ? info->device : nullptr;
  GLPainter* painter = device ? device->Painter() : nullptr;
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  // The source is fetched before the fbo check, so without a painter the block still delivers its
  // picture, only unplaced.
  std::shared_ptr<VideoFrame> source = PassThroughFrame(device, frames, true, nullptr);
  if (!source) return nullptr;
  if (!fbo) return source;

  const PairF canvasSize = info->CanvasSize();
  // Geometry and drawing follow the first view's aspect while the output frame has the canvas's
  // pixel size. With a 1920 x 1080 first view and a 960 x 540 canvas both aspects are 1.778, and
  // the fractions place the picture alike at half the pixels.
  const PairF reference(info->firstViewWidth, info->firstViewHeight);
  std::shared_ptr<VideoFrame> out = device->GetTempFrame(canvasSize, 2);
  CanvasInfo drawCanvas(canvasSize, 1.0);
  drawCanvas.SetAspectRatio(reference.x / reference.y);
  if (!out || !fbo->AttachShared(out, true)) return source;

  // The anchor setting supplies the time conversion for every value read below, which works
  // because the constructor gave all settings the same time frame.
  const ValueKey t = info->FilterTime(GetPrimarySetting());
  const CanvasInfo geometry(reference, 1.0);
  const PairF centre = GetCanvasPositionAt(t, geometry);
  const PairF size = GetCanvasSizeAt(t, geometry, true);
  // The rotation is passed in degrees as stored, while CalcBlockMVP is given radians. The flipped
  // size is used, so mirroring needs no separate step.
  painter->RenderTextureMatrix(source->Texture(), centre, size, GetSettingValueAt(t), drawCanvas, 1.0, true);
  // Unbinding must come after the draw and before the frame is handed on, so that later drawing
  // does not land in it.
  fbo->Unbind(true);
  return out;
}
