#pragma once
// ZTDashBorderView: a plain view that can draw the dashed, rounded placeholder frame of an empty
// panel. The host redraws the view after changing displayBorder.
// Threads: main thread only.

#include <QWidget>

class ZTDashBorderView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool displayBorder READ displayBorder WRITE setDisplayBorder)

 public:
  using QWidget::QWidget;

  bool displayBorder() const { return displayBorder_; }
  void setDisplayBorder(bool display) { displayBorder_ = display; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool displayBorder_ = false;
};
