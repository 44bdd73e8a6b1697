/*
 * Works out where a linear gradient starts and ends for a rectangle, and supplies small helpers
 * for comparing stops, loading pictures, centring and naming. ComputeGradientLine folds the angle
 * into one turn, handles the four axis directions on their own and finds other directions from the
 * rectangle edge they meet. The functions share no changeable state, so they can be called in any
 * order.
 */
#include "TextEffect/TextDrawUtils.h"

#include <cstdio>

bool GradientPointsEqual(const std::vector<GradientPoint>& a, const std::vector<GradientPoint>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!(a[i].position == b[i].position)) return false;  // NaN never equal
    if (a[i].colour != b[i].colour) return false;
  }
  return true;
}

// Does not wrap around: 359.9999 and 0 count as far apart.
bool AnglesNearlyEqual(float a, float b) { return std::fabs(a - b) < 0.0002f; }

// Gives only the size of the tangent; ComputeGradientLine picks the sign for each sector.
float AbsTanDegrees(float x) { return std::fabs(std::tan(std::fabs(x) * static_cast<float>(M_PI) / 180.0f)); }

bool ComputeGradientLine(const std::vector<GradientPoint>& stops, float angle, const canvas::RectF& rect,
                         GradientLine& out) {
  if (stops.size() < 2 || rect.IsEmpty()) return false;
  const float x0 = static_cast<float>(rect.left), y0 = static_cast<float>(rect.top);
  const float w = static_cast<float>(rect.Width()), h = static_cast<float>(rect.Height());
  const float hw = 0.5f * w, hh = 0.5f * h;
  const brevanto::Point c{x0 + hw, y0 + hh};
  // fmod keeps the sign of its dividend, so 100 turns are added first: -90 becomes 270, and angles
  // down to -36000 land in range.
  const float a = std::fmod(angle + 36000.0f, 360.0f);
  const float p0 = stops.front().position, p1 = stops.back().position;
  if (AnglesNearlyEqual(a, 0)) {
    out = {{x0 + p0 * w, c.y}, {x0 + p1 * w, c.y}};
    return true;
  }
  if (AnglesNearlyEqual(a, 180)) {
    out = {{x0 + p1 * w, c.y}, {x0 + p0 * w, c.y}};
    return true;
  }
  if (AnglesNearlyEqual(a, 90)) {
    out = {{c.x, y0 + p0 * h}, {c.x, y0 + p1 * h}};
    return true;
  }
  if (AnglesNearlyEqual(a, 270)) {
    out = {{c.x, y0 + p1 * h}, {c.x, y0 + p0 * h}};
    return true;
  }
  // t is the angle from the centre to a corner and decides which edge the line meets. A 200 by 100
  // rectangle has t of about 26.6, so 45 degrees takes the second case and e is (50 * tan 45, 50)
  // = (50, 50), on the bottom edge.
  const float t = std::atan(std::fabs(hh / hw)) * 180.0f / static_cast<float>(M_PI);
  brevanto::Point e;
  if (a <= t || a > 360 - t) {
    const float s = a <= t ? 1.0f : -1.0f;
    e = {hw, s * hw * AbsTanDegrees(a)};
  } else if (a <= 180 - t) {
    const float s = a < 90 ? 1.0f : -1.0f;
    e = {s * hh * AbsTanDegrees(90 - a), hh};
  } else if (a < 180 + t) {
    const float s = a < 180 ? 1.0f : -1.0f;
    e = {-hw, s * hw * AbsTanDegrees(180 - a)};
  } else {
    const float s = a < 270 ? -1.0f : 1.0f;
    e = {s * hh * AbsTanDegrees(270 - a), -hh};
  }
  out = {{c.x - e.x, c.y - e.y}, {c.x + e.x, c.y + e.y}};
  return true;
}

std::shared_ptr<canvas::Image> LoadImageFile(const std::string& path) {
  std::shared_ptr<canvas::Image> image = canvas::Image::FromFile(path);
  if (!image || !image->Decode()) return nullptr;
  return image;
}

canvas::RectF FitRectCentered(brevanto::Size target, brevanto::Size source) {
  if (target.width <= 0 || target.height <= 0 || source.width <= 0 || source.height <= 0) return {};
  // A 1000 by 1000 source in a 1920 by 1080 target has the smaller ratio, so the height limits it:
  // width 1080, left edge 420.
  const float rs = source.width / source.height, rt = target.width / target.height;
  if (rs > rt) {
    const float h = target.width / rs;
    return canvas::RectF::XYWH(0, (target.height - h) / 2, target.width, h);
  }
  if (rs < rt) {
    const float w = target.height * rs;
    return canvas::RectF::XYWH((target.width - w) / 2, 0, w, target.height);
  }
  return canvas::RectF::XYWH(0, 0, target.width, target.height);
}

std::string IndexSuffix(int index) {
  static const char* const kFixed[] = {"-idx0", "-idx1", "-idx2", "-idx3", "-idx4", "-idx5"};
  if (index >= 0 && index <= 5) return kFixed[index];
  // The longest int, -2147483648, takes 4 + 11 characters and the terminator, which is exactly 16.
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "-idx%d", index);
  return buffer;
}
