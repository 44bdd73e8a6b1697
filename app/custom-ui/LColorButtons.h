#pragma once
// Buttons drawn flat with colours: the pull-down with state images for its arrow, the colour
// swatch pop-up, the border-and-title-colour button, state toggles (filled, red edge lines,
// one-colour outline) and swatch buttons of a plain colour or a gradient.
// Threads: main thread only.

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QVector>

#include "MouseOverButton.h"

class LColorView;
class QMenu;

// A flat pop-up: rounded fill and outline, the arrow image of the pointer state at the right,
// the chosen item's title and an optional image in a 40-point area at the left.
class LPPUButton : public QComboBox {
  Q_OBJECT
  Q_PROPERTY(double cornerRadius MEMBER cornerRadius)

 public:
  explicit LPPUButton(QWidget* parent = nullptr);
  QColor titleColor() const { return titleColor_; }
  void setTitleColor(const QColor& c);
  QColor borderColor() const { return borderColor_; }
  void setBorderColor(const QColor& c);
  QColor backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const QColor& c);
  double cornerRadius = 0;
  QImage pullDownNorImage() const { return pullDownNorImage_; }
  void setPullDownNorImage(const QImage& image);
  QImage pullDownOnImage, pullDownDownImage, pullDownDisImage;
  QImage image() const { return image_; }
  void setImage(const QImage& image);
  QImage currentArrow() const { return arrow_; }
  void awakeFromNib();
  void hidePopup() override;
  // Where the button's own image goes in a button of that height.
  static QRectF ImageRect(QSizeF image, double height);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QColor titleColor_, borderColor_, backgroundColor_, titleInUse_;
  QImage pullDownNorImage_, image_, arrow_;
};

// A pop-up whose face is a colour swatch; the colours' menu is its holder's, and so is calling
// setCurrentWellColor() with the chosen one.
class ColorWellPopup : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ColorWellPopup(QWidget* parent = nullptr);
  void awakeFromNib();
  void setCurrentWellColor(const QColor& colour);
  QColor currentColor() const;
  void setColorMenu(QMenu* menu) { menu_ = menu; }
  QImage swatchImage() const { return swatch_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  LColorView* swatchView_ = nullptr;
  QImage swatch_;
  QMenu* menu_ = nullptr;
};

class LColorBorderButton : public TrackingButton {
  Q_OBJECT
  Q_PROPERTY(QColor borderColorNor MEMBER borderColorNor)
  Q_PROPERTY(QColor borderColorOn MEMBER borderColorOn)
  Q_PROPERTY(QColor borderColorDown MEMBER borderColorDown)
  Q_PROPERTY(QColor borderColorDis MEMBER borderColorDis)
  Q_PROPERTY(QColor titleColorNor MEMBER titleColorNor)
  Q_PROPERTY(QColor titleColorOn MEMBER titleColorOn)
  Q_PROPERTY(QColor titleColorDown MEMBER titleColorDown)
  Q_PROPERTY(QColor titleColorDis MEMBER titleColorDis)
  Q_PROPERTY(double borderCornerRadius MEMBER borderCornerRadius)

 public:
  using TrackingButton::TrackingButton;
  QColor borderColorNor, borderColorOn, borderColorDown, borderColorDis;
  QColor titleColorNor, titleColorOn, titleColorDown, titleColorDis;
  double borderCornerRadius = 0;
  QColor currentBorder() const { return border_; }
  void awakeFromNib() override;

 protected:
  void handleMouseEnter(QEvent* event) override;
  void handleMouseExit(QEvent* event) override;
  void handleMouseDown() override;
  void handleMouseUp() override;
  void handleAfterDrawRect(QPainter& painter, const QRectF& rect) override;
  void changeEvent(QEvent* event) override;

 private:
  void TitleIn(const QColor& colour);
  QColor border_;
};

// Toggles on a click: 0 ↔ 1.
class LToggleButton : public TrackingButton {
  Q_OBJECT

 public:
  explicit LToggleButton(QWidget* parent = nullptr);
  void setState(int state) override;
};

class LStateButton : public LToggleButton {
  Q_OBJECT
  Q_PROPERTY(double cornerRadius MEMBER cornerRadius)
  Q_PROPERTY(QColor borderColor MEMBER borderColor)

 public:
  explicit LStateButton(QWidget* parent = nullptr);
  void initProperties();
  double cornerRadius = 5;
  QColor borderColor = Qt::white;

 protected:
  bool callSupperDrawRect() const override { return false; }
  void handleBeforeDrawRect(QPainter& painter, const QRectF& rect) override;
};

class LLineStateButton : public LToggleButton {
  Q_OBJECT
  Q_PROPERTY(int stateLinePosition MEMBER stateLinePosition)

 public:
  enum Edge { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };
  using LToggleButton::LToggleButton;
  int stateLinePosition = 0;

 protected:
  bool callSupperDrawRect() const override { return false; }
  void handleBeforeDrawRect(QPainter& painter, const QRectF& rect) override;
};

class LRGBButton : public MouseOverButton {
  Q_OBJECT
  Q_PROPERTY(QColor mainColor MEMBER mainColor)

 public:
  explicit LRGBButton(QWidget* parent = nullptr);
  QColor mainColor;
  void setState(int state) override;

 protected:
  bool callSupperDrawRect() const override { return false; }
  void handleBeforeDrawRect(QPainter& painter, const QRectF& rect) override;
};

// One stop of a gradient swatch.
struct LGCGradientPoint {
  QColor color;
  double position = 0;
  double leftOffset = 0;
  double rightOffset = 0;
  // Alpha, red, green, blue from the top byte down, each truncated from 255 × the component.
  quint32 c_color() const;
};

// The swatch buttons show an image rebuilt by updateImage(): only their own setters rebuild it.
class LSwatchButton : public TrackingButton {
  Q_OBJECT
  Q_PROPERTY(bool enableBorded MEMBER enableBorded)

 public:
  using TrackingButton::TrackingButton;
  bool enableBorded = false;
  virtual void updateImage() = 0;

 protected:
  bool callSupperDrawRect() const override { return false; }
  void handleBeforeDrawRect(QPainter& painter, const QRectF& rect) override;
  // Draws the swatch into its image.
  virtual void DrawSwatch(QPainter& painter, const QRectF& destination) const = 0;
  void Rebuild();
};

class LPureColorButton : public LSwatchButton {
  Q_OBJECT

 public:
  using LSwatchButton::LSwatchButton;
  QColor pureColor() const { return pureColor_; }
  void setPureColor(const QColor& colour);
  void updateImage() override;

 protected:
  void DrawSwatch(QPainter& painter, const QRectF& destination) const override;

 private:
  QColor pureColor_;
  bool faint_ = false;
};

class LGradientButton : public LSwatchButton {
  Q_OBJECT

 public:
  using LSwatchButton::LSwatchButton;
  QVector<LGCGradientPoint> gradients() const { return gradients_; }
  void setGradients(const QVector<LGCGradientPoint>& points);
  double gradientAngle() const { return gradientAngle_; }
  void setGradientAngle(double degrees);
  void updateImage() override;

 protected:
  void DrawSwatch(QPainter& painter, const QRectF& destination) const override;

 private:
  QVector<LGCGradientPoint> gradients_;
  double gradientAngle_ = 0;
  bool disabledAtUpdate_ = false;
};
