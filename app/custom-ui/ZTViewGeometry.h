#pragma once
// The controls lay themselves out with y growing upwards from the bottom edge, as their
// geometry rules are written; Qt's widgets grow y downwards. Rules stay in the upward terms and
// are converted once, where a rectangle or point meets Qt.

#include <QPointF>
#include <QRectF>

#include <cmath>

// The integer nearest to v, halves away from zero.
inline double ZTNear(double v) { return std::round(v); }

// A rectangle of the upward system as a Qt rectangle of a view that is viewHeight tall.
inline QRectF ZTToQtRect(const QRectF& r, double viewHeight) {
  return QRectF(r.x(), viewHeight - r.y() - r.height(), r.width(), r.height());
}

// Qt's rectangles and points the other way: the flip is its own inverse.
inline QRectF ZTFromQtRect(const QRectF& r, double viewHeight) { return ZTToQtRect(r, viewHeight); }
inline QPointF ZTFromQtPoint(const QPointF& p, double viewHeight) { return QPointF(p.x(), viewHeight - p.y()); }
// Containment as the rules mean it: the left and bottom edges in, the right and top out.
inline bool ZTPointInRect(const QPointF& p, const QRectF& r) {
  return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}
