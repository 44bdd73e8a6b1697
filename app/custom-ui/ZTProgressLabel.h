#pragma once
// ZTProgressLabel: a read-only label that draws everything itself: a rounded background, an
// optional border, a progress fill from the left edge and its text.
// ZTCutCornerProgressLabel: a tag whose ends can be chamfered ("cut") by a corner mask, with two
// drop shadows and an optional icon before the text; neighbouring tags pick masks so that their
// slanted ends fit together.
// Both draw in Qt's own orientation (y from the top edge), as the platform's text fields do.
// Threads: main thread only.

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPainterPath>
#include <QSizeF>

#include "ZTShadow.h"

class ZTProgressLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(double progress READ progress WRITE setProgress)
  Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
  Q_PROPERTY(QColor progressColor READ progressColor WRITE setProgressColor)
  Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
  Q_PROPERTY(bool bordered READ isBordered WRITE setBordered)
  Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)

 public:
  explicit ZTProgressLabel(QWidget* parent = nullptr);

  double progress() const { return progress_; }
  void setProgress(double progress);
  // Plain stores: the host redraws.
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  QColor borderColor() const { return borderColor_; }
  void setBorderColor(const QColor& colour) { borderColor_ = colour; }
  QColor progressColor() const { return progressColor_; }
  void setProgressColor(const QColor& colour) { progressColor_ = colour; }
  // The field's own background; invalid draws none.
  QColor backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const QColor& colour) { backgroundColor_ = colour; }
  bool isBordered() const { return bordered_; }
  void setBordered(bool bordered) { bordered_ = bordered; }
  QColor textColor() const { return textColor_; }
  void setTextColor(const QColor& colour) { textColor_ = colour; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The text's size as the field measures it within the bounds.
  QSizeF TextSize() const;
  void DrawText(QPainter& painter, const QRectF& rect) const;

 private:
  void makeLabel();

  double progress_ = 0;
  double cornerRadius_ = 0;
  QColor borderColor_;
  QColor progressColor_;
  QColor backgroundColor_;
  bool bordered_ = false;
  QColor textColor_;
};

class ZTCutCornerProgressLabel : public ZTProgressLabel {
  Q_OBJECT
  Q_PROPERTY(int cutCorner READ cutCorner WRITE setCutCorner)

 public:
  enum Corner { kBottomLeft = 1, kBottomRight = 2, kTopRight = 4, kTopLeft = 8, kAll = 15 };

  using ZTProgressLabel::ZTProgressLabel;

  int cutCorner() const { return cutCorner_; }
  void setCutCorner(int mask);
  bool matchCutCornerPosition(int mask) const { return (cutCorner_ & mask) == mask; }
  QImage labelIcon() const { return labelIcon_; }
  void setLabelIcon(const QImage& icon) { labelIcon_ = icon; }
  // inner: the first shadow, else the second; a null style when its colour is unset.
  ZTShadowStyle borderShadow(bool inner) const;
  void setInnerShadow(const ZTShadowStyle& shadow) { innerShadow_ = shadow; }
  void setOuterShadow(const ZTShadowStyle& shadow) { outerShadow_ = shadow; }

  // The bounds less the room both shadows' offsets need.
  QRectF drawingRect() const;
  // The chamfer size.
  double CutSize() const;
  QPainterPath borderPath() const;
  // Empty for masks that have no fill.
  QPainterPath progressPath() const;
  // Where the text and the icon go (empty without text or icon).
  QRectF TextRect() const;
  QRectF IconRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int cutCorner_ = 0;
  QImage labelIcon_;
  ZTShadowStyle innerShadow_;
  ZTShadowStyle outerShadow_;
};
