#pragma once
// TextFillInfo: how one colour layer of a text item fills what it draws (a plain colour, a
// linear gradient laid out for one rectangle, or a picture), and the drawing helpers over it:
// the paint of a fill, the gradient line across a rectangle, pictures, fitting and the index
// suffix of layer setting ids.
// Threads: plain values; a shared picture decodes once under its own guard.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TextEngine/TextGeometry.h"
#include "canvas/Canvas2D.h"
#include "canvas/Matrix.h"
#include "plugin_base/GradientPoint.h"

namespace canvas {
class Image;
}

struct TextFillInfo {
  brevanto::Point offset;  // x right, y up
  int32_t kind = 0;        // 0 plain colour, 1 gradient, 2 texture
  brevanto::Point start;   // gradient line of the rectangle last laid out
  brevanto::Point end;
  std::vector<uint32_t> colors;  // ARGB, stop order
  std::vector<float> positions;
  std::string texturePath;
  std::shared_ptr<canvas::Image> texture;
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

// Lays the stops out across rect at info.angle into info's colours, positions and line. Fewer
// than two stops or an empty rect leave the colours empty and the line as it was. At 0, 90,
// 180 and 270 degrees the line spans the first to the last stop position; at other angles it
// runs through the centre from edge to edge.
void ComputeLinearGradient(const std::vector<GradientPoint>& stops, TextFillInfo& info, const canvas::RectF& rect);

// The picture of a file, decoded on first use (Decode); null for a missing or empty file.
std::shared_ptr<canvas::Image> LoadImageFile(const std::string& path);

// The largest rectangle of the source's aspect centred in a target-sized rectangle at the
// origin; empty when either size has a side of 0 or less.
canvas::RectF FitRectCentered(float targetWidth, float targetHeight, float sourceWidth, float sourceHeight);

// "-idx<n>": the suffix of the setting ids of the n-th layer of one kind.
std::string IndexSuffix(int n);
