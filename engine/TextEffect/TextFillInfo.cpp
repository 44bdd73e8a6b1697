#include "TextEffect/TextFillInfo.h"

#include <cmath>

#include "canvas/Image.h"

namespace {

bool AnglesNearlyEqual(float a, float b) { return std::fabs(a - b) < 0.0002f; }

float AbsTanDegrees(float x) {
  return static_cast<float>(std::fabs(std::tan(static_cast<double>(std::fabs(x)) * M_PI / 180.0)));
}

}  // namespace

canvas::Paint MakeFillPaint(const TextFillInfo& info, bool roundJoins) {
  canvas::Paint paint;
  paint.antialias = true;
  paint.join = roundJoins ? canvas::Join::kRound : canvas::Join::kMiter;
  paint.cap = roundJoins ? canvas::Cap::kRound : canvas::Cap::kSquare;
  paint.blend = canvas::BlendMode::kSrcOver;
  paint.strokeWidth = info.strokeWidth > 0 ? info.strokeWidth : 0;
  paint.style = paint.strokeWidth > 0 ? canvas::PaintStyle::kStrokeAndFill : canvas::PaintStyle::kFill;
  if (info.stops.size() < 2 || info.colors.empty()) {
    paint.colour = info.colors.empty() ? 0xFF000000u : info.colors.front();
    return paint;
  }
  auto gradient = std::make_shared<canvas::LinearGradient>();
  gradient->x0 = info.start.x;
  gradient->y0 = info.start.y;
  gradient->x1 = info.end.x;
  gradient->y1 = info.end.y;
  gradient->colours = info.colors;
  gradient->positions = info.positions;
  paint.gradient = std::move(gradient);
  paint.colour = 0xFFFFFFFFu;
  return paint;
}

void ComputeLinearGradient(const std::vector<GradientPoint>& stops, TextFillInfo& info, const canvas::RectF& rect) {
  info.colors.clear();
  info.positions.clear();
  if (stops.size() < 2 || rect.IsEmpty()) return;
  const float x0 = static_cast<float>(rect.left), y0 = static_cast<float>(rect.top);
  const float w = static_cast<float>(rect.Width()), h = static_cast<float>(rect.Height());
  const float hw = 0.5f * w, hh = 0.5f * h;
  const brevanto::Point c{x0 + hw, y0 + hh};
  for (const GradientPoint& stop : stops) {
    info.colors.push_back(stop.colour);
    info.positions.push_back(stop.position);
  }
  const float a = std::fmod(info.angle + 36000.0f, 360.0f);
  const float p0 = stops.front().position, p1 = stops.back().position;
  if (AnglesNearlyEqual(a, 0)) {
    info.start = {x0 + p0 * w, c.y};
    info.end = {x0 + p1 * w, c.y};
    return;
  }
  if (AnglesNearlyEqual(a, 180)) {
    info.start = {x0 + p1 * w, c.y};
    info.end = {x0 + p0 * w, c.y};
    return;
  }
  if (AnglesNearlyEqual(a, 90)) {
    info.start = {c.x, y0 + p0 * h};
    info.end = {c.x, y0 + p1 * h};
    return;
  }
  if (AnglesNearlyEqual(a, 270)) {
    info.start = {c.x, y0 + p1 * h};
    info.end = {c.x, y0 + p0 * h};
    return;
  }
  const float t = static_cast<float>(std::atan(std::fabs(hh / hw)) * 180.0 / M_PI);
  brevanto::Point e;
  if (a <= t || a > 360 - t) {
    e = {hw, (a <= t ? 1.0f : -1.0f) * hw * AbsTanDegrees(a)};
  } else if (a <= 180 - t) {
    e = {(a < 90 ? 1.0f : -1.0f) * hh * AbsTanDegrees(90 - a), hh};
  } else if (a < 180 + t) {
    e = {-hw, (a < 180 ? 1.0f : -1.0f) * hw * AbsTanDegrees(180 - a)};
  } else {
    e = {(a < 270 ? -1.0f : 1.0f) * hh * AbsTanDegrees(270 - a), -hh};
  }
  info.start = {c.x - e.x, c.y - e.y};
  info.end = {c.x + e.x, c.y + e.y};
}

std::shared_ptr<canvas::Image> LoadImageFile(const std::string& path) {
  if (path.empty()) return nullptr;
  return canvas::Image::FromFile(path);
}

canvas::RectF FitRectCentered(float targetWidth, float targetHeight, float sourceWidth, float sourceHeight) {
  if (targetWidth <= 0 || targetHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return {};
  if (sourceWidth / sourceHeight > targetWidth / targetHeight) {
    const double h = static_cast<double>(targetWidth) * sourceHeight / sourceWidth;
    return canvas::RectF::XYWH(0, (targetHeight - h) / 2, targetWidth, h);
  }
  const double w = static_cast<double>(targetHeight) * sourceWidth / sourceHeight;
  return canvas::RectF::XYWH((targetWidth - w) / 2, 0, w, targetHeight);
}

std::string IndexSuffix(int n) { return "-idx" + std::to_string(n); }
