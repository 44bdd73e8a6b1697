/*
 * Builds, combines, inverts and applies 2-D transforms held as six floats. Translate, Scale and
 * Rotate are Concat multiplied out, with the new operation as its first argument. Arguments are
 * left untouched and results come back by value.
 */
#include "TextEngine/AffineTransform.h"

#include <cmath>

namespace brevanto {

const AffineTransform kIdentityTransform{};

AffineTransform AffineTransform::Make(float a, float b, float c, float d, float tx, float ty) {
  return {a, b, c, d, tx, ty};
}

AffineTransform AffineTransform::Identity() { return {}; }

AffineTransform AffineTransform::MakeTranslation(float tx, float ty) { return {1, 0, 0, 1, tx, ty}; }

AffineTransform AffineTransform::MakeScale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }

// A quarter turn sends (1, 0) to (0, 1).
AffineTransform AffineTransform::MakeRotation(float radians) {
  const float s = std::sin(radians);
  const float c = std::cos(radians);
  return {c, s, -s, c, 0, 0};
}

// The shift passes through t's linear part: a scale by 2 translated by 3 in x gets tx 6, not 3.
AffineTransform AffineTransform::Translate(const AffineTransform& t, float tx, float ty) {
  return {t.a, t.b, t.c, t.d, t.a * tx + t.c * ty + t.tx, t.b * tx + t.d * ty + t.ty};
}

AffineTransform AffineTransform::Scale(const AffineTransform& t, float sx, float sy) {
  return {t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty};
}

// Same result as Concat(MakeRotation(radians), t); tx and ty stay because a rotation leaves the
// origin in place.
AffineTransform AffineTransform::Rotate(const AffineTransform& t, float radians) {
  const float s = std::sin(radians);
  const float c = std::cos(radians);
  return {t.a * c + t.c * s, t.b * c + t.d * s, t.c * c - t.a * s, t.d * c - t.b * s, t.tx, t.ty};
}

// Order matters: scaling by 2 and then shifting by 3 gives tx 3, while shifting first gives tx 6.
AffineTransform AffineTransform::Concat(const AffineTransform& t1, const AffineTransform& t2) {
  return {t1.a * t2.a + t1.b * t2.c,          t1.a * t2.b + t1.b * t2.d,
          t1.c * t2.a + t1.d * t2.c,          t1.c * t2.b + t1.d * t2.d,
          t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

// Scale 2 with tx 6 has determinant 4 and inverts to scale 0.5 with tx -3, so 10 maps back to 2.
// The zero test is exact and comes before the division.
AffineTransform AffineTransform::Invert(const AffineTransform& t) {
  const float det = t.a * t.d - t.b * t.c;
  if (det == 0.0f) return t;
  const float k = 1.0f / det;
  return {k * t.d, -k * t.b, -k * t.c, k * t.a, k * (t.c * t.ty - t.d * t.tx), k * (t.b * t.tx - t.a * t.ty)};
}

// Compares exactly, without tolerance, so transforms reached by different sequences of operations
// may differ by rounding alone.
bool AffineTransform::Equals(const AffineTransform& t1, const AffineTransform& t2) {
  return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx && t1.ty == t2.ty;
}

glm::vec2 AffineTransform::ApplyToPoint(glm::vec2 point, const AffineTransform& t) {
  const double x = point.x;
  const double y = point.y;
  return {static_cast<float>(double(t.a) * x + double(t.c) * y + double(t.tx)),
          static_cast<float>(double(t.b) * x + double(t.d) * y + double(t.ty))};
}

float DegreesToRadians(float degrees) { return static_cast<float>(double(degrees) * 0.01745329252); }

}  // namespace brevanto
