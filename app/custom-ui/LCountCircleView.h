#pragma once
// LCountCircleView: a circle badge with a count. Declared here with the properties the resource
// list's folder item sets; its drawing comes with the controls.
// Threads: main thread only.

#include <QColor>
#include <QFont>
#include <QWidget>

#include <cstdint>
#include <optional>

class LCountCircleView : public QWidget {
 public:
  using QWidget::QWidget;

  bool fill() const { return fill_; }
  void setFill(bool fill) {
    fill_ = fill;
    update();
  }
  QColor tintColor() const { return tintColor_; }
  void setTintColor(const QColor& colour) {
    tintColor_ = colour;
    update();
  }
  int64_t count() const { return count_; }
  void setCount(int64_t count) {
    count_ = count;
    update();
  }
  std::optional<QFont> countFont() const { return countFont_; }
  void setCountFont(const QFont& font) { countFont_ = font; }
  QColor countColor() const { return countColor_; }
  void setCountColor(const QColor& colour) { countColor_ = colour; }

 private:
  bool fill_ = false;
  QColor tintColor_;
  int64_t count_ = 0;
  std::optional<QFont> countFont_;
  QColor countColor_;
};
