#pragma once
// The title bar's two buttons. ZTUpdateButton ("Update available"): its cell draws a rounded
// rectangle (radius 3) in "ApplicationThemeColorOrange", at alpha 0.7 while pressed, 0.9 while the
// pointer is over it and opaque otherwise, under the title in the window's text colour.
// ZTOverlapImageButton ("Home"): a borderless button whose image fills it, the title drawn over
// the image.
// Threads: main thread only.

#include <QColor>
#include <QImage>
#include <QPushButton>

class QPainter;

class ZTUpdateButtonCell {
 public:
  ZTUpdateButtonCell();
  // The bezel over frame: pressed wins over the pointer being over it.
  void drawBezel(QPainter& painter, const QRectF& frame, bool highlighted) const;
  double bezelAlpha(bool highlighted) const { return highlighted ? 0.7 : mouseOver ? 0.9 : 1.0; }

  QColor backgroundColor;
  bool mouseOver = false;
};

class ZTUpdateButton : public QPushButton {
  Q_OBJECT

 public:
  explicit ZTUpdateButton(const QString& title, QWidget* parent = nullptr);
  ZTUpdateButtonCell& cell() { return cell_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  ZTUpdateButtonCell cell_;
};

class ZTOverlapImageButton : public QPushButton {
  Q_OBJECT

 public:
  using QPushButton::QPushButton;
  void setImage(const QImage& image);
  void setTitleColor(const QColor& colour);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  QColor titleColor_;
};
