#pragma once
// LCircleView: one circle, filled or outlined in a tint colour, optionally with a drop shadow;
// nothing at all without a tint. LCountCircleView adds a centred number: "99+" above 99, none
// at zero or below.
// Threads: main thread only.

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QWidget>

#include <optional>

class LCircleView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool fill READ fill WRITE setFill)
  Q_PROPERTY(QColor tintColor READ tintColor WRITE setTintColor)
  Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth)

 public:
  explicit LCircleView(QWidget* parent = nullptr);

  bool fill() const { return fill_; }
  void setFill(bool fill);
  QColor tintColor() const { return tintColor_; }
  void setTintColor(const QColor& colour);
  // Stores only; 0 strokes 1 point wide.
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }
  QColor shadowColor() const { return shadowColor_; }
  void setShadowColor(const QColor& colour) { shadowColor_ = colour; }
  double shadowBlur() const { return shadowBlur_; }
  void setShadowBlur(double blur) { shadowBlur_ = blur; }
  QSizeF shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(const QSizeF& offset) { shadowOffset_ = offset; }

  // The circle's square, inset for the line.
  QRectF CircleRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool fill_ = false;
  QColor tintColor_;
  double lineWidth_ = 0;
  QColor shadowColor_;
  double shadowBlur_ = 0;
  QSizeF shadowOffset_{0, 0};
};

class LCountCircleView : public LCircleView {
  Q_OBJECT
  Q_PROPERTY(qint64 count READ count WRITE setCount)

 public:
  using LCircleView::LCircleView;

  qint64 count() const { return count_; }
  void setCount(qint64 count);
  // Unset: the application font at 9 pixels.
  std::optional<QFont> countFont() const { return countFont_; }
  void setCountFont(const QFont& font) { countFont_ = font; }
  // Unset: the system text colour.
  QColor countColor() const { return countColor_; }
  void setCountColor(const QColor& colour) { countColor_ = colour; }

  // What the badge shows; empty below 1.
  QString CountText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qint64 count_ = 0;
  std::optional<QFont> countFont_;
  QColor countColor_;
};
