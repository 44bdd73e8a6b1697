/*
 * Turns keyframed settings into a frame with a stroked polyline. The constructor fills the
 * inherited settings list, first the fixed options and then the points found in the resource's
 * item, and later code addresses them by index, so the order of creation is a contract. Render
 * reads the settings for one moment into a local ShapeRenderState, adds the sizes, builds the path
 * and strokes shadow, border and line into a temporary frame. The on-screen control works on the
 * same point settings through PointsAt and SetPointsAt, between beginControlEdit and
 * endControlEdit.
 */
#include "TextEffect/TextShapeEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Base/Easing.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "PluginManager/PluginOptions.h"
#include "PluginManager/PluginResItem.h"
#include "TextEffect/TextResource.h"
#include "TextEffect/TextShapeCtrl.h"
#include "TextEngine/ColorMarkup.h"
#include "TextEngine/FontManager.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

constexpr const char* kTextShapeEffectGroup = "text_shape";
// InitSettings adds exactly 15 settings, indices 0 to 14, so point n sits at 15 + n. Adding or
// removing a fixed setting there means changing this value and the literal indices in ReadState
// and LineSizeAndClosedAt.
constexpr size_t kFirstPoint = 15;

uint32_t Argb(const ColorValue& c) { return brevanto::PackARGB(c.a, c.r, c.g, c.b); }

template <typename S>
std::shared_ptr<S> Named(std::shared_ptr<S> s, const char* id, const char* name) {
  s->SetBaseInfo(id, TextTranslate(kTextShapeEffectGroup, name), "");
  return s;
}

// Shared by the three stroke passes, which add their own colour and width. With fill on, the
// shadow, border and line passes each fill the interior as well as stroke it.
canvas::Paint MakeShapePaint(const ShapeRenderState& state) {
  canvas::Paint paint;
  paint.antialias = true;
  paint.join = canvas::Join::kRound;
  paint.cap = canvas::Cap::kRound;
  paint.blend = canvas::BlendMode::kSrcOver;
  paint.style = state.fill ? canvas::PaintStyle::kStrokeAndFill : canvas::PaintStyle::kStroke;
  return paint;
}

}  // namespace

const std::vector<int>& ShapeTweenTypes() {
  static const std::vector<int> types = [] {
    std::vector<int> t;
    for (int i = 240; i <= 270; ++i) t.push_back(i);
    return t;
  }();
  return types;
}

TextShapeEffect::TextShapeEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner,
                                 const TimeKey& duration)
    : TextEffectBase(std::move(resource), owner), duration_(duration) {
  InitFromResource(duration);
}

TextShapeEffect::~TextShapeEffect() = default;

// Rebuilds the list from nothing, because indices must start at 0 again. A missing resource or an
// item of another kind still yields the fixed settings, with closing on and no points, and Render
// then returns no frame.
void TextShapeEffect::InitFromResource(const TimeKey& duration) {
  settings.clear();
  auto* resource = dynamic_cast<TextResource*>(GetResource().get());
  PluginItem* item = resource ? FindTextItemByName(resource->GetItemName()) : nullptr;
  bool autoClose = true;
  if (auto* res = dynamic_cast<PluginResItem*>(item)) {
    for (PluginOptions* option : res->mOptions) {
      auto* flag = dynamic_cast<PluginOptionsBool*>(option);
      if (flag == nullptr) continue;
      // The first boolean option whose title or uuid matches, ignoring case, decides; without one
      // the shape closes by default.
      if (brevanto::equal_ignore_case(flag->mTitle, "auto_close") || brevanto::equal_ignore_case(flag->mUuid, "auto_close")) {
        autoClose = flag->mDefault;
        break;
      }
    }
  }
  InitSettings(duration, autoClose);
  PointSettings(duration, item);
}

void TextShapeEffect::InitSettings(const TimeKey& d, bool autoClose) {
  const auto ref = REFERENCE_SOURCE_BLOCK_TIME;
  auto colour = [&](const char* id, const char* name, ColorValue value) {
    AddSetting(Named(std::make_shared<LinearDynamicSetting<ColorValue>>(ref, d, value, nullptr, nullptr, nullptr, this),
                     id, name));
  };
  auto key = [&](const char* id, const char* name, double value, double lo, double hi, double step) {
    AddSetting(Named(std::make_shared<LinearDynamicSetting<ValueKey>>(ref, d, ValueKey(value), ValueKey(lo),
                                                                      ValueKey(hi), ValueKey(step), this),
                     id, name));
  };
  auto flag = [&](const char* id, const char* name, bool value) {
    AddSetting(Named(std::make_shared<EffectSetting<bool>>(ref, d, value, nullptr, nullptr, nullptr, this), id, name));
  };
  colour("shape-line-color", "Line Color", ColorValue(255, 255, 255, 255));
  key("shape-line-size", "Line Size", 5, 0, 200, 1);
  AddSetting(Named(std::make_shared<SimpleDynamicSetting<bool>>(ref, d, false, this), "shape-border-fill", "Fill"));
  flag("shape-path-animate", "Animate", false);
  AddSetting(Named(std::make_shared<EffectSetting<int>>(ref, d, 240, nullptr, nullptr, nullptr, this),
                   "shape-path-tween-type", "Animate Type"));
  AddSetting(Named(std::make_shared<EffectSetting<ValueKey>>(ref, d, ValueKey(1.0), std::make_shared<const ValueKey>(0.0),
                                                             std::make_shared<const ValueKey>(5.0),
                                                             std::make_shared<const ValueKey>(0.01), this),
                   "shape-path-tween-time", "Animate Time"));
  flag("shape-border-enable", "Enable", false);
  colour("shape-border-color", "Border Color", ColorValue(128, 128, 128, 128));
  key("shape-border-size", "Border Size", 3, 0, 100, 1);
  flag("shape-shadow-enable", "Enable", false);
  colour("shape-shadow-color", "Color", ColorValue(0, 0, 0, 255));
  key("shape-shadow-blur", "Blur", 53, 0, 100, 1);
  key("shape-shadow-dist", "Distance", 0, 0, 999, 0.001);
  AddSetting(Named(std::make_shared<LinearDynamicSetting<Angle>>(ref, d, Angle(0), nullptr, nullptr,
                                                                 std::make_shared<const Angle>(0.001f), this),
                   "shape-shadow-angle", "Angle"));
  AddSetting(Named(std::make_shared<SimpleDynamicSetting<bool>>(ref, d, autoClose, this), "shape-auto-close", "Close"));
}

// Must run after InitSettings so that the first point lands at kFirstPoint. Options that are not
// positions are skipped without using up a number: position, flag, position become points 0 and 1.
void TextShapeEffect::PointSettings(const TimeKey& d, PluginItem* item) {
  auto* res = dynamic_cast<PluginResItem*>(item);
  if (res == nullptr) return;
  int n = 0;
  for (PluginOptions* option : res->mOptions) {
    auto* pos = dynamic_cast<PluginOptionsPos*>(option);
    if (pos == nullptr) continue;
    char id[32];
    std::snprintf(id, sizeof(id), "shape-point-idx-%d", n);
    auto point = std::make_shared<LinearDynamicSetting<PixPos>>(REFERENCE_SOURCE_BLOCK_TIME, d,
                                                                PixPos(pos->mDefault.x, pos->mDefault.y), nullptr,
                                                                nullptr, std::make_shared<const PixPos>(0.01f, 0.01f), this);
    point->SetBaseInfo(id, TextTranslate(kTextShapeEffectGroup, "Point") + " " + std::to_string(n), "");
    point->SetVisible(true);
    point->SetUniformName("");
    point->SetEffectEnableSetting(false);
    point->SetAffectDataOrgnization(false);
    point->SetAffectTimelineBlock(false);
    point->SetAffectGLCtrlGraph(true);
    AddSetting(point);
    ++n;
  }
}

std::vector<std::shared_ptr<LinearDynamicSetting<PixPos>>> TextShapeEffect::PointSettingList() {
  std::vector<std::shared_ptr<LinearDynamicSetting<PixPos>>> out;
  for (size_t i = kFirstPoint; i < settings.size(); ++i) {
    out.push_back(std::dynamic_pointer_cast<LinearDynamicSetting<PixPos>>(settings[i]));
  }
  return out;
}

void TextShapeEffect::LineSizeAndClosedAt(double& lineSize, bool& closed, const TimeKey& time) {
  lineSize = getSettingValueAtTime<ValueKey>(time, 1).Value();
  closed = getSettingValueAtTime<bool>(time, 14);
}

// Scales the normalised points to the given size and keeps y pointing up, unlike ReadState: at
// size 200 x 100 the point (0.5, 0.25) becomes (100, 25).
void TextShapeEffect::PointsAt(std::vector<glm::vec2>& out, brevanto::Size size, const TimeKey& time) {
  out.clear();
  for (size_t i = kFirstPoint; i < settings.size(); ++i) {
    const PixPos p = getSettingValueAtTime<PixPos>(time, i);
    out.emplace_back(p.x * size.width, p.y * size.height);
  }
}

// Expects normalised points, as PointsAt gives them for size 1 x 1. The shorter list sets the end:
// surplus points are dropped, and settings without a matching point keep their value.
void TextShapeEffect::SetPointsAt(const std::vector<glm::vec2>& points, const TimeKey& time) {
  for (size_t n = 0; n < points.size() && kFirstPoint + n < settings.size(); ++n) {
    setSettingValueAtTime<PixPos>(PixPos(points[n].x, points[n].y), time, kFirstPoint + n);
  }
}

// Takes one snapshot, so the drawing code needs no further access to the settings. The two sizes
// are left alone and have to be set before a path is built.
void TextShapeEffect::ReadState(ShapeRenderState& s, const TimeKey& t) {
  s.lineColor = Argb(getSettingValueAtTime<ColorValue>(t, 0));
  s.lineSize = getSettingValueAtTime<ValueKey>(t, 1).ToFloat();
  s.fill = getSettingValueAtTime<bool>(t, 2);
  s.animate = getSettingValueAtTime<bool>(t, 3);
  s.tweenType = getSettingValueAtTime<int>(t, 4);
  s.tweenTime = getSettingValueAtTime<ValueKey>(t, 5).ToFloat() * 1000.0f;
  s.borderEnabled = getSettingValueAtTime<bool>(t, 6);
  s.borderColor = Argb(getSettingValueAtTime<ColorValue>(t, 7));
  s.borderSize = getSettingValueAtTime<ValueKey>(t, 8).ToFloat();
  s.shadowEnabled = getSettingValueAtTime<bool>(t, 9);
  s.shadowColor = Argb(getSettingValueAtTime<ColorValue>(t, 10));
  s.shadowBlur = getSettingValueAtTime<ValueKey>(t, 11).ToFloat();
  s.shadowDistance = getSettingValueAtTime<ValueKey>(t, 12).ToFloat();
  s.shadowAngle = getSettingValueAtTime<Angle>(t, 13).angle;
  s.closed = getSettingValueAtTime<bool>(t, 14);
  s.path = canvas::Path();
  s.points.clear();
  for (size_t i = kFirstPoint; i < settings.size(); ++i) {
    const PixPos p = getSettingValueAtTime<PixPos>(t, i);
    // Settings have y up and the canvas has y down, so a point at y 0.25 is drawn at 0.75 of the
    // height from the top.
    s.points.push_back({p.x, 1.0f - p.y});
  }
}

void TextShapeEffect::BuildPath(ShapeRenderState& s) {
  s.path = canvas::Path();
  const float w = s.targetSize.width, h = s.targetSize.height;
  for (size_t i = 0; i < s.points.size(); ++i) {
    if (i == 0) {
      s.path.MoveTo(s.points[i].x * w, s.points[i].y * h);
    } else {
      s.path.LineTo(s.points[i].x * w, s.points[i].y * h);
    }
  }
  if (s.closed && s.points.size() > 2) s.path.Close();
}

// Reveals the path by length, not by point count. In an open shape, points (0, 0), (0.6, 0), (0.6,
// 0.2) have edges 0.6 and 0.2, together 0.8, so the second begins at 0.75. An eased progress of
// 0.875 falls halfway into it, f = 0.125 / 0.25 = 0.5, and the stroke ends at (0.6, 0.1) before
// scaling to the target.
void TextShapeEffect::BuildAnimatedPath(ShapeRenderState& s, double timeMs) {
  s.path = canvas::Path();
  if (s.points.empty() || !(s.tweenTime > 0)) return;
  const double progress = timeMs / s.tweenTime;
  const double e = EaseValue(ValueKey(progress), s.tweenType).Value();
  std::vector<brevanto::Point> pts = s.points;
  // Repeating the first point turns the closing side into an ordinary edge, so it grows like the
  // others.
  if (s.closed) pts.push_back(pts.front());
  if (pts.size() < 2) return;
  std::vector<double> d, start;
  double total = 0;
  for (size_t j = 0; j + 1 < pts.size(); ++j) {
    const double len = std::hypot(pts[j + 1].x - pts[j].x, pts[j + 1].y - pts[j].y);
    start.push_back(total);
    d.push_back(len);
    total += len;
  }
  if (!(total > 0)) return;  // nothing to reveal
  const size_t edges = d.size();
  size_t k = edges;
  // An eased value outside 0 to 1 uses the first or last edge, and f below 0 or above 1 then
  // extends the line beyond that edge's end point.
  if (e <= 0) {
    k = 0;
  } else if (e > 1) {
    k = edges - 1;
  } else {
    for (size_t j = 0; j < edges; ++j) {
      // Open at the start and closed at the end, so a value on a corner belongs to the edge that
      // ends there, and an edge of length zero never matches.
      if (start[j] / total < e && e <= (start[j] + d[j]) / total) {
        k = j;
        break;
      }
    }
  }
  // Either no edge matched, or the chosen one has length zero and f would divide by it; the path
  // is left empty.
  if (k == edges || d[k] == 0) return;
  const float w = s.targetSize.width, h = s.targetSize.height;
  s.path.MoveTo(pts[0].x * w, pts[0].y * h);
  for (size_t j = 1; j <= k; ++j) s.path.LineTo(pts[j].x * w, pts[j].y * h);
  const double f = (e - start[k] / total) / (d[k] / total);
  const double x = pts[k].x + (pts[k + 1].x - pts[k].x) * f, y = pts[k].y + (pts[k + 1].y - pts[k].y) * f;
  s.path.LineTo(x * w, y * h);
}

// From the tween time on, the full path is used, closed where asked. The drawing order matters:
// the line goes last, over the wider border, and both cover the shadow.
void TextShapeEffect::DrawShape(ShapeRenderState& s, canvas::Canvas2D& c, double timeMs) {
  if (s.animate && timeMs < s.tweenTime) {
    BuildAnimatedPath(s, timeMs);
  } else {
    BuildPath(s);
  }
  // Widths are given for the reference view, so they follow the mean of both ratios: 2 across and
  // 1 down gives 1.5, and a line of size 4 is stroked 6 wide.
  const float scale = (s.targetSize.width / s.referenceSize.width + s.targetSize.height / s.referenceSize.height) / 2;
  DrawShadow(s, c, scale);
  DrawBorder(s, c, scale);
  DrawLine(s, c, scale);
}

void TextShapeEffect::DrawLine(const ShapeRenderState& s, canvas::Canvas2D& c, float scale) {
  if (s.lineSize < 0.01f) return;
  canvas::Paint paint = MakeShapePaint(s);
  paint.colour = s.lineColor;
  paint.strokeWidth = s.lineSize * scale;
  c.Save();
  c.DrawPath(s.path, paint);
  c.Restore();
}

void TextShapeEffect::DrawBorder(const ShapeRenderState& s, canvas::Canvas2D& c, float scale) {
  if (!s.borderEnabled || s.borderSize < 0.01f) return;
  canvas::Paint paint = MakeShapePaint(s);
  paint.colour = s.borderColor;
  paint.strokeWidth = (s.lineSize + s.borderSize) * scale;
  c.Save();
  c.DrawPath(s.path, paint);
  c.Restore();
}

void TextShapeEffect::DrawShadow(const ShapeRenderState& s, canvas::Canvas2D& c, float scale) {
  if (!s.shadowEnabled) return;
  canvas::Paint paint = MakeShapePaint(s);
  paint.colour = s.shadowColor;
  paint.strokeWidth = (s.lineSize + s.borderSize) * scale;
  if (s.shadowBlur > 0) paint.blurSigma = s.shadowBlur;
  // With angle 0 and distance 10, a is 90 degrees, dx about 0 and dy 10, so the copy moves 10
  // units up before scaling; angle 90 moves it right. The matrix is set between Save and Restore
  // so that border and line stay unshifted.
  const double a = (s.shadowAngle + 90.0) * M_PI / 180.0;
  const double dx = s.shadowDistance * std::cos(a), dy = s.shadowDistance * std::sin(a);
  c.Save();
  c.SetMatrix(canvas::Matrix::Translate(-dx * scale, -dy * scale));
  c.DrawPath(s.path, paint);
  c.Restore();
}

bool TextShapeEffect::DrawInto(uint32_t fbo, int width, int height, ShapeRenderState& state, double timeMs) {
  const bool made = surface_.MakeSurface(fbo, width, height, 0);
  if (made) DrawShape(state, *surface_.Canvas(), timeMs);
  surface_.Finish();
  return made;
}

std::shared_ptr<VideoFrame> TextShapeEffect::Render(std::shared_ptr<UniversalInfo> info,
                                                    std::vector<std::shared_ptr<MediaFrame>>) {
  if (!info || info->device == nullptr || settings.empty()) return nullptr;
  const TimeKey time = info->FilterTime(GetSettingBase(0));
  ShapeRenderState state;
  ReadState(state, time);
  // The reference is the view the shape was laid out for; the target is the texture drawn.
  state.referenceSize = {static_cast<float>(info->firstViewWidth), static_cast<float>(info->firstViewHeight)};
  state.targetSize = {static_cast<float>(info->canvasWidth), static_cast<float>(info->canvasHeight)};
  if (state.points.empty()) return nullptr;
  const int w = static_cast<int>(state.targetSize.width), h = static_cast<int>(state.targetSize.height);
  GLDevice* device = info->device;
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  if (fbo == nullptr || w <= 0 || h <= 0) return nullptr;
  const PlayerColorF clear(0, 0, 0, 0);
  auto a = device->GetTempFrame(PairF(w, h), PIXEL_FORMAT_RGBA);
  if (!a || !fbo->AttachSharedAndClear(a, clear)) return nullptr;
  const bool drawn = DrawInto(fbo->Id(), w, h, state, time.Value());
  fbo->Unbind(true);
  if (!drawn) return nullptr;
  // The shape is drawn as plain RGBA first. For an HDR canvas it is converted into a second,
  // half-float frame, with the first one unbound and kept alive as the source texture.
  if (!Texture2D::IsDefaultCanvasHDR()) return a;
  auto b = device->GetTempFrame(PairF(w, h), PIXEL_FORMAT_RGBA_HALF);
  if (!b || !fbo->AttachSharedAndClear(b, clear)) return nullptr;
  painter->ConvertToCanvas(a->Texture(), nullptr, nullptr);
  fbo->Unbind(true);
  return b;
}

// The constructor rebuilds the settings from the resource, so the new object has its own list
// before Copy runs. The duration comes from the first setting; duration_ serves only when there is
// none.
std::shared_ptr<Effect> TextShapeEffect::Clone(MediaAttribute* parent) {
  const TimeKey duration = settings.empty() ? duration_ : settings.front()->GetDuration();
  auto copy = std::make_shared<TextShapeEffect>(GetResource(), parent, duration);
  copy->Copy(SharedFromThis());
  return copy;
}

bool TextShapeEffect::Copy(std::shared_ptr<Effect> source) { return Effect::Copy(source); }

GLCtrlBase* TextShapeEffect::CreateGLCtrl(std::string) { return new TextShapeCtrl(); }

void TextShapeEffect::beginControlEdit() { BeginContinuousSetting("__shape_control__"); }

std::shared_ptr<AttributeCommand> TextShapeEffect::endControlEdit(bool keep) { return EndContinuousSetting(keep); }
