#pragma once
// Drawing helpers of the controls. Shapes are built in the views' upward coordinates and filled
// through one flip of the painter; images and text keep Qt's orientation, so they are placed by
// rectangles converted with ZTToQtRect and drawn without the flip.

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

class QImage;

// Turns the painter's y upwards for a view viewHeight tall.
inline void ZTFlip(QPainter& painter, double viewHeight) {
  painter.translate(0, viewHeight);
  painter.scale(1, -1);
}

// Draws the image into an upward rectangle, whatever the painter's transform is.
void ZTDrawImageUpward(QPainter& painter, const QImage& image, const QRectF& upward, double viewHeight,
                       QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver, qreal opacity = 1.0);
// Draws the text into an upward rectangle with Qt's alignment flags.
void ZTDrawTextUpward(QPainter& painter, const QString& text, const QRectF& upward, double viewHeight, int flags);

// A horizontal three-part image across an upward rectangle: the caps at their width scaled to
// the rectangle's height, the centre stretched between them.
void ZTDrawThreePartHorizontal(QPainter& painter, const QRectF& upward, double viewHeight, const QImage& left,
                               const QImage& centre, const QImage& right,
                               QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

// A rectangle whose corners are each a cubic curve with control points 0.4 r from the corner.
QPainterPath ZTRoundedRectPath(const QRectF& r, double radius);
