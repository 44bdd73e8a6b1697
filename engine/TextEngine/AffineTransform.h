#pragma once
// A 2-D affine transform mapping (x, y) to (a*x + c*y + tx, b*x + d*y + ty), in floats.

#include <glm/vec2.hpp>

namespace brevanto {

struct AffineTransform {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static AffineTransform Make(float a, float b, float c, float d, float tx, float ty);
  static AffineTransform Identity();
  static AffineTransform MakeTranslation(float tx, float ty);
  static AffineTransform MakeScale(float sx, float sy);
  static AffineTransform MakeRotation(float radians);
  // The operation applied before t.
  static AffineTransform Translate(const AffineTransform& t, float tx, float ty);
  static AffineTransform Scale(const AffineTransform& t, float sx, float sy);
  static AffineTransform Rotate(const AffineTransform& t, float radians);
  // t1 followed by t2.
  static AffineTransform Concat(const AffineTransform& t1, const AffineTransform& t2);
  // A singular transform (determinant 0) has no inverse and is returned unchanged.
  static AffineTransform Invert(const AffineTransform& t);
  static bool Equals(const AffineTransform& t1, const AffineTransform& t2);
  // Computed in double precision, rounded back to float.
  static glm::vec2 ApplyToPoint(glm::vec2 point, const AffineTransform& t);
};

extern const AffineTransform kIdentityTransform;

// degrees * 0.01745329252 in double precision, as a float.
float DegreesToRadians(float degrees);

}  // namespace brevanto
