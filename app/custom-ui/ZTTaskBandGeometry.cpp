/*
 * Builds the outlines the task band is painted from. ZTBandFillTopProfile yields the top edge up
 * to a progress, and both the closed fill and the open line on it are drawn from those points, so
 * the two coincide. The background follows the same corners by itself, so a change to the profile
 * has to be made in both places.
 */
#include "custom-ui/ZTTaskBandGeometry.h"

QVector<QPointF> ZTBandFillTopProfile(const ZTBandShape& b, double progress) {
  QVector<QPointF> points{QPointF(b.x, b.y + b.height)};
  // A band without width still yields its start point, so the divisions below are skipped and the
  // line path can take the first point.
  if (b.w <= 0) return points;
  const double px = b.x + progress * b.w;
  const double a = b.back / b.w;
  const double full = (b.back + b.transition) / b.w;
  const double s = b.slopeStart();
  if (progress < 1 - full) {
    points << QPointF(px, b.y + b.height);
  } else if (progress > 1 - full && progress < 1 - a) {
    // With x = 0, w = 100, back 20, transition 10 and lower 7, progress 0.75 gives px 75, s 70 and
    // t 0.5, so the top has dropped by 3.5.
    const double t = b.transition != 0 ? (px - s) / b.transition : 1;
    points << QPointF(s, b.y + b.height) << QPointF(px, b.y + b.height - b.lower * t);
  } else {
    points << QPointF(s, b.y + b.height) << QPointF(b.x + b.w - b.back, b.y + b.height - b.lower)
           << QPointF(px, b.y + b.height - b.lower);
  }
  return points;
}

void ZTBandStartBottomLeft(QPainterPath& path, const ZTBandShape& b) {
  const double r = b.radius;
  if (r != 0) {
    path.moveTo(b.x + r, b.y);
    path.cubicTo(b.x + 0.4 * r, b.y, b.x, b.y + 0.4 * r, b.x, b.y + r);
  } else {
    path.moveTo(b.x, b.y);
  }
}

QPainterPath ZTBandBackgroundPath(const ZTBandShape& b) {
  QPainterPath path;
  const double r = b.radius;
  ZTBandStartBottomLeft(path, b);
  path.lineTo(b.x, b.y + b.height);
  path.lineTo(b.slopeStart(), b.y + b.height);
  path.lineTo(b.x + b.w - b.back, b.y + b.height - b.lower);
  path.lineTo(b.x + b.w, b.y + b.height - b.lower);
  if (r != 0) {
    path.lineTo(b.x + b.w, b.y + r);
    path.cubicTo(b.x + b.w, b.y + 0.4 * r, b.x + b.w - 0.4 * r, b.y, b.x + b.w - r, b.y);
    path.lineTo(b.x + r, b.y);
  } else {
    path.lineTo(b.x + b.w, b.y);
    path.lineTo(b.x, b.y);
  }
  path.closeSubpath();
  return path;
}

QPainterPath ZTBandFillPath(const ZTBandShape& b, double progress) {
  QPainterPath path;
  // Written as a negation so that a NaN progress gives the empty path too.
  if (!(progress > 0)) return path;
  const double r = b.radius;
  const double px = b.x + progress * b.w;
  ZTBandStartBottomLeft(path, b);
  for (const QPointF& p : ZTBandFillTopProfile(b, progress)) path.lineTo(p);
  // With x = 0, w = 100 and r = 4 this applies from px = 96 on.
  if (r != 0 && px >= b.x + b.w - r) {
    path.lineTo(px, b.y + r);
    path.lineTo(b.x + b.w - r, b.y);
  } else {
    path.lineTo(px, b.y);
  }
  path.lineTo(r != 0 ? b.x + r : b.x, b.y);
  path.closeSubpath();
  return path;
}

QPainterPath ZTBandFillLinePath(const ZTBandShape& b, double progress) {
  const QVector<QPointF> points = ZTBandFillTopProfile(b, progress);
  QPainterPath path(points.first());
  for (int i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  return path;
}
