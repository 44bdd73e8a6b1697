/*
 * Paints the status picture chosen by setKind, with a timer that advances frame_ and asks for a
 * repaint. The arc keeps turning, the check stops its timer once fully drawn, and the other kinds
 * run no timer.
 */
#include "WindowControllers/ZTStatusImageView.h"

#include <QPainter>
#include <QPainterPath>

#include "Utilities/ZTAssets.h"

namespace {
// At 40 ms a frame the check takes about half a second.
constexpr int kResultFrames = 12;
}

ZTStatusImageView::ZTStatusImageView(QWidget* parent) : QWidget(parent) {
  timer_.setInterval(40);
  connect(&timer_, &QTimer::timeout, this, [this] {
    ++frame_;
    // frame_ stays at 12 after the stop, so later repaints show the whole check.
    if (kind_ == Kind::kResult && frame_ >= kResultFrames) timer_.stop();  // plays once
    update();
  });
}

void ZTStatusImageView::setKind(Kind kind) {
  kind_ = kind;
  // Setting the same kind again replays it from the start.
  frame_ = 0;
  if (kind == Kind::kProgress || kind == Kind::kResult) timer_.start();
  else timer_.stop();
  update();
}

void ZTStatusImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The 2 points leave room for the pen, half of whose width falls outside the box.
  const qreal side = std::min(width(), height()) - 2;
  const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
  switch (kind_) {
    case Kind::kNone:
      break;
    case Kind::kProgress: {
      painter.setPen(QPen(ZTSystemHighlightColor(), 2, Qt::SolidLine, Qt::RoundCap));
      // Qt counts angles in sixteenths of a degree, anticlockwise. Each frame turns the 270 degree
      // arc 30 degrees clockwise, a full turn in 12 frames.
      painter.drawArc(box, -frame_ * 30 * 16, 270 * 16);
      break;
    }
    case Kind::kResult: {
      painter.setPen(QPen(ZTSystemGreenColor(), 2, Qt::SolidLine, Qt::RoundCap));
      QPainterPath check;
      check.moveTo(box.left() + side * 0.2, box.top() + side * 0.55);
      check.lineTo(box.left() + side * 0.42, box.top() + side * 0.75);
      check.lineTo(box.left() + side * 0.8, box.top() + side * 0.3);
      // The check grows over the frames of its single play.
      const qreal shown = std::min(1.0, (frame_ + 1) / static_cast<qreal>(kResultFrames));
      QPainterPath part;
      const int steps = 16;
      part.moveTo(check.pointAtPercent(0));
      // Follows the check by its length: frame 0 shows a twelfth, frame 5 a half and frame 11 all
      // of it.
      for (int i = 1; i <= steps; ++i) part.lineTo(check.pointAtPercent(shown * i / steps));
      painter.drawPath(part);
      break;
    }
    case Kind::kFailure: {
      painter.setPen(Qt::NoPen);
      painter.setBrush(ZTSystemRedColor());
      painter.drawEllipse(box);
      painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
      const qreal m = side * 0.3;
      painter.drawLine(box.topLeft() + QPointF(m, m), box.bottomRight() - QPointF(m, m));
      painter.drawLine(QPointF(box.right() - m, box.top() + m), QPointF(box.left() + m, box.bottom() - m));
      break;
    }
  }
}
