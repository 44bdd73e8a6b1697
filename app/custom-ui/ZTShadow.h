#pragma once
// ZTShadow: the blurred shadows the controls cast, as the platform's drawing contexts cast them:
// the shape's coverage in a premultiplied ARGB image, blurred by a Gaussian of σ = radius / 2
// (three box passes, the SVG filter rule: a Gaussian to within a few percent, at a cost that
// does not grow with the radius), moved by the offset and drawn under the shape. The passes
// stop at Reach(radius) ≤ 1.5 × radius: a shadow reaches that far beyond its shape, never
// further. Inner shadows subtract the
// blurred shape from the shape itself (CompositionMode_SourceOut).
// Threads: any thread with its own painter.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSizeF>

class QPainter;

struct ZTShadowStyle {
  QColor colour;           // invalid: no shadow
  QSizeF offset{0, 0};     // a positive height moves the shadow up, whatever the flipping
  double blurRadius = 0;

  bool isNull() const { return !colour.isValid(); }
};

class ZTShadow {
 public:
  // Pixels the blur reaches beyond the shape.
  static int Reach(double blurRadius);

  // Draws the shadow a fill of the path casts (the path in the painter's current coordinates);
  // sourceAlpha scales it as a translucent fill would. The caller draws the shape after.
  static void DrawDropShadow(QPainter& painter, const QPainterPath& path, const ZTShadowStyle& style,
                             double sourceAlpha = 1.0);
  // The shadow the path's own edge casts inwards: the colour where the blurred shape falls short
  // of the shape, inside the shape only.
  static void DrawInnerShadow(QPainter& painter, const QPainterPath& path, const QColor& colour, double blurRadius);

  // Blurred shapes are kept per thread (the last four) and reused while shape, radius and
  // scale stay the same; benchmarks switch that off to measure the blur itself.
  static void SetMaskCacheEnabled(bool enabled);

  // The alpha plane of an Alpha8 image blurred in place with σ = radius / 2 (radius in pixels).
  static void BlurAlpha(QImage& alpha8, double blurRadius);
};
