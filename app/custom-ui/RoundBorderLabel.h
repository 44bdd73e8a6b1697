#pragma once
// Small views: a label on a rounded background or outline, the colour-bar menu item view, an
// image view whose background follows hover and selection, an overlay that swallows the mouse,
// and an etched separator.
// Threads: main thread only.

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPointer>

#include "ZTImageView.h"

class LColorView;
class QAction;

class RoundBorderLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(bool drawBorder MEMBER drawBorder)
  Q_PROPERTY(double radius MEMBER radius)
  Q_PROPERTY(QColor bgColor MEMBER bgColor)

 public:
  explicit RoundBorderLabel(QWidget* parent = nullptr);
  bool drawBorder = false;
  double radius = 0;
  QColor bgColor;          // stored only
  QColor backgroundColor;  // the field's own background: fills the rounded shape when set
  static QColor LightGrey() { return QColor(170, 170, 170); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A menu item's view (in a QWidgetAction): a colour bar with a title; highlighted under the
// pointer, and a click triggers its item.
class TrackItemView : public QWidget {
  Q_OBJECT

 public:
  TrackItemView(const QRect& frame, const QColor& color, const QString& title, QWidget* parent = nullptr);
  QColor trackViewColor() const;
  // The item the view stands for (not owned).
  void setMenuItem(QAction* item) { menuItem_ = item; }
  bool isEntered() const { return entered_; }
  QLabel* titleLabel() const { return titleLabel_; }
  static QColor HighlightBlue() { return QColor::fromRgbF(0.043f, 0.431f, 0.878f); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void SetEntered(bool entered);
  bool entered_ = false;
  QLabel* titleLabel_ = nullptr;
  LColorView* swatch_ = nullptr;
  QPointer<QAction> menuItem_;
};

// The host sets entered and selected; the first image given is the background, later ones the
// foreground.
class MouseOverBGImageView : public ZTImageView {
  Q_OBJECT
  Q_PROPERTY(QImage onImage MEMBER onImage)
  Q_PROPERTY(QImage selectedImage MEMBER selectedImage)

 public:
  using ZTImageView::ZTImageView;
  void setImage(const QImage& image) override;
  void awakeFromNib();
  QImage norImage() const { return norImage_; }
  void setNorImage(const QImage& image);
  QImage onImage, selectedImage;
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  bool entered() const { return entered_; }
  void setEntered(bool entered);
  QImage currentBackground() const { return background_; }
  QImage foreground() const { return foreground_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage norImage_, background_, foreground_;
  bool selected_ = false;
  bool entered_ = false;
};

// A dimming overlay: no mouse event reaches the views behind it.
class BlockClickView : public QWidget {
  Q_OBJECT

 public:
  explicit BlockClickView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

class JLineView : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
