#pragma once
// Pointer events for the controls' tests, given in the controls' upward coordinates.

#include <QApplication>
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

}  // namespace controltest
