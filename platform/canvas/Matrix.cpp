/*
 * Computes rotation, inverse and measures of the affine matrix, taking and giving angles in
 * degrees.
 */
#include "canvas/Matrix.h"

#include <cmath>

namespace canvas {

Matrix Matrix::RotateDegrees(double degrees) {
  const double r = degrees * M_PI / 180.0;
  const double s = std::sin(r), c = std::cos(r);
  return {c, s, -s, c, 0, 0};
}

bool Matrix::Invert(Matrix* out) const {
  const double det = a * d - b * c;
  if (det == 0 || !std::isfinite(det)) return false;
  const double inv = 1.0 / det;
  // out must be another matrix, since its fields are written while this one's are still read.
  out->a = d * inv;
  out->b = -b * inv;
  out->c = -c * inv;
  out->d = a * inv;
  // The inverse's linear part applied to the negated translation.
  out->tx = (c * ty - d * tx) * inv;
  out->ty = (b * tx - a * ty) * inv;
  return true;
}

double Matrix::ScaleX() const { return std::hypot(a, b); }
double Matrix::ScaleY() const { return std::hypot(c, d); }
double Matrix::RotationDegrees() const { return std::atan2(b, a) * 180.0 / M_PI; }

}  // namespace canvas
