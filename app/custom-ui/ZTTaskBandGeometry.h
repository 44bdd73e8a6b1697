#pragma once
// The progress band of the task rows and the task card: a band along the bottom edge whose
// right end steps down through a slope to a lower shelf, and its filled part up to a progress
// fraction. Everything here is in the upward system (origin bottom-left, y up); the views flip
// once when they paint.

#include <QPainterPath>
#include <QPointF>
#include <QVector>

struct ZTBandShape {
  double x = 0, y = 0, w = 0;  // the band's rectangle: left, bottom, width
  double radius = 0;           // r: the bottom corners
  double height = 0;           // H: the band's full height
  double back = 0;             // B: the shelf's width, from the right edge
  double lower = 0;            // L: how much lower the shelf is
  double transition = 0;       // T: the slope's width
  // Where the slope begins.
  double slopeStart() const { return x + w - back - transition; }
};

// The filled part's top edge from (x, y + H) to the point above x + progress × w, following the
// band's profile: level before the slope, on the slope interpolated, on the shelf at H − L
// (progress exactly at the slope's start counts as the shelf, as the rule is written).
QVector<QPointF> ZTBandFillTopProfile(const ZTBandShape& band, double progress);
// The rounded bottom-left corner's start: (x + r, y), curving up to (x, y + r).
void ZTBandStartBottomLeft(QPainterPath& path, const ZTBandShape& band);
// The whole band, closed.
QPainterPath ZTBandBackgroundPath(const ZTBandShape& band);
// The filled part up to the progress, closed; an empty path for progress ≤ 0. A fill that reaches
// the rounded bottom-right corner cuts across it instead of leaving the band.
QPainterPath ZTBandFillPath(const ZTBandShape& band, double progress);
// The open line along the filled part's top.
QPainterPath ZTBandFillLinePath(const ZTBandShape& band, double progress);
