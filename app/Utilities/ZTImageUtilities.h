#pragma once
// Image helpers of the application: aspect-fill scaling and the resolution text.
// Threads: any (pure functions of their arguments).

#include <QImage>
#include <QSizeF>
#include <QString>

// The source's largest centred region with the target's aspect ratio, drawn into an image of
// exactly the target size (in points, at the source's pixel ratio), smoothly resampled.
QImage ZTAspectFillImage(const QImage& source, QSizeF target);
// The part of the source ZTAspectFillImage takes, in the source's points.
QRectF ZTAspectFillSourceRect(QSizeF source, QSizeF target);

// "%4ld × %4ld" of the two values truncated towards zero.
QString ZTResolutionText(double width, double height);
