#pragma once
// Cells: drawing objects a control owns (setCell) that replace part of its drawing and keep its
// behaviour. Cells draw in the control's own Qt coordinates (y downwards, as the platform's
// controls are flipped): "top" and "bottom" are on screen.
// Threads: main thread only.

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRectF>

#include <memory>

#include "MouseOverButton.h"

// The button cell's own drawing: the title centred in its frame in the title's style, the image
// stretched into its frame.
class ZTButtonCell {
 public:
  virtual ~ZTButtonCell() = default;
  virtual QRectF drawTitle(QPainter& painter, const ZTAttributedTitle& title, const QRectF& frame,
                           const QWidget* controlView);
  virtual void drawImage(QPainter& painter, const QImage& image, const QRectF& frame, const QWidget* controlView);

  // The title's one-line size in its font; empty for no title.
  static QSizeF TitleSize(const ZTAttributedTitle& title, const QWidget* controlView);
  static void DrawText(QPainter& painter, const ZTAttributedTitle& title, const QRectF& rect, const QWidget* controlView,
                       Qt::Alignment alignment = Qt::AlignCenter);
};

// The title centred across the control and placed at its bottom, then moved by the margins.
class MarginButtonCell : public ZTButtonCell {
 public:
  double leftMargin = 0;
  double topMargin = 0;
  QRectF drawTitle(QPainter& painter, const ZTAttributedTitle& title, const QRectF& frame,
                   const QWidget* controlView) override;
};

// The title centred across the control, bottomDistance (0 reads as 7) above its bottom edge.
class BottomCenteredButtonCell : public ZTButtonCell {
 public:
  double bottomDistance = 0;
  QRectF drawTitle(QPainter& painter, const ZTAttributedTitle& title, const QRectF& frame,
                   const QWidget* controlView) override;
};

// The image stretched into its frame moved right by leftOffset (0 reads as 5).
class ImageMoreCenterFromLeftButtonCell : public ZTButtonCell {
 public:
  double leftOffset = 0;
  void drawImage(QPainter& painter, const QImage& image, const QRectF& frame, const QWidget* controlView) override;
};

class ImageMoreCenterFromTopButtonCell : public ZTButtonCell {
 public:
  double topOffset() const { return topOffset_; }
  // Redraws the control that owns the cell.
  void setTopOffset(double offset, QWidget* controlView = nullptr);
  void drawImage(QPainter& painter, const QImage& image, const QRectF& frame, const QWidget* controlView) override;

 private:
  double topOffset_ = 0;
};

// Greys the title of a disabled control, keeping its font.
class ZTDisStateCenterCell : public ZTButtonCell {
 public:
  static QColor DisabledTitleColour() { return QColor::fromRgbF(0.376f, 0.376f, 0.376f); }
  QRectF drawTitle(QPainter& painter, const ZTAttributedTitle& title, const QRectF& frame,
                   const QWidget* controlView) override;
};

// The title always white.
class JWhiteButtonCell : public ZTButtonCell {
 public:
  QRectF drawTitle(QPainter& painter, const ZTAttributedTitle& title, const QRectF& frame,
                   const QWidget* controlView) override;
};

// Draws a whole pop-up: fill, border lines, arrow, the title (optionally on a coloured pill) and
// a veil when disabled.
class ZTCustomPopupButtonCell {
 public:
  enum BorderBits { kBorderMaxY = 1, kBorderMinY = 2, kBorderMinX = 4, kBorderMaxX = 8, kBorderAll = 15 };
  ZTCustomPopupButtonCell();
  virtual ~ZTCustomPopupButtonCell() = default;

  QColor background;
  double cornerRadius = 0;
  int borderPosition = 0;
  QColor borderColor;
  QImage pullDownImage;
  QColor titleColor;
  bool drawTextBackground = false;
  QColor textBackground;
  double padding = 0;

  // The title's rectangle for a frame: inset 8 at the left, clear of the arrow at the right,
  // one line of the control's font high.
  static QRectF titleRectForBounds(const QRectF& frame, const QWidget* controlView);
  // The title as drawn in that frame: cut with an ellipsis when it is wider than its room.
  static QString shownTitle(const QString& title, const QRectF& frame, const QWidget* controlView);
  void drawWithFrame(QPainter& painter, const QRectF& frame, const QString& title, const QWidget* controlView) const;
};

// A pop-up whose whole face is its cell's drawing. A title cut to fit is its tip, whole.
class ZTCellPopUpButton : public QComboBox {
  Q_OBJECT

 public:
  explicit ZTCellPopUpButton(QWidget* parent = nullptr);
  ~ZTCellPopUpButton() override;
  void setCell(std::unique_ptr<ZTCustomPopupButtonCell> cell);
  ZTCustomPopupButtonCell* cell() const { return cell_.get(); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<ZTCustomPopupButtonCell> cell_;
};

// A rounded field whose text sits centred vertically, 3 points in from each side.
class ZTVerticalAligneFieldCell {
 public:
  QColor borderColor;
  double cornerRadius = 0;
  bool drawsBackground = true;
  bool bordered = true;
  QColor textColor;  // invalid: the palette's text colour
  static QColor PlaceholderColour() { return QColor(170, 170, 170); }
  // The text rectangle of a frame: one line of the font, centred, 3 points in from each side.
  static QRectF adjustToVerticalAlignRect(const QRectF& frame, const QFont& font);
  // Background and outline; the field draws its text into adjustToVerticalAlignRect.
  void drawWithFrame(QPainter& painter, const QRectF& frame) const;
};

class ZTCellTextField : public QLineEdit {
  Q_OBJECT

 public:
  explicit ZTCellTextField(QWidget* parent = nullptr);
  ~ZTCellTextField() override;
  void setCell(std::unique_ptr<ZTVerticalAligneFieldCell> cell);
  ZTVerticalAligneFieldCell* cell() const { return cell_.get(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplyCell();
  std::unique_ptr<ZTVerticalAligneFieldCell> cell_;
};
