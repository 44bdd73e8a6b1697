#pragma once
// Drawing helpers of the text part effects: a linear gradient's line across a rectangle at an
// angle, gradient stop comparison, picture loading, centred fitting and part setting suffixes.
//
// ComputeLinearGradient works on any fill record with the fields angle (degrees, 0 right, 90
// down), gradientStart/gradientEnd (points with x and y), gradientColors and gradientPositions;
// the part module's fill record is one.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TextEngine/TextGeometry.h"
#include "canvas/Image.h"
#include "canvas/Matrix.h"
#include "plugin_base/GradientPoint.h"

bool GradientPointsEqual(const std::vector<GradientPoint>& a, const std::vector<GradientPoint>& b);
bool AnglesNearlyEqual(float a, float b);
float AbsTanDegrees(float x);

// The gradient line of stops at angle across rect, relative to nothing: start and end in rect's
// coordinates. False (out untouched) with fewer than two stops or an empty rect.
struct GradientLine {
  brevanto::Point start;
  brevanto::Point end;
};
bool ComputeGradientLine(const std::vector<GradientPoint>& stops, float angle, const canvas::RectF& rect,
                         GradientLine& out);

template <typename Style>
void ComputeLinearGradient(const std::vector<GradientPoint>& stops, Style& style, const canvas::RectF& rect) {
  style.gradientColors.clear();
  style.gradientPositions.clear();
  if (stops.size() < 2 || rect.IsEmpty()) return;
  for (const GradientPoint& stop : stops) {
    style.gradientColors.push_back(stop.colour);
    style.gradientPositions.push_back(stop.position);
  }
  GradientLine line;
  if (!ComputeGradientLine(stops, style.angle, rect, line)) return;
  style.gradientStart.x = line.start.x;
  style.gradientStart.y = line.start.y;
  style.gradientEnd.x = line.end.x;
  style.gradientEnd.y = line.end.y;
}

// The picture at path, decoded on first use; null for a missing or empty file. Bytes that are
// no picture give an image that fails to decode: null as well, checked here.
std::shared_ptr<canvas::Image> LoadImageFile(const std::string& path);

// The largest rectangle of source's aspect centred in target; empty (all 0) for an empty size.
canvas::RectF FitRectCentered(brevanto::Size target, brevanto::Size source);

// "-idx<index>".
std::string IndexSuffix(int index);
