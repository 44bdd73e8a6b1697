#pragma once
// TextFillInfo: how one colour layer of a text item fills what it draws (a plain colour, a
// linear gradient laid out for one rectangle by ComputeLinearGradient, or a picture), and the
// paint of a fill.
// Threads: plain values; a shared picture decodes once under its own guard.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TextEngine/TextGeometry.h"
#include "canvas/Canvas2D.h"
#include "canvas/Matrix.h"
#include "TextEffect/TextDrawUtils.h"
#include "plugin_base/GradientPoint.h"

namespace canvas {
class Image;
}

struct TextFillInfo {
  brevanto::Point offset;  // x right, y up
  int32_t kind = 0;        // 0 plain colour, 1 gradient, 2 texture
  brevanto::Point gradientStart;  // gradient line of the rectangle last laid out
  brevanto::Point gradientEnd;
  std::vector<uint32_t> gradientColors;  // ARGB, stop order
  std::vector<float> gradientPositions;
  std::string imagePath;  // the texture picture
  std::shared_ptr<canvas::Image> image;
  float strokeWidth = 0;  // extra width painted around the glyphs
  float angle = 0;        // gradient angle, degrees: 0 left to right, 90 top to bottom
  std::vector<GradientPoint> stops;
  bool follow = false;  // paints with the characters' own colours
};

// Anti-aliased, stroke and fill at the info's stroke width (a negative width counts as 0; at 0
// it only fills, as stroke-and-fill does in the 2D library the design was written for), round
// joins and caps or miter joins and square caps, source-over. Fewer than two stops: the first
// laid-out colour, or opaque black; else the laid-out gradient, clamped past its ends.
canvas::Paint MakeFillPaint(const TextFillInfo& info, bool roundJoins);
