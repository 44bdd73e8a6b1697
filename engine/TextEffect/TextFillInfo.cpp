/*
 * Turns a laid-out fill into a canvas paint that carries the line shape, the stroke width and
 * either one colour or a gradient copied from the info.
 */
#include "TextEffect/TextFillInfo.h"

#include <cmath>

#include "canvas/Image.h"

canvas::Paint MakeFillPaint(const TextFillInfo& info, bool roundJoins) {
  canvas::Paint paint;
  paint.antialias = true;
  paint.join = roundJoins ? canvas::Join::kRound : canvas::Join::kMiter;
  paint.cap = roundJoins ? canvas::Cap::kRound : canvas::Cap::kSquare;
  paint.blend = canvas::BlendMode::kSrcOver;
  paint.strokeWidth = info.strokeWidth > 0 ? info.strokeWidth : 0;
  paint.style = paint.strokeWidth > 0 ? canvas::PaintStyle::kStrokeAndFill : canvas::PaintStyle::kFill;
  // Having two stops is not enough: ComputeLinearGradient must have filled gradientColors first.
  // It leaves them empty for an empty rectangle, which gives opaque black here.
  if (info.stops.size() < 2 || info.gradientColors.empty()) {
    paint.colour = info.gradientColors.empty() ? 0xFF000000u : info.gradientColors.front();
    return paint;
  }
  auto gradient = std::make_shared<canvas::LinearGradient>();
  gradient->x0 = info.gradientStart.x;
  gradient->y0 = info.gradientStart.y;
  gradient->x1 = info.gradientEnd.x;
  gradient->y1 = info.gradientEnd.y;
  gradient->colours = info.gradientColors;
  gradient->positions = info.gradientPositions;
  paint.gradient = std::move(gradient);
  paint.colour = 0xFFFFFFFFu;
  return paint;
}

