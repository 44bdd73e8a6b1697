#pragma once
// A 2D affine matrix of the canvas layer: (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty), in
// double precision. A product A * B applies B first, so a chain reads right to left as in the
// matrix formulas of the text drawing code.

namespace canvas {

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Matrix Identity() { return {}; }
  static Matrix Translate(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
  static Matrix Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Rotation about the origin; positive degrees turn clockwise on screen (y grows downwards).
  static Matrix RotateDegrees(double degrees);
  // x' = x + kx*y, y' = ky*x + y.
  static Matrix Skew(double kx, double ky) { return {1, ky, kx, 1, 0, 0}; }

  Matrix operator*(const Matrix& m) const {
    return {a * m.a + c * m.b, b * m.a + d * m.b, a * m.c + c * m.d, b * m.c + d * m.d, a * m.tx + c * m.ty + tx,
            b * m.tx + d * m.ty + ty};
  }
  bool operator==(const Matrix& m) const = default;
  void Map(double& x, double& y) const {
    const double nx = a * x + c * y + tx;
    y = b * x + d * y + ty;
    x = nx;
  }
  // False (out untouched) for a singular matrix.
  bool Invert(Matrix* out) const;
  // Length of the image of a unit vector along x and along y: the scale the matrix applies.
  double ScaleX() const;
  double ScaleY() const;
  // The rotation of the image of the x axis, degrees.
  double RotationDegrees() const;
};

struct RectF {
  double left = 0, top = 0, right = 0, bottom = 0;

  static RectF XYWH(double x, double y, double w, double h) { return {x, y, x + w, y + h}; }
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
  // As the text code counts it: no area when left >= right or top >= bottom.
  bool IsEmpty() const { return !(left < right && top < bottom); }
  bool operator==(const RectF& r) const = default;
};

}  // namespace canvas
