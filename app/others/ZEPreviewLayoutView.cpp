/*
 * Holds one or two child panes over a painted background and passes paste key presses to a stored
 * handler. Storing a pane and giving it a place are separate steps: the setters only swap
 * children, and geometry comes from layoutSubviews, reached through setFrame or a resize event. A
 * pane set on a view that already has its size therefore needs one of these calls afterwards.
 */
#include "others/ZEPreviewLayoutView.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

ZEPreviewLayoutView::ZEPreviewLayoutView(QWidget* parent) : QWidget(parent) {
  // It must take the Paste command from the keyboard and the menu.
  setFocusPolicy(Qt::StrongFocus);
}

namespace {

// Null is accepted, which also covers a pane deleted elsewhere, since QPointer then reads as null.
void Detach(QWidget* view) {
  if (view && view->parentWidget()) {
    view->hide();
    view->setParent(nullptr);
  }
}

}  // namespace

void ZEPreviewLayoutView::setLeftView(QWidget* view) {
  Detach(leftView_);
  leftView_ = view;
  // setParent leaves a widget hidden, so show() has to follow it.
  if (view) {
    view->setParent(this);
    view->show();
  }
}

void ZEPreviewLayoutView::setRightView(QWidget* view) {
  Detach(rightView_);
  rightView_ = view;
  if (view) {
    view->setParent(this);
    view->show();
  }
}

void ZEPreviewLayoutView::placeFromBottom(QWidget* view, double x, double y, double width, double height) {
  // With height 101, a single pane (y 1, height 100) gets top 0 and leaves the last row black;
  // paired panes (y 0, height 100) get top 1.
  const double top = this->height() - y - height;
  view->setGeometry(QRect(static_cast<int>(x), static_cast<int>(top), static_cast<int>(width), static_cast<int>(height)));
}

void ZEPreviewLayoutView::layoutSubviews() {
  const double w = width() - 1;
  const double h = height() - 1;
  if (leftView_ && rightView_) {
    // For width 101, w is 100 and half is 49: the left pane covers columns 0 to 48, the right one
    // 51 to 99.
    const double half = std::floor(w / 2) - 1;
    placeFromBottom(leftView_, 0, 0, half, h);
    placeFromBottom(rightView_, half + 2, 0, half, h);
  } else if (leftView_) {
    placeFromBottom(leftView_, 0, 1, w, h);
  }
}

void ZEPreviewLayoutView::setFrame(const QRect& frame) {
  setGeometry(frame);
  // A visible view may already have laid out in its resize event; repeating it is harmless because
  // the result depends only on the current size.
  layoutSubviews();
}

void ZEPreviewLayoutView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutSubviews();
}

void ZEPreviewLayoutView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawRect(painter);
}

void ZEPreviewLayoutView::drawRect(QPainter& painter) {
  const QRectF bounds = rect();
  painter.fillRect(bounds, Qt::black);
  if (rightShadow_.isNull() || bottomShadow_.isNull() || rightBottomShadow_.isNull()) return;
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setOpacity(1.0);
  const double cornerWidth = rightBottomShadow_.width();
  const double cornerHeight = rightBottomShadow_.height();
  // Given y up from the bottom edge; the painter's y runs down.
  auto fromBottom = [&](double x, double y, double w, double h) { return QRectF(x, bounds.height() - y - h, w, h); };
  // The side strip stops above the corner image and the bottom strip stops left of it, so
  // translucent pixels are not blended twice there.
  painter.drawImage(fromBottom(bounds.width() - rightShadow_.width(), cornerHeight, rightShadow_.width(),
                               bounds.height() - cornerHeight),
                    rightShadow_);
  painter.drawImage(fromBottom(0, 0, bounds.width() - cornerWidth, bottomShadow_.height()), bottomShadow_);
  painter.drawImage(fromBottom(bounds.width() - cornerWidth, 0, cornerWidth, cornerHeight), rightBottomShadow_);
}

void ZEPreviewLayoutView::paste(QObject* sender) {
  if (pasteHandler_) pasteHandler_(sender);
}

void ZEPreviewLayoutView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    paste(this);
    return;
  }
  // Other keys go to the base class, which ignores unhandled ones so that the parent can receive
  // them.
  QWidget::keyPressEvent(event);
}
