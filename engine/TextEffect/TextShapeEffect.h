#pragma once
// TextShapeEffect: a keyframed polyline over the video, stroked with a line colour and width,
// optionally filled, outlined by a wider border stroke and shadowed by a blurred, offset copy.
// With the path animation on, the stroke grows along the polyline until the tween time.
//
// Settings: 0 line colour, 1 line size, 2 fill, 3 animate, 4 tween type (240 linear, 241-270
// easings), 5 tween time (s), 6 border on, 7 border colour, 8 border size, 9 shadow on,
// 10 shadow colour, 11 blur, 12 distance, 13 angle, 14 close, 15 + n point n (PixPos, y up).
// Points and "auto_close" come from the shape item of the resource.
//
// Threads: Render on a render thread with its GL context current; edits on the UI thread
// through the settings' own locks.

#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "TextEffect/TextRenderEffect.h"

class PluginItem;
template <typename T>
class LinearDynamicSetting;

struct ShapeRenderState {
  brevanto::Size referenceSize;
  brevanto::Size targetSize;
  canvas::Path path;
  std::vector<brevanto::Point> points;  // normalised, y down
  uint32_t lineColor = 0;
  float lineSize = 0;
  bool fill = false;
  bool animate = false;
  bool closed = false;
  int32_t tweenType = 240;
  float tweenTime = 0;  // ms
  bool borderEnabled = false;
  uint32_t borderColor = 0;
  float borderSize = 0;
  bool shadowEnabled = false;
  uint32_t shadowColor = 0;
  float shadowBlur = 0;
  float shadowDistance = 0;
  float shadowAngle = 0;
};

// 240 to 270.
const std::vector<int>& ShapeTweenTypes();

class TextShapeEffect : public TextEffectBase {
 public:
  TextShapeEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner, const TimeKey& duration);
  ~TextShapeEffect() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;
  bool Copy(std::shared_ptr<Effect> source) override;
  std::string GetGLCtrlName() override { return "TextShapeCtrl"; }
  GLCtrlBase* CreateGLCtrl(std::string name) override;
  void beginControlEdit() override;
  std::shared_ptr<AttributeCommand> endControlEdit(bool keep) override;
  bool isShape() override { return true; }

  void InitFromResource(const TimeKey& duration);
  std::vector<std::shared_ptr<LinearDynamicSetting<PixPos>>> PointSettingList();
  void LineSizeAndClosedAt(double& lineSize, bool& closed, const TimeKey& time);
  void PointsAt(std::vector<glm::vec2>& out, brevanto::Size size, const TimeKey& time);
  void PointsAt(std::vector<glm::vec2>& out, const TimeKey& time) { PointsAt(out, {1, 1}, time); }
  void SetPointsAt(const std::vector<glm::vec2>& points, const TimeKey& time);

  void ReadState(ShapeRenderState& state, const TimeKey& time);
  static void BuildPath(ShapeRenderState& state);
  static void BuildAnimatedPath(ShapeRenderState& state, double timeMs);
  // Builds the path for the time and strokes shadow, border and line.
  void DrawShape(ShapeRenderState& state, canvas::Canvas2D& canvas, double timeMs);
  static void DrawShadow(const ShapeRenderState& state, canvas::Canvas2D& canvas, float scale);
  static void DrawBorder(const ShapeRenderState& state, canvas::Canvas2D& canvas, float scale);
  static void DrawLine(const ShapeRenderState& state, canvas::Canvas2D& canvas, float scale);

 private:
  void InitSettings(const TimeKey& duration, bool autoClose);
  void PointSettings(const TimeKey& duration, PluginItem* item);
  bool DrawInto(uint32_t fbo, int width, int height, ShapeRenderState& state, double timeMs);

  TimeKey duration_;
  TextGpuSurface surface_;
};
