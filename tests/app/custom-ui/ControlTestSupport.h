#pragma once
// Pointer events for the controls' tests, given in the controls' upward coordinates, and the
// controls' pictures.

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

namespace controltest {

inline QPointF ToQt(const QWidget& w, QPointF upward) { return {upward.x(), w.height() - upward.y()}; }

inline void Send(QWidget& w, QEvent::Type type, QPointF upward, Qt::MouseButton button, Qt::MouseButtons buttons) {
  const QPointF local = ToQt(w, upward);
  QMouseEvent event(type, local, w.mapToGlobal(local), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&w, &event);
}

inline void Press(QWidget& w, QPointF p) { Send(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
inline void Drag(QWidget& w, QPointF p) { Send(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
inline void Hover(QWidget& w, QPointF p) { Send(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
inline void Release(QWidget& w, QPointF p) { Send(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }

// The colour of the pixel at an upward point of the widget's picture.
inline QColor Pixel(QWidget& w, QPointF upward) {
  const QImage image = w.grab().toImage();
  const QPointF q = ToQt(w, upward);
  return image.pixelColor(int(q.x()), int(q.y()));
}

// The widget with its children painted on a transparent picture.
inline QImage Paint(QWidget& w) {
  QImage picture(w.size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  w.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  return picture;
}

// The widget's own picture, transparent where it paints nothing.
inline QImage GrabTranslucent(QWidget& view) {
  view.setAttribute(Qt::WA_TranslucentBackground);
  return view.grab().toImage();
}

// A picture of one colour, for image properties.
inline QImage Filled(QColor colour, QSize size = {8, 8}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}
inline QImage Filled(QColor colour, int side) { return Filled(colour, QSize(side, side)); }

// The pointer entering and leaving a widget, without moving a real pointer.
inline void Enter(QWidget& w) {
  QEnterEvent event(QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)), w.mapToGlobal(QPointF(2, 2)));
  QApplication::sendEvent(&w, &event);
}
inline void Leave(QWidget& w) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(&w, &event);
}

}  // namespace controltest
