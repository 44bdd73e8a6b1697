/*
 * Takes file drops and hands on their local paths, and adds a few small helper views. The views
 * that call setAcceptDrops(false) leave a drag to a parent widget that does accept drops, such as
 * a DragView.
 */
#include "DragView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

QStringList DragView::LocalPaths(const QList<QUrl>& urls) {
  QStringList paths;
  for (const QUrl& url : urls)
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}

void DragView::dragEnterEvent(QDragEnterEvent* event) {
  // accept() keeps the action set here; acceptProposedAction() would put the proposed action back,
  // which may be a move.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void DragView::dragMoveEvent(QDragMoveEvent* event) {
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void DragView::dropEvent(QDropEvent* event) {
  const QStringList paths = event->mimeData()->hasUrls() ? LocalPaths(event->mimeData()->urls()) : QStringList();
  // A drop with no local file never reaches the handler, yet it is still accepted below.
  if (!paths.isEmpty() && dragHandler_) dragHandler_(paths);
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

PassDraggingMouseOverButton::PassDraggingMouseOverButton(QWidget* parent) : MouseOverButton(parent) {
  setAcceptDrops(false);
}

void PassDraggingMouseOverButton::awakeFromNib() {
  MouseOverButton::awakeFromNib();
  // Set again after the base call, so whatever that call does to the flag, drops stay off.
  setAcceptDrops(false);
}

PassDraggingImageView::PassDraggingImageView(QWidget* parent) : ZTImageView(parent) { setAcceptDrops(false); }

ZTClickEventView::ZTClickEventView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void ZTClickEventView::paintEvent(QPaintEvent*) {
  if (!backgroundColor.isValid()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
  painter.fillPath(path, backgroundColor);
}

void ZTClickEventView::mouseReleaseEvent(QMouseEvent* event) {
  // With no listener the release goes to the base class, which ignores it, and the parent gets its
  // turn.
  if (event->button() == Qt::LeftButton && isSignalConnected(QMetaMethod::fromSignal(&ZTClickEventView::clicked))) {
    emit clicked();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

namespace {

void PaintTwoLines(QWidget& w, const QColor& first, const QColor& second) {
  QPainter painter(&w);
  painter.fillRect(QRectF(0, 0, w.width(), 1), first);   // the bounds' top line
  painter.fillRect(QRectF(0, 1, w.width(), 1), second);  // and the one below it
}

}  // namespace

void ZTTwoLine::paintEvent(QPaintEvent*) { PaintTwoLines(*this, FirstGrey(), SecondGrey()); }
void ZTOptionSplitLine::paintEvent(QPaintEvent*) { PaintTwoLines(*this, FirstGrey(), SecondGrey()); }
