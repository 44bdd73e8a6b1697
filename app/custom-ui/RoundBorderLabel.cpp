/*
 * Paints a handful of small widgets: a label with a rounded background, a coloured menu item, an
 * image view with hover and selected pictures, a dimming layer that swallows the mouse, and a
 * two-tone line. The interactive ones share one pattern: an event or setter stores a flag or image
 * and calls update(), and paintEvent() draws from what is stored. TrackItemView also passes a
 * press on to its menu action.
 */
#include "RoundBorderLabel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include "LColorView.h"
#include "Utilities/ZTAssets.h"

RoundBorderLabel::RoundBorderLabel(QWidget* parent) : QLabel(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void RoundBorderLabel::paintEvent(QPaintEvent* event) {
  if (drawBorder) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    // Either a fill or an outline, not both: a valid background colour replaces the grey line.
    if (backgroundColor.isValid()) painter.fillPath(shape, backgroundColor);
    else painter.strokePath(shape, QPen(LightGrey(), 1));
  }
  // Comes last so that the label's text lies over the shape.
  QLabel::paintEvent(event);
}

// ---- TrackItemView ----

TrackItemView::TrackItemView(const QRect& frame, const QColor& color, const QString& title, QWidget* parent)
    : QWidget(parent) {
  setGeometry(frame);
  setAttribute(Qt::WA_Hover);
  swatch_ = new LColorView(this);
  // Leaves 5 pixels at each side and 3 above and below: a 100 by 30 frame gives a 90 by 24 swatch.
  // std::max keeps a frame narrower than 10 from giving a negative width.
  swatch_->setGeometry(5, 3, std::max(0, frame.width() - 10), std::max(0, frame.height() - 6));
  swatch_->setBackgroundColor(color);
  titleLabel_ = new QLabel(title, this);
  // Zero wide, as the view is laid out: the colour is the item's face.
  titleLabel_->setGeometry(swatch_->geometry().right() + 1, 3, 0, std::max(0, frame.height() - 6));
  QFont font = titleLabel_->font();
  font.setPixelSize(13);
  titleLabel_->setFont(font);
  titleLabel_->setStyleSheet(QString());
}

QColor TrackItemView::trackViewColor() const { return swatch_->backgroundColor(); }

void TrackItemView::SetEntered(bool entered) {
  entered_ = entered;
  QPalette colours = titleLabel_->palette();
  colours.setColor(QPalette::WindowText, entered ? QColor(Qt::white) : ZTSystemTextColor());
  titleLabel_->setPalette(colours);
  update();
}

void TrackItemView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (QGuiApplication::applicationState() == Qt::ApplicationActive) SetEntered(true);
}

// Clears the highlight without asking whether the application is active, so one set earlier does
// not stay behind.
void TrackItemView::leaveEvent(QEvent* event) {
  SetEntered(false);
  QWidget::leaveEvent(event);
}

void TrackItemView::paintEvent(QPaintEvent*) {
  // Child widgets paint after their parent, so the highlight lies behind the swatch and shows in
  // the margin around it.
  if (!entered_) return;
  QPainter painter(this);
  painter.fillRect(rect(), HighlightBlue());
}

namespace {

// Whether anyone acts on the item: the item's "target and action". QObject::isSignalConnected is
// protected; a pointer to it, named through a class of our own, calls it on the action itself
// (no cast to a class the action is not).
struct ActionListeners : QAction {
  static bool Any(const QAction* action) {
    constexpr auto isConnected = &ActionListeners::isSignalConnected;
    return (action->*isConnected)(QMetaMethod::fromSignal(&QAction::triggered));
  }
};

}  // namespace

void TrackItemView::mousePressEvent(QMouseEvent* event) {
  QAction* item = menuItem_;
  // With no item, or with nobody connected to triggered(), the press triggers nothing and the
  // highlight stays.
  if (item && ActionListeners::Any(item)) {
    // Without waiting: the menu closes first.
    QMetaObject::invokeMethod(item, &QAction::trigger, Qt::QueuedConnection);
    SetEntered(false);
  }
  // QWidget's version ignores the event, so the press travels on to the parent widget.
  QWidget::mousePressEvent(event);
}

// ---- MouseOverBGImageView ----

void MouseOverBGImageView::setImage(const QImage& image) {
  // The first image becomes the background and later ones the foreground: after A, B and C, A is
  // behind and C in front, B being replaced.
  if (background_.isNull()) background_ = image;
  else foreground_ = image;
  update();
}

void MouseOverBGImageView::awakeFromNib() {
  background_ = norImage_;
  update();
}

void MouseOverBGImageView::setNorImage(const QImage& image) {
  norImage_ = image;
  background_ = image;
  update();
}

void MouseOverBGImageView::setSelected(bool selected) {
  selected_ = selected;
  background_ = selected ? selectedImage : norImage_;
  update();
}

void MouseOverBGImageView::setEntered(bool entered) {
  entered_ = entered;
  // Selection outranks the pointer: entering a selected view keeps selectedImage, and onImage
  // appears only when it is not selected.
  background_ = selected_ ? selectedImage : (entered ? onImage : norImage_);
  update();
}

void MouseOverBGImageView::paintEvent(QPaintEvent*) {
  // Without a background nothing is drawn, not even a foreground.
  if (background_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(rect()), background_);
  if (!foreground_.isNull()) painter.drawImage(QRectF(rect()), foreground_);
}

// ---- BlockClickView, JLineView ----

BlockClickView::BlockClickView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Stops Qt from handing mouse events on to the parent widget, which would otherwise see clicks
  // meant to end here.
  setAttribute(Qt::WA_NoMousePropagation);
  // Without tracking, moves arrive only while a button is held.
  setMouseTracking(true);
}

void BlockClickView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.2f)); }
// QWidget's own handlers ignore these events; accepting them, here and in the handlers below, ends
// them at this view.
void BlockClickView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void BlockClickView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void BlockClickView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void BlockClickView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void BlockClickView::wheelEvent(QWheelEvent* event) { event->accept(); }
void BlockClickView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void JLineView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Two rows of one pixel, grey at y = 0 and white at y = 1; anything lower is left unpainted.
  painter.fillRect(QRectF(0, 0, width(), 1), QColor(191, 191, 191));  // the top edge
  painter.fillRect(QRectF(0, 1, width(), 1), Qt::white);
}
