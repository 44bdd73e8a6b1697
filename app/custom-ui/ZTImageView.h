#pragma once
// The plain image view the image views build on: the image centred, scaled down proportionally
// when it does not fit, never up.
// Threads: main thread only.

#include <QGradientStops>
#include <QImage>
#include <QMouseEvent>

#include <functional>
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

// The image views' fitting rule: an image smaller than the bounds both ways keeps its size;
// otherwise a ratio above threshold fills the width, else the height. An image without width or
// height is no image: the result is empty.
QSizeF ZTFitImageSize(QSizeF bounds, QSizeF image, double threshold, bool* scaled = nullptr);

// A media file's thumbnail: the image fitted into rounded bounds, a selection or hover border
// and an optional playback-position marker.
class RealTimeImageView : public ZTImageView {
  Q_OBJECT
  Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor)
  Q_PROPERTY(double borderSize MEMBER borderSize)
  Q_PROPERTY(double corner MEMBER corner)
  Q_PROPERTY(QColor hoverColor MEMBER hoverColor)
  Q_PROPERTY(QColor selectedColor MEMBER selectedColor)
  Q_PROPERTY(bool roundCorner MEMBER roundCorner)

 public:
  static constexpr double kFitThreshold = 1.02;
  explicit RealTimeImageView(QWidget* parent = nullptr);
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  bool mouseHover() const { return mouseHover_; }
  void setMouseHover(bool hover);
  bool isClearBackground() const { return clearBackground_; }
  void setClearBackground(bool clear);
  QColor backgroundColor = Qt::black;
  double borderSize = 2;
  double corner = 0;
  QColor hoverColor;
  QColor selectedColor;
  bool roundCorner = false;
  // Shows or hides the marker at a fraction of the width; redraws.
  void display(bool show, double previewItemProgress);
  // The colour of the border now (invalid: none).
  QColor BorderColour() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool selected_ = false;
  bool mouseHover_ = false;
  bool clearBackground_ = false;
  bool markerShown_ = false;
  double markerPosition_ = 0;
};

// Black letterbox, the image fitted with threshold 1.25, optionally rounded.
class LRoundCornerImageView : public ZTImageView {
  Q_OBJECT
  Q_PROPERTY(bool roundCorner MEMBER roundCorner)
  Q_PROPERTY(unsigned cornerRadius MEMBER cornerRadius)

 public:
  static constexpr double kFitThreshold = 1.25;
  using ZTImageView::ZTImageView;
  bool roundCorner = false;
  bool isRoundCorner() const { return roundCorner; }
  unsigned cornerRadius = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class LSimpleBackgroundImageView : public ZTImageView {
  Q_OBJECT
  Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor)

 public:
  using ZTImageView::ZTImageView;
  QColor backgroundColor;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Plays an animated image while the pointer is over clickEventRect and restores the original
// image when it leaves; a click inside that rectangle goes to clickHandler.
class LMouseOverImageView : public ZTImageView {
  Q_OBJECT
  Q_PROPERTY(QString mouseOverImgSource MEMBER mouseOverImgSource)
  Q_PROPERTY(QRectF clickEventRect MEMBER clickEventRect)

 public:
  explicit LMouseOverImageView(QWidget* parent = nullptr);
  ~LMouseOverImageView() override;
  QString mouseOverImgSource;
  std::function<void(QMouseEvent*)> clickHandler;
  QImage originImg;
  // In upward view coordinates.
  QRectF clickEventRect;
  void awakeFromNib() {}
  bool isPlaying() const;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool InRect(QPointF qtPoint) const;
  void Entered();
  void Exited();
  class QMovie* movie_ = nullptr;
  bool inside_ = false;
};

class LGradientView : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  QGradientStops gradient() const { return gradient_; }
  void setGradient(const QGradientStops& stops);
  double gradientAngle() const { return gradientAngle_; }
  void setGradientAngle(double degrees);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QGradientStops gradient_;
  double gradientAngle_ = 0;
};

// Caps at both ends and a stretched middle; clicks pass through to the views below.
class JThreeImageView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QImage leftImage MEMBER leftImage)
  Q_PROPERTY(QImage centerImage MEMBER centerImage)
  Q_PROPERTY(QImage rightImage MEMBER rightImage)
  Q_PROPERTY(bool vertical MEMBER vertical)
  Q_PROPERTY(bool moveWindow MEMBER moveWindow)

 public:
  explicit JThreeImageView(QWidget* parent = nullptr);
  QImage leftImage, centerImage, rightImage;
  bool vertical = false;
  bool moveWindow = false;
  bool mouseDownCanMoveWindow() const { return moveWindow; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Nine pieces: the corners keep their size, edges and centre stretch.
class J9ImageView : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  // Slices the image into thirds; a null or empty image clears the pieces.
  void setImage(const QImage& image);
  QImage LT, CT, RT, LC, CC, RC, LB, CB, RB;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class JColorView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor)
  Q_PROPERTY(bool roundCorner MEMBER roundCorner)
  Q_PROPERTY(QString HEXColor MEMBER HEXColor)

 public:
  using QWidget::QWidget;
  QColor backgroundColor;
  bool roundCorner = false;
  QString HEXColor;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
