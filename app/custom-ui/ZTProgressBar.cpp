/*
 * Draws a time line and turns presses, drags and releases on it into new times and signals. A
 * press runs HitTest and stores the hit with a snapshot of the values; moves and the release then
 * go through DragStep, which works from that snapshot and changes the playhead, the trim points or
 * both. While a press lasts, the host's setters for those three values return early. Painting and
 * hit testing share the same rect methods, so what is drawn is also what can be grabbed.
 * ZTTextCache keeps a label's text and size between paints.
 */
#include "ZTProgressBar.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "Utilities/ZTAssets.h"
#include "ZTViewGeometry.h"

namespace {

// Equal to kHandleWidth, so a left handle at minTime begins at x 0 and a right handle at maxTime
// ends at the view's right edge. Changing one without the other cuts the handles off or leaves a
// margin.
constexpr double kBarInset = 14;
constexpr double kBarY = 10;
constexpr double kBarHeight = 22;
constexpr double kHandleWidth = 14;
constexpr double kHandleHeight = 21;
constexpr double kPlayheadWidth = 5;
// Pixels the pointer must travel from the press before a press in the trim range counts as a drag;
// up to and including 8 it stays a click that seeks.
constexpr double kMoveThreshold = 8;
// Milliseconds. Applied while a handle is dragged, not in the host's trim setters.
constexpr qint64 kMinTrimLength = 40;

const QColor kPlayheadLabelColour(255, 255, 255);
const QColor kHandleLabelColour(65, 123, 222);

// When low exceeds high, low wins: Clamp(5, 10, 3) gives 10. std::clamp would be undefined for
// such bounds.
qint64 Clamp(qint64 t, qint64 low, qint64 high) { return std::max(low, std::min(t, high)); }

}  // namespace

// ---- ZTTextCache ----

QString ZTTextCache::Format(qint64 ms, bool milliseconds) {
  // 3661250 ms gives s = 3661, so "01:01:01", or "01:01:01.250" with milliseconds. At 3599 s the
  // text is still "59:59"; the hour field starts at 3600.
  const qint64 s = ms / 1000;
  const QString whole = s < 3600 ? QString::asprintf("%02d:%02d", int(s / 60), int(s % 60))
                                 : QString::asprintf("%02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
  return milliseconds ? whole + QString::asprintf(".%03d", int(ms % 1000)) : whole;
}

// The cached text and size are keyed by the time alone. A call with another font but the same time
// keeps the old measurements, so each cache has to be used with one font.
QPointF ZTTextCache::Place(qint64 time, const QFont& font, const QPointF& at, int flag, double maxX) {
  if (time != currTextTime_) {
    currText_ = Format(time, showsMilliseconds_);
    const QFontMetricsF metrics(font);
    currTextSize_ = QSizeF(metrics.horizontalAdvance(currText_), metrics.height());
    currTextTime_ = time;
    ++formats_;
  }
  const double w = currTextSize_.width();
  const double h = currTextSize_.height();
  switch (flag) {
    case 0:
      // The text hangs below the point: its top edge is at at.y(), 2 pixels to the left of at.x().
      // Near the left edge of the view it stops at x 0 and may then reach past the point.
      return {std::max(0.0, at.x() - w - 2), at.y() - h};
    case 1:
      return {std::min(at.x(), maxX - w), at.y() - h};
    default:
      return {at.x() - w / 2 - 2, at.y()};
  }
}

void ZTTextCache::Draw(QPainter& painter, double viewHeight, qint64 time, const QFont& font, const QColor& colour,
                       const QPointF& at, int flag, double maxX) {
  // Place runs before DrawAt's body because it is an argument, so DrawAt finds the text and size
  // for this time already in the cache.
  DrawAt(painter, viewHeight, font, colour, Place(time, font, at, flag, maxX));
}

void ZTTextCache::DrawAt(QPainter& painter, double viewHeight, const QFont& font, const QColor& colour,
                         const QPointF& origin) {
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(ZTToQtRect(QRectF(origin, currTextSize_), viewHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   currText_);
}

// ---- ZTProgressBar ----

const std::array<const char*, 12>& ZTProgressBar::TrimImageNames() {
  // The order is a contract with HandleImageIndex: six images per side, three per modified state,
  // then normal, pressed, hover.
  static const std::array<const char*, 12> names = {
      "trim_left_nor",  "trim_left_ck",  "trim_left_hover",  "trim_left_mdf_nor",  "trim_left_mdf_ck",  "trim_left_mdf_hover",
      "trim_right_nor", "trim_right_ck", "trim_right_hover", "trim_right_mdf_nor", "trim_right_mdf_ck", "trim_right_mdf_hover"};
  return names;
}

ZTProgressBar::ZTProgressBar(QWidget* parent) : QWidget(parent) {
  labelFont_ = font();
  labelFont_.setPixelSize(9);
  leftCache_.setShowsMilliseconds(true);
  rightCache_.setShowsMilliseconds(true);
  // Without tracking, Qt sends move events only while a button is down, and UpdateHover would not
  // see the pointer pass over a handle.
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
}

// Pixels from the bar's left edge, without the inset, so callers add bar.x(). With times 0 to 100
// and a view 228 wide, the bar is 200 wide and time 25 gives 50. Times outside the range are not
// clamped here.
double ZTProgressBar::Pos(qint64 t) const {
  const double range = double(maxTime_ - minTime_);
  // An empty time line draws everything at its start.
  if (range <= 0) return 0;
  return double(t - minTime_) / range * BarRect().width();
}

QRectF ZTProgressBar::BarRect() const { return {kBarInset, kBarY, width() - 2 * kBarInset, kBarHeight}; }

QRectF ZTProgressBar::PlayheadRect() const {
  const QRectF bar = BarRect();
  return {ZTNear(Pos(currTime_)) - kPlayheadWidth / 2 + bar.x(), bar.y() + (bar.height() - 22) / 2, kPlayheadWidth, 22};
}

// The handle stands outside the range with its right edge on the trim start, and the right handle
// mirrors it from the trim stop. With start at or before stop the two therefore don't cover each
// other, however short the range is.
QRectF ZTProgressBar::LeftHandleRect() const {
  const QRectF bar = BarRect();
  return {ZTNear(Pos(trimStartTime_)) + bar.x() - kHandleWidth, bar.y(), kHandleWidth, kHandleHeight};
}

QRectF ZTProgressBar::RightHandleRect() const {
  const QRectF bar = BarRect();
  return {ZTNear(Pos(trimStopTime_)) + bar.x(), bar.y(), kHandleWidth, kHandleHeight};
}

QRectF ZTProgressBar::RangeRect(qint64 start, qint64 stop) const {
  const QRectF bar = BarRect();
  // Rounded outwards, so a pixel that the range covers only in part is still included: positions
  // 10.4 to 20.2 become 10 to 21 before the inset is added.
  const double left = std::floor(Pos(start)) + bar.x();
  const double right = std::ceil(Pos(stop)) + bar.x();
  return {left, bar.y(), right - left, bar.height()};
}

QRectF ZTProgressBar::TrimRangeRect() const { return RangeRect(trimStartTime_, trimStopTime_); }

QRectF ZTProgressBar::HighlightRect() const {
  // Clearing with (-1, -1) on a time line from 0 to 100 is stored as start 0 and stop -1, because
  // setHighlightRange raises the start to minTime_. The two then differ, and the negative stop is
  // what marks the highlight as absent.
  if (highlightStart_ == highlightStop_ || highlightStop_ < 0) return {};
  return RangeRect(highlightStart_, highlightStop_);
}

ZTProgressBar::Hit ZTProgressBar::HitTest(const QPointF& p) const {
  // The order decides overlaps. After a handle drag the playhead sits on the handle's edge and
  // covers part of it, and there the playhead wins.
  if (ZTPointInRect(p, PlayheadRect())) return Hit::kPlayhead;
  if (enableTrim_) {
    if (ZTPointInRect(p, LeftHandleRect())) return Hit::kLeftHandle;
    if (ZTPointInRect(p, RightHandleRect())) return Hit::kRightHandle;
  }
  // With the trim range covering the whole time line, a press anywhere in the widget seeks, even
  // outside the bar. The handles are tested before this so that they can still be grabbed.
  if (trimStartTime_ == minTime_ && trimStopTime_ == maxTime_) return Hit::kFreeSeek;
  if (!ZTPointInRect(p, BarRect())) return Hit::kNothing;
  if (!enableTrim_) return Hit::kBar;
  return ZTPointInRect(p, TrimRangeRect()) ? Hit::kTrimRange : Hit::kBar;
}

// Also fills both caches through Place, which is why it isn't const: paintEvent has to call it
// before DrawAt draws the labels.
std::pair<QPointF, QPointF> ZTProgressBar::TrimLabelOrigins() {
  const QRectF leftHandle = LeftHandleRect();
  const QRectF rightHandle = RightHandleRect();
  QPointF left = leftCache_.Place(trimStartTime_, labelFont_, QPointF(leftHandle.right(), leftHandle.y()), 0);
  QPointF right =
      rightCache_.Place(trimStopTime_, labelFont_, QPointF(rightHandle.left(), rightHandle.y()), 1, width());
  // On a short range the two labels meet: each gives way outwards, inside the view, so both stay
  // readable.
  constexpr double kGap = 6;
  const double leftWidth = leftCache_.TextSize().width();
  const double rightWidth = rightCache_.TextSize().width();
  // Example in a view 100 wide, both labels 30 wide, left at 40 and right at 50: the overlap is 40
  // + 30 + 6 - 50 = 26, so left moves to 27 and right to 27 + 30 + 6 = 63.
  const double overlap = left.x() + leftWidth + kGap - right.x();
  if (overlap > 0) {
    double newLeft = std::max(0.0, left.x() - overlap / 2);
    double newRight = std::min(width() - rightWidth, newLeft + leftWidth + kGap);
    // If the view's right edge stopped the right label, the left one moves back further to restore
    // the gap.
    newLeft = std::max(0.0, std::min(newLeft, newRight - kGap - leftWidth));
    left.setX(newLeft);
    right.setX(newRight);
  }
  return {left, right};
}

int ZTProgressBar::HandleImageIndex(bool right) const {
  const bool inside = right ? isRightInside_ : isLeftInside_;
  // A right handle in the modified state under a resting pointer gives 6 + 3 + 2 = 11,
  // "trim_right_mdf_hover".
  return (right ? 6 : 0) + (modifiedState_ ? 3 : 0) + (!inside ? 0 : (isMouseDown_ ? 1 : 2));
}

QRectF ZTProgressBar::PlayheadStrip(const QRectF& playhead) const {
  // Has to cover the playhead and its time label, which is centred above it. Starting at y 0, the
  // strip is 22 + 30 = 52 high and leaves 20 pixels for text above the playhead's top at 32. A
  // larger label font needs a larger strip, or old text stays on screen.
  return {playhead.x() + playhead.width() / 2 - 25, 0, 50, playhead.height() + 30};
}

QPointF ZTProgressBar::Upward(const QPointF& qtPoint) const { return ZTFromQtPoint(qtPoint, height()); }

// toAlignedRect grows the rect to whole pixels, so edges that cover a pixel in part are repainted
// too.
void ZTProgressBar::InvalidateUpward(const QRectF& r) { update(ZTToQtRect(r, height()).toAlignedRect()); }

// ---- host calls ----

void ZTProgressBar::setMinTime(qint64 time) {
  if (time == minTime_) return;
  minTime_ = time;
  if (currTime_ < minTime_) currTime_ = minTime_;
  update();
}

void ZTProgressBar::setMaxTime(qint64 time) {
  if (time == maxTime_) return;
  maxTime_ = time;
  // A new maximum moves the trim stop to the end, so a host that wants another stop must set it
  // after this call. The setters also clamp to the current bounds, which is a second reason to set
  // the bounds first.
  trimStopTime_ = time;
  if (currTime_ > maxTime_) currTime_ = maxTime_;
  update();
}

void ZTProgressBar::setCurrTime(qint64 time) {
  if (isMouseDown_ || time == currTime_) return;
  // Taken before currTime_ changes: the old strip must be repainted as well, or the previous
  // playhead would remain.
  const QRectF before = PlayheadRect();
  currTime_ = Clamp(time, minTime_, maxTime_);
  InvalidateUpward(PlayheadStrip(before));
  InvalidateUpward(PlayheadStrip(PlayheadRect()));
}

void ZTProgressBar::setTrimStartTime(qint64 time) {
  if (isMouseDown_ || time == trimStartTime_) return;
  // Bounded by the time line alone. The stop and kMinTrimLength are not consulted, so keeping
  // start before stop is up to the caller.
  trimStartTime_ = Clamp(time, minTime_, maxTime_);
  update();
}

void ZTProgressBar::setTrimStopTime(qint64 time) {
  if (isMouseDown_ || time == trimStopTime_) return;
  trimStopTime_ = Clamp(time, minTime_, maxTime_);
  update();
}

void ZTProgressBar::setHighlightRange(qint64 a, qint64 b) {
  // The two ends may come in either order; they are sorted first and then cut to the time line.
  const qint64 start = std::max(minTime_, std::min(a, b));
  const qint64 stop = std::min(maxTime_, std::max(a, b));
  if (start == highlightStart_ && stop == highlightStop_) return;
  highlightStart_ = start;
  highlightStop_ = stop;
  update();
}

void ZTProgressBar::setEnableTrim(bool enable) {
  if (enable == enableTrim_) return;
  enableTrim_ = enable;
  update();
}

void ZTProgressBar::setProgressModifyState(bool modified) {
  if (modified == modifiedState_) return;
  modifiedState_ = modified;
  update();
}

// ---- mouse ----

void ZTProgressBar::mousePressEvent(QMouseEvent* event) {
  // A second press during a drag is ignored as well, so it can't replace the snapshot the drag is
  // computed from.
  if (event->button() != Qt::LeftButton || isMouseDown_) {
    event->ignore();
    return;
  }
  const QPointF p = Upward(event->position());
  pressHit_ = HitTest(p);
  if (pressHit_ == Hit::kNothing) {
    event->ignore();
    return;
  }
  isMouseDown_ = true;
  moved_ = false;
  unreported_ = false;
  // The press itself changes no time. A click seeks at the release, through the DragStep call
  // there.
  snapshot_ = {p, minTime_, maxTime_, currTime_, trimStartTime_, trimStopTime_};
  update();
}

void ZTProgressBar::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = Upward(event->position());
  if (!isMouseDown_) {
    UpdateHover(p);
    QWidget::mouseMoveEvent(event);
    return;
  }
  // moved_ latches: once the pointer has been more than 8 pixels away, coming back doesn't turn
  // the drag into a click again. An offset of (6, 8) is 10 pixels and counts.
  if (std::hypot(p.x() - snapshot_.press.x(), p.y() - snapshot_.press.y()) > kMoveThreshold) moved_ = true;
  // Only a press in the trim range waits for the threshold, since it may still be a click. The
  // other hits follow the pointer from the first move, reporting at each change if continues_ is
  // on.
  if (pressHit_ != Hit::kTrimRange || moved_) DragStep(p, continues_);
  update();
}

void ZTProgressBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!isMouseDown_ || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const QPointF p = Upward(event->position());
  // A drag that moved silently (continues off) has already reached the release value, so the
  // release step finds nothing new: report what the drag did, or the host never learns of it.
  if (!DragStep(p, true) && unreported_) ReportCurrent();
  // Sent at the end of each accepted press, even if no value changed. isMouseDown_ is still true
  // here, so a directly connected slot that calls setCurrTime or a trim setter has no effect.
  emit timeCtrlChangeEnd();
  isMouseDown_ = false;
  pressHit_ = Hit::kNothing;
  UpdateHover(p);
  update();
}

void ZTProgressBar::leaveEvent(QEvent* event) {
  if (isLeftInside_ || isRightInside_) {
    // No move event follows once the pointer has left, so the hover state has to be dropped here.
    isLeftInside_ = isRightInside_ = false;
    update();
  }
  QWidget::leaveEvent(event);
}

void ZTProgressBar::UpdateHover(const QPointF& p) {
  const bool left = ZTPointInRect(p, LeftHandleRect());
  const bool right = ZTPointInRect(p, RightHandleRect());
  if (left == isLeftInside_ && right == isRightInside_) return;
  isLeftInside_ = left;
  isRightInside_ = right;
  update();
}

bool ZTProgressBar::SeekTo(const QPointF& p, bool report) {
  const QRectF bar = BarRect();
  const double range = double(maxTime_ - minTime_);
  if (range <= 0 || bar.width() <= 0) return false;
  // Goes by the pointer's absolute position: with a bar at x 14, 200 wide, and times 0 to 100, x
  // 64 gives 50 / 200 * 100 = 25. Points beyond either end give minTime_ or maxTime_.
  const qint64 t = Clamp(qint64(ZTNear(minTime_ + (p.x() - bar.x()) / bar.width() * range)), minTime_, maxTime_);
  if (t == currTime_) return false;
  currTime_ = t;
  if (report) emit timeChange(t);
  else unreported_ = true;
  return true;
}

// Chooses the signal by pressHit_, so it must run before the release resets that. A plain click in
// the trim range doesn't get here: without moved_, DragStep changes nothing silently.
void ZTProgressBar::ReportCurrent() {
  switch (pressHit_) {
    case Hit::kTrimRange:
      emit trimTimeChange(trimStartTime_, trimStopTime_);
      break;
    case Hit::kLeftHandle:
      emit trimStartTimeChange(trimStartTime_);
      break;
    case Hit::kRightHandle:
      emit trimStopTimeChange(trimStopTime_);
      break;
    case Hit::kBar:
    case Hit::kFreeSeek:
    case Hit::kPlayhead:
      emit timeChange(currTime_);
      break;
    case Hit::kNothing:
      break;
  }
}

// Every step computes from the press snapshot, so a drag never accumulates rounding.
bool ZTProgressBar::DragStep(const QPointF& p, bool report) {
  const double w = BarRect().width();
  const double range = double(maxTime_ - minTime_);
  // An empty time line has nothing to move along.
  if (range <= 0 || w <= 0) return false;
  // Pointer travel as milliseconds: 10 pixels on a bar of 200 over 100000 ms is 5000.
  const double d = (p.x() - snapshot_.press.x()) / w * range;
  switch (pressHit_) {
    case Hit::kTrimRange: {
      if (!moved_) {
        // A click inside the range seeks there and leaves the range alone.
        return report && SeekTo(p, true);
      }
      const qint64 span = snapshot_.trimStop - snapshot_.trimStart;
      qint64 start, stop;
      // The edge that leads the movement is clamped and the other follows at the same span, so the
      // range stops at an end without shrinking. From 2000 to 5000 with minimum 0, d = -3000 gives
      // start 0 and stop 3000.
      if (p.x() < snapshot_.press.x()) {
        start = std::max(snapshot_.trimStart + qint64(std::trunc(d)), snapshot_.minTime);
        stop = start + span;
      } else {
        stop = std::min(snapshot_.trimStop + qint64(std::trunc(d)), snapshot_.maxTime);
        start = stop - span;
      }
      // The span is constant during the drag, so comparing the start covers the stop too.
      if (start == trimStartTime_) return false;
      trimStartTime_ = start;
      trimStopTime_ = stop;
      // The playhead goes along with the range, but no timeChange is sent; hosts learn of it
      // through trimTimeChange.
      currTime_ = start;
      if (report) emit trimTimeChange(start, stop);
      else unreported_ = true;
      return true;
    }
    case Hit::kBar:
    case Hit::kFreeSeek:
      return SeekTo(p, report);
    case Hit::kPlayhead: {
      // Relative to the playhead's time at the press, so grabbing it off centre doesn't make it
      // jump, as SeekTo would.
      const qint64 t = Clamp(qint64(ZTNear(snapshot_.currTime + d)), minTime_, maxTime_);
      if (t == currTime_) return false;
      currTime_ = t;
      if (report) emit timeChange(t);
      else unreported_ = true;
      return true;
    }
    case Hit::kLeftHandle: {
      qint64 t = qint64(ZTNear(snapshot_.trimStart + d));
      // The minimum length comes first and the time line's start last, so the start wins. With the
      // stop at 30 and minTime_ 0, the limit is -10 and t ends at 0, a range shorter than 40.
      t = std::min(t, snapshot_.trimStop - kMinTrimLength);
      t = std::max(t, minTime_);
      if (t == trimStartTime_) return false;
      trimStartTime_ = t;
      currTime_ = t;
      if (report) emit trimStartTimeChange(t);
      else unreported_ = true;
      return true;
    }
    case Hit::kRightHandle: {
      qint64 t = qint64(ZTNear(snapshot_.trimStop + d));
      // Mirrors the left handle: at least 40 ms after the start, then maxTime_ has the last word.
      t = std::max(t, snapshot_.trimStart + kMinTrimLength);
      t = std::min(t, maxTime_);
      if (t == trimStopTime_) return false;
      trimStopTime_ = t;
      currTime_ = t;
      if (report) emit trimStopTimeChange(t);
      else unreported_ = true;
      return true;
    }
    case Hit::kNothing:
      break;
  }
  return false;
}

bool ZTProgressBar::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QPointF p = Upward(help->pos());
    QString tip;
    if (ZTPointInRect(p, LeftHandleRect())) tip = ZTLocalizedString("Drag to Adjust Start Time");
    else if (ZTPointInRect(p, RightHandleRect())) tip = ZTLocalizedString("Drag to Adjust Stop Time");
    if (tip.isEmpty()) {
      // Hides a tip left over from a handle the pointer was on before.
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, this);
    }
    return true;
  }
  return QWidget::event(event);
}

// ---- drawing ----

const QImage& ZTProgressBar::Image(const char* name) {
  const qreal ratio = devicePixelRatioF();
  if (ratio != imageRatio_) {
    images_.clear();
    imageRatio_ = ratio;
  }
  const QString key = QString::fromLatin1(name);
  auto found = images_.find(key);
  if (found == images_.end()) found = images_.insert(key, ZTNamedImage(key, ratio));
  return found.value();
}

void ZTProgressBar::DrawImage(QPainter& painter, const char* name, const QRectF& upward) {
  const QImage& image = Image(name);
  if (!image.isNull()) painter.drawImage(ZTToQtRect(upward, height()), image);
}

void ZTProgressBar::DrawBar(QPainter& painter, const QRectF& bar, const QRectF& dirty) {
  const QRectF clip = bar.intersected(dirty);
  if (clip.isEmpty()) return;
  painter.save();
  // Replaces paintEvent's clip, which is why the painter is saved and restored around this method;
  // later drawing would otherwise be cut to the bar.
  painter.setClipRect(ZTToQtRect(clip, height()));
  // End caps at their width for the bar's height, the centre stretched between them.
  const QSizeF leftSize = ZTNamedImageSize(QStringLiteral("trim_barL"));
  const QSizeF rightSize = ZTNamedImageSize(QStringLiteral("trim_barR"));
  // The cap keeps its proportions at the bar's height: an image of 8 by 44 on a bar 22 high is 4
  // wide.
  const double leftWidth = leftSize.isEmpty() ? 0 : leftSize.width() * bar.height() / leftSize.height();
  const double rightWidth = rightSize.isEmpty() ? 0 : rightSize.width() * bar.height() / rightSize.height();
  // Source replaces the pixels, alpha included, instead of blending. The tick lines need
  // SourceOver again.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  DrawImage(painter, "trim_barL", QRectF(bar.x(), bar.y(), leftWidth, bar.height()));
  DrawImage(painter, "trim_barM",
            QRectF(bar.x() + leftWidth, bar.y(), bar.width() - leftWidth - rightWidth, bar.height()));
  DrawImage(painter, "trim_barR", QRectF(bar.right() - rightWidth, bar.y(), rightWidth, bar.height()));
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setPen(QPen(QColor::fromRgbF(0.16, 0.16, 0.16), 1));
  // Ticks are counted from the bar's left edge, not the clip's, so a partial repaint hits the same
  // columns. With the bar at 14 and the clip at 37, the first is 14 + 10 * 2 = 34.
  const double first = bar.x() + 10 * std::floor((clip.left() - bar.x()) / 10);
  for (double x = first; x <= clip.right(); x += 10) {
    const QPointF from = ZTToQtRect(QRectF(x + 0.5, bar.y() + 1, 0, 0), height()).topLeft();
    const QPointF to = ZTToQtRect(QRectF(x + 0.5, bar.bottom(), 0, 0), height()).topLeft();
    painter.drawLine(from, to);
  }
  painter.restore();
}

void ZTProgressBar::paintEvent(QPaintEvent* event) {
  const double h = height();
  const QRectF bounds(0, 0, width(), h);
  const QRectF dirty = ZTFromQtRect(QRectF(event->rect()), h).intersected(bounds);
  if (dirty.isEmpty()) return;
  QPainter painter(this);
  painter.setClipRect(ZTToQtRect(dirty, h));

  // Painted from back to front: bar, trim tint, highlight, labels, handles, and the playhead on
  // top.
  DrawBar(painter, BarRect(), dirty);
  if (enableTrim_) {
    const QRectF trim = TrimRangeRect().intersected(dirty);
    if (trimStartTime_ != trimStopTime_ && !trim.isEmpty())
      painter.fillRect(ZTToQtRect(trim, h), QColor(26, 71, 255, qRound(0.3 * 255)));
    const QRectF highlight = HighlightRect();
    if (!highlight.isEmpty() && !highlight.intersected(dirty).isEmpty()) {
      painter.fillRect(ZTToQtRect(highlight.intersected(dirty), h), QColor(0, 0, 0, qRound(0.15 * 255)));
      const QSizeF left = ZTNamedImageSize(QStringLiteral("trim_maskL"));
      const QSizeF right = ZTNamedImageSize(QStringLiteral("trim_maskR"));
      DrawImage(painter, "trim_maskL", QRectF(QPointF(highlight.left(), highlight.y() + 1), left));
      DrawImage(painter, "trim_maskR",
                QRectF(QPointF(highlight.right() - right.width(), highlight.y() + 1), right));
    }
    const QRectF leftHandle = LeftHandleRect();
    const QRectF rightHandle = RightHandleRect();
    const auto [leftOrigin, rightOrigin] = TrimLabelOrigins();
    leftCache_.DrawAt(painter, h, labelFont_, kHandleLabelColour, leftOrigin);
    rightCache_.DrawAt(painter, h, labelFont_, kHandleLabelColour, rightOrigin);
    if (!leftHandle.intersected(dirty).isEmpty()) DrawImage(painter, TrimImageNames()[HandleImageIndex(false)], leftHandle);
    if (!rightHandle.intersected(dirty).isEmpty()) DrawImage(painter, TrimImageNames()[HandleImageIndex(true)], rightHandle);
  }
  const QRectF playhead = PlayheadRect();
  // Floored to a whole pixel so the line one pixel wide stays sharp.
  const double x = std::floor(playhead.x() + playhead.width() / 2);
  painter.fillRect(ZTToQtRect(QRectF(x, playhead.y(), 1, playhead.height()), h), Qt::white);
  timeCache_.Draw(painter, h, currTime_, labelFont_, kPlayheadLabelColour, QPointF(x + 1, playhead.bottom()), 2);
}
