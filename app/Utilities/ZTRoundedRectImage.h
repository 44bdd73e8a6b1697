#pragma once
// Small image and colour helpers of the task rows.
// Threads: main thread (images are painted with QPainter).

#include <QColor>
#include <QImage>
#include <QString>

// An image of width × height points at the given pixel ratio, filled with the colour as a rounded
// rectangle of that radius; a null image for an empty size.
QImage ZTRoundedRectImage(const QColor& colour, double width, double height, double radius, double pixelRatio = 1.0);
// "0x" and six hexadecimal digits (red, green, blue) as an opaque colour; invalid otherwise.
QColor ZTColorFromHex(const QString& text);
