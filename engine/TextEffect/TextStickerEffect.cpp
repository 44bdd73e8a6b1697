/*
 * Plays an animation as a sticker that can be placed, scaled, turned, sped up and looped. Render
 * loads the file on first use, records the frame sizes in animation_, builds a matrix from the
 * settings and draws the picture for the current time into a temporary frame. The recorded sizes
 * are shared state: transformAtTime and setTransformAtTime need them to convert between scale
 * settings and normalised sizes, so a frame has to be rendered before those sizes mean anything.
 * Settings are addressed by index, in the order InitSettings adds them.
 */
#include "TextEffect/TextStickerEffect.h"

#include <algorithm>
#include <cmath>

#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "TextEffect/TextResource.h"
#include "TextEffect/TextTransformCtrl.h"
#include "canvas/Image.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

constexpr const char* kTextStickerEffectGroup = "text_sticker";

// The range starts at 1e-4, so the -1 passed by InitSettings lies outside it and marks a scale
// that has not been fitted yet; MatrixAt tests for that.
std::shared_ptr<LinearDynamicSetting<ValueKey>> MakeScale(const char* id, const char* key, const TimeKey& duration,
                                                          double value, Effect* parent) {
  auto s = std::make_shared<LinearDynamicSetting<ValueKey>>(REFERENCE_SOURCE_BLOCK_TIME, duration, ValueKey(value),
                                                            ValueKey(1e-4), ValueKey(10.0), ValueKey(0.01), parent);
  s->SetBaseInfo(id, TextTranslate(kTextStickerEffectGroup, key), "");
  s->SetAffectGLCtrlGraph(true);
  return s;
}

}  // namespace

TextStickerEffect::TextStickerEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner,
                                     const TimeKey& duration)
    : TextEffectBase(std::move(resource), owner), duration_(duration) {
  InitSettings(duration);
}

TextStickerEffect::~TextStickerEffect() = default;

// The order of the AddSetting calls gives the indices: 0 position, 1 width scale, 2 height scale,
// 3 keep aspect, 4 angle, 5 speed, 6 loop. The methods below use these numbers directly.
void TextStickerEffect::InitSettings(const TimeKey& d) {
  auto position = std::make_shared<LinearDynamicSetting<PixPos>>(REFERENCE_SOURCE_BLOCK_TIME, d, PixPos(0.5f, 0.5f),
                                                                 PixPos(0, 0), PixPos(1, 1), PixPos(0.01f, 0.01f), this);
  position->SetBaseInfo("sticker-position-option", TextTranslate(kTextStickerEffectGroup, "Position"), "");
  position->SetAffectGLCtrlGraph(true);
  AddSetting(position);
  AddSetting(MakeScale("sticker-hscale-option", "Width Scale", d, -1.0, this));
  AddSetting(MakeScale("sticker-vscale-option", "Height Scale", d, -1.0, this));
  auto keep = std::make_shared<EffectSetting<bool>>(REFERENCE_SOURCE_BLOCK_TIME, d, true, nullptr, nullptr, nullptr, this);
  keep->SetBaseInfo("sticker-scale-keepaspect-option", TextTranslate(kTextStickerEffectGroup, "Keep Aspect"), "");
  AddSetting(keep);
  auto angle = std::make_shared<LinearDynamicSetting<Angle>>(REFERENCE_SOURCE_BLOCK_TIME, d, Angle(0), Angle(-3600),
                                                             Angle(3600), Angle(0.01f), this);
  angle->SetBaseInfo("sticker-angle-option", TextTranslate(kTextStickerEffectGroup, "Angle"), "");
  angle->SetAffectGLCtrlGraph(true);
  AddSetting(angle);
  auto speed = std::make_shared<EffectSetting<ValueKey>>(REFERENCE_SOURCE_BLOCK_TIME, d, ValueKey(1.0),
                                                         std::make_shared<const ValueKey>(0.1),
                                                         std::make_shared<const ValueKey>(10.0),
                                                         std::make_shared<const ValueKey>(0.01), this);
  speed->SetBaseInfo("sticker-speed-option", TextTranslate(kTextStickerEffectGroup, "Speed Up"), "");
  speed->SetAffectGLCtrlGraph(true);
  AddSetting(speed);
  auto loop = std::make_shared<EffectSetting<bool>>(REFERENCE_SOURCE_BLOCK_TIME, d, false, nullptr, nullptr, nullptr, this);
  loop->SetBaseInfo("sticker-loop-option", TextTranslate(kTextStickerEffectGroup, "Loop"), "");
  AddSetting(loop);
}

// Returns a copy of the list made under the lock, so a caller can walk it while StickerFitScale
// swaps entries 1 and 2.
std::vector<std::shared_ptr<EffectSettingBase>> TextStickerEffect::GetSettings() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return settings;
}

// An empty path or a file that does not load leaves animation_ without a player, so the next
// Render tries again. The player is moved in last, since the values above are read through it.
void TextStickerEffect::LoadAnimation() {
  auto* resource = dynamic_cast<TextResource*>(GetResource().get());
  if (resource == nullptr || resource->GetStyleFile().empty()) return;
  std::shared_ptr<canvas::LottieAnimation> loaded = canvas::LottieAnimation::FromFile(resource->GetStyleFile());
  if (!loaded) return;
  animation_.fps = loaded->FrameRate();
  animation_.duration = loaded->Duration();
  animation_.width = static_cast<float>(loaded->Width());
  animation_.height = static_cast<float>(loaded->Height());
  animation_.animation = std::move(loaded);
}

double TextStickerEffect::Progress(double timeMs, double durationSeconds, double speed, bool loop) {
  // An animation without length has one frame to show.
  if (!(durationSeconds > 0) || !(speed > 0)) return 0.0;
  // Speed shortens the playing time: 2 s at speed 2 last 1 s. At 1500 ms that gives p = 1.5, which
  // is held at 1.0 without looping and becomes 0.5 with it.
  double p = (timeMs / 1000.0) / (durationSeconds * (1.0 / speed));
  if (!loop) return std::min(p, 1.0);
  return p - std::trunc(p);
}

// Each factor makes one side fill 80 percent of the reference, and the one nearer to 1 is taken,
// not the smaller. For a 500 x 400 animation in 1000 x 1000, kx is 1.6 and ky 2.0, so 1.6 wins; a
// tie goes to ky.
float TextStickerEffect::StickerFitScale(float referenceWidth, float referenceHeight) {
  if (GetSettings().size() <= 4 || !animation_.animation) return 1.0f;
  const float kx = referenceWidth * 0.8f / animation_.width;
  const float ky = referenceHeight * 0.8f / animation_.height;
  const float fit = std::fabs(kx - 1.0f) < std::fabs(ky - 1.0f) ? kx : ky;
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const TimeKey duration = settings[1]->GetDuration();
  // New setting objects replace the unfitted ones, and as their value is no longer negative,
  // MatrixAt does not fit again. Pointers taken earlier to the old objects no longer reach this
  // effect's settings.
  settings[1] = MakeScale("sticker-hscale-option", "Width Scale", duration, fit, this);
  settings[2] = MakeScale("sticker-vscale-option", "Height Scale", duration, fit, this);
  return fit;
}

// Scales are relative to the reference view, so a frame of another size needs this ratio: canvas
// 1920 x 1080 with reference 960 x 540 gives 2 on both axes. An unset reference gives 1, which
// avoids dividing by zero.
brevanto::Size TextStickerEffect::BaseScale() const {
  const StickerAnimation& a = animation_;
  if (a.effectSize.width == a.canvasSize.width && a.effectSize.height == a.canvasSize.height &&
      a.referenceSize.width > 0 && a.referenceSize.height > 0) {
    return {a.canvasSize.width / a.referenceSize.width, a.canvasSize.height / a.referenceSize.height};
  }
  return {1.0f, 1.0f};
}

// The unscaled animation as a fraction of the view: 480 wide against a reference of 960 is 0.5.
// Render sets effect and canvas size alike, so after a frame the reference is the divisor.
brevanto::Size TextStickerEffect::StickerSize() const {
  const StickerAnimation& a = animation_;
  const bool same = a.effectSize.width == a.canvasSize.width && a.effectSize.height == a.canvasSize.height;
  const brevanto::Size by = same ? a.referenceSize : a.effectSize;
  // Before a frame was drawn there is no size to relate to: report none.
  if (by.width <= 0 || by.height <= 0) return {0, 0};
  return {a.width / by.width, a.height / by.height};
}

canvas::Matrix TextStickerEffect::MatrixAt(const TimeKey& time, float width, float height) {
  const PixPos position = getSettingValueAtTime<PixPos>(time, 0);
  const Angle angle = getSettingValueAtTime<Angle>(time, 4);
  double sx = getSettingValueAtTime<ValueKey>(time, 1).Value();
  double sy = getSettingValueAtTime<ValueKey>(time, 2).Value();
  // One negative scale is enough to fit both axes, which then share a single factor.
  if (sx < 0 || sy < 0) {
    const double fit = StickerFitScale(animation_.referenceSize.width, animation_.referenceSize.height);
    sx = sy = fit;
  }
  const brevanto::Size b = BaseScale();
  // Read from the right: the animation's centre goes to the origin, so scaling and turning happen
  // about it, and then it moves to the position. Settings have y up, so it is flipped: 0.25 in a
  // height of 1080 lands at 810.
  return canvas::Matrix::Translate(position.x * width, (1.0 - position.y) * height) *
         canvas::Matrix::RotateDegrees(angle.angle) * canvas::Matrix::Scale(b.width * sx, b.height * sy) *
         canvas::Matrix::Translate(-animation_.width / 2.0, -animation_.height / 2.0);
}

std::shared_ptr<VideoFrame> TextStickerEffect::Render(std::shared_ptr<UniversalInfo> info,
                                                      std::vector<std::shared_ptr<MediaFrame>>) {
  std::lock_guard<std::mutex> sticker(stickerMutex_);
  if (!animation_.animation) LoadAnimation();
  if (!animation_.animation || !info || info->device == nullptr) return nullptr;
  const float w = static_cast<float>(info->canvasWidth), h = static_cast<float>(info->canvasHeight);
  // The sizes must be stored before MatrixAt runs, which reads them through BaseScale and
  // StickerFitScale.
  animation_.effectSize = {w, h};
  animation_.canvasSize = {w, h};
  animation_.referenceSize = {static_cast<float>(info->firstViewWidth), static_cast<float>(info->firstViewHeight)};
  const TimeKey time = info->FilterTime(GetSettingBase(0));
  const double speed = getSettingValueAtTime<ValueKey>(time, 5).Value();
  const bool loop = getSettingValueAtTime<bool>(time, 6);
  const canvas::Matrix m = MatrixAt(time, w, h);

  GLDevice* device = info->device;
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  if (fbo == nullptr || w <= 0 || h <= 0) return nullptr;
  const PlayerColorF clear(0, 0, 0, 0);
  auto a = device->GetTempFrame(PairF(w, h), PIXEL_FORMAT_RGBA);
  if (!a || !fbo->AttachSharedAndClear(a, clear)) return nullptr;
  // If no surface or picture can be had, the cleared, transparent frame is still returned.
  SeekAndDraw(fbo->Id(), static_cast<int>(w), static_cast<int>(h), time, speed, loop, m);
  fbo->Unbind(true);
  if (!Texture2D::IsDefaultCanvasHDR()) return a;
  auto b = device->GetTempFrame(PairF(w, h), PIXEL_FORMAT_RGBA_HALF);
  if (!b || !fbo->AttachSharedAndClear(b, clear)) return nullptr;
  painter->ConvertToCanvas(a->Texture(), nullptr, nullptr);
  fbo->Unbind(true);
  return b;
}

void TextStickerEffect::SeekAndDraw(uint32_t fbo, int width, int height, const TimeKey& time, double speed, bool loop,
                                    const canvas::Matrix& m) {
  if (surface_.MakeSurface(fbo, width, height, 0)) {
    canvas::LottieAnimation& player = *animation_.animation;
    const double p = Progress(time.Value(), animation_.duration, speed, loop);
    const size_t frame = player.FrameAtProgress(p);
    // Rendered at the size the matrix scales it to (never above the frame), then turned and
    // placed by the rest of the matrix.
    const double scaledW = animation_.width * m.ScaleX(), scaledH = animation_.height * m.ScaleY();
    // At least 1 pixel, so a tiny scale still asks for a valid size, and at most the frame: 500
    // wide at scale 4 on a 1280 frame is rendered at 1280, and the matrix stretches it to 2000.
    const int rw = std::clamp(static_cast<int>(std::lround(scaledW)), 1, width);
    const int rh = std::clamp(static_cast<int>(std::lround(scaledH)), 1, height);
    if (auto image = player.Render(frame, rw, rh)) {
      canvas::Canvas2D* c = surface_.Canvas();
      // The picture covers the animation's own box; the matrix scales, turns and places it.
      c->SetMatrix(m);
      c->DrawImageRect(*image, canvas::RectF{0, 0, animation_.width, animation_.height}, false);
      c->SetMatrix(canvas::Matrix());
    }
  }
  surface_.Finish();
}

std::shared_ptr<Effect> TextStickerEffect::Clone(MediaAttribute* parent) {
  auto list = GetSettings();
  const TimeKey duration = list.empty() ? duration_ : list.front()->GetDuration();
  auto copy = std::make_shared<TextStickerEffect>(GetResource(), parent, duration);
  copy->Copy(SharedFromThis());
  return copy;
}

bool TextStickerEffect::Copy(std::shared_ptr<Effect> source) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  const bool result = Effect::Copy(source);
  if (auto* other = dynamic_cast<TextStickerEffect*>(source.get()); result && other && other != this) {
    // The player is not shared between effects. The local copy drops its reference to the source's
    // player and takes this effect's own, so the assignment brings over the sizes and timing and
    // leaves a player that is already loaded in place.
    StickerAnimation values = other->animation_;
    values.animation.reset();  // the copy loads its own on its first render
    values.animation.swap(animation_.animation);
    animation_ = values;
  }
  return result;
}

GLCtrlBase* TextStickerEffect::CreateGLCtrl(std::string) { return new TextTransformCtrl(); }

void TextStickerEffect::beginControlEdit() { BeginContinuousSetting("__sticker_control__"); }

// The edit is closed in both cases, but a discarded one hands back no command to push for undo.
std::shared_ptr<AttributeCommand> TextStickerEffect::endControlEdit(bool keep) {
  auto command = EndContinuousSetting(keep);
  return keep ? command : nullptr;
}

// Scale times unscaled fraction gives the normalised size: scale 0.5 and fraction 0.5 make 0.25.
// Before the first frame both sizes come out as zero.
void TextStickerEffect::transformAtTime(TextCtrlParams& params, const TimeKey& time) {
  const brevanto::Size size = StickerSize();
  const PixPos position = getSettingValueAtTime<PixPos>(time, 0);
  params.angle = getSettingValueAtTime<Angle>(time, 4).angle;
  params.position[0] = position.x;
  params.position[1] = position.y;
  params.size[0] = static_cast<float>(getSettingValueAtTime<ValueKey>(time, 1).Value() * size.width);
  params.size[1] = static_cast<float>(getSettingValueAtTime<ValueKey>(time, 2).Value() * size.height);
  params.anchor[0] = position.x;
  params.anchor[1] = position.y;
  params.anchorAngle = 0;
}

// Inverse of transformAtTime: a size of 0.25 over a fraction of 0.5 writes back scale 0.5.
// Position and angle need no sticker size and are written in any case.
void TextStickerEffect::setTransformAtTime(const TextCtrlParams& params, const TimeKey& time) {
  setSettingValueAtTime<PixPos>(PixPos(params.position[0], params.position[1]), time, 0);
  setSettingValueAtTime<Angle>(Angle(params.angle), time, 4);
  const brevanto::Size size = StickerSize();
  // Without a drawn frame there is no sticker size to divide by: the scales stay.
  if (size.width > 0) setSettingValueAtTime<ValueKey>(ValueKey(params.size[0] / size.width), time, 1);
  if (size.height > 0) setSettingValueAtTime<ValueKey>(ValueKey(params.size[1] / size.height), time, 2);
}
