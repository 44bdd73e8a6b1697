#pragma once
// The plain image view the image views build on: the image centred, scaled down proportionally
// when it does not fit, never up.
// Threads: main thread only.

#include <QImage>
#include <QWidget>

class ZTImageView : public QWidget {
  Q_OBJECT

 public:
  explicit ZTImageView(QWidget* parent = nullptr);
  QImage image() const { return image_; }
  virtual void setImage(const QImage& image);
  // Where the plain view draws an image of that size.
  static QRectF PlainImageRect(QSizeF image, QSizeF bounds);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void DrawPlain(QPainter& painter, const QImage& image) const;

 private:
  QImage image_;
};
