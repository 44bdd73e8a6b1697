/*
 * Draws the dividers and keeps them within the delegate's limits. Each handle paints what
 * dividerFill answers and reports the pointer's coming and going to the view, which keeps the
 * hovered indexes that dividerFill reads. A drag or a resize leads to applyConstraints, which puts
 * every divider through constrainedPosition and moves those out of place. constraining_ keeps the
 * moves made by the view itself from starting another pass.
 */
#include "WindowControllers/ZTSplitView.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitterHandle>

#include <algorithm>

#include "Utilities/ZTAssets.h"

namespace {

class ZTSplitHandle : public QSplitterHandle {
 public:
  ZTSplitHandle(Qt::Orientation orientation, ZTSplitView* parent) : QSplitterHandle(orientation, parent) {
    setMouseTracking(true);
  }

 protected:
  // The cast holds because the constructor accepts only a ZTSplitView as parent.
  ZTSplitView* view() const { return static_cast<ZTSplitView*>(splitter()); }
  // indexOf also finds handles, and handle i + 1 belongs to divider i. Handle 0, ahead of the
  // first widget, gives -1, which the pointer methods turn away.
  int dividerIndex() const { return view()->indexOf(const_cast<ZTSplitHandle*>(this)) - 1; }

  void paintEvent(QPaintEvent* event) override {
    const int index = dividerIndex();
    const ZTSplitView::DividerFill fill = view()->dividerFill(index);
    if (fill.baseDrawing) {
      QSplitterHandle::paintEvent(event);
      return;
    }
    QPainter painter(this);
    const QRectF r = rect();
    if (fill.gradient) {
      // The gradient runs from left to right: on a divider 10 points wide the centre colour fills
      // 2 to 8 and fades to the edge colour on both sides.
      QLinearGradient gradient(r.topLeft(), r.topRight());
      gradient.setColorAt(0, fill.edge);
      gradient.setColorAt(0.2, fill.centre);
      gradient.setColorAt(0.8, fill.centre);
      gradient.setColorAt(1, fill.edge);
      painter.fillRect(r, gradient);
    } else {
      painter.fillRect(r, fill.plain);
    }
    if (fill.endImage) {
      const QImage part = ZTNamedImage(QStringLiteral("SplitlinePart"), devicePixelRatioF());
      if (!part.isNull()) painter.drawImage(QRectF(r.x(), r.bottom() + 1 - 25, r.width(), 25), part);
    }
  }

  void enterEvent(QEnterEvent* event) override {
    QSplitterHandle::enterEvent(event);
    // The point is mapped because the tracking rectangle is in the split view's coordinates, not
    // the handle's.
    view()->mouseEnteredDivider(dividerIndex(), mapTo(view(), event->position().toPoint()));
  }
  void leaveEvent(QEvent* event) override {
    QSplitterHandle::leaveEvent(event);
    view()->mouseExitedDivider(dividerIndex());
  }
};

}  // namespace

ZTSplitView::ZTSplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
  setChildrenCollapsible(false);
  setHandleWidth(static_cast<int>(splitlineThickness_));
  // moveSplitter emits this signal too, so the delegate also hears of moves made by moveDivider
  // and applyConstraints; only the nested constraint pass is skipped.
  connect(this, &QSplitter::splitterMoved, this, [this] {
    applyConstraints();
    if (delegate_) delegate_->splitViewDidResizeSubviews(this);
  });
}

void ZTSplitView::setSplitlineColor(std::optional<QColor> colour) {
  splitlineColor_ = std::move(colour);
  update();
}

void ZTSplitView::setSplitlineThickness(double thickness) {
  splitlineThickness_ = thickness;
  // The handle takes whole points: 1.5 becomes 1, and a negative thickness becomes 0.
  // splitlineThickness_ keeps the value as given.
  setHandleWidth(std::max(0, static_cast<int>(thickness)));
}

void ZTSplitView::setSplitlineHoverColor(std::optional<QColor> colour) {
  splitlineHoverColor_ = std::move(colour);
  update();
}

QSplitterHandle* ZTSplitView::createHandle() { return new ZTSplitHandle(orientation(), this); }

// Worked out from the widget before the divider, not from the handle: a widget at x 0 that is 200
// wide puts its divider at x 200, over the full height of the view.
QRect ZTSplitView::dividerRectAtIndex(int index) const {
  if (index < 0 || index >= count()) return {};
  const QRect frame = widget(index)->geometry();
  const int t = static_cast<int>(dividerThickness());
  if (isVertical()) return QRect(frame.x() + frame.width(), 0, t, height());
  return QRect(0, frame.y() + frame.height(), width(), t);
}

int ZTSplitView::rectForDividerIndex(const QRect& rect) const {
  for (int i = 0; i < dividerCount(); ++i)
    if (dividerRectAtIndex(i) == rect) return i;
  return -1;
}

QRect ZTSplitView::dividerTrackingRect(int index) const {
  QRect r = dividerRectAtIndex(index);
  // A divider between stacked widgets at y 100, 1 point thick, is tracked from 95 over a height of
  // 11.
  return QRect(r.x(), r.y() - 5, r.width(), r.height() + 10);
}

void ZTSplitView::mouseEnteredDivider(int index, const QPoint& point) {
  if (index < 0 || index >= dividerCount()) return;
  if (dividerTrackingRect(index).contains(point)) {
    mouseOverIndexes_.insert(index);
    drawKnob_ = true;
    if (QWidget* h = handle(index + 1)) h->update();
  }
  // The delegate is called even when the point missed the tracking rectangle; the set is then
  // unchanged.
  if (delegate_) delegate_->splitViewMouseOverDivider(this, mouseOverIndexes_);
}

void ZTSplitView::mouseExitedDivider(int index) {
  if (index < 0 || index >= dividerCount()) return;
  mouseOverIndexes_.remove(index);
  drawKnob_ = false;
  if (QWidget* h = handle(index + 1)) h->update();
  if (delegate_) delegate_->splitViewMouseExitDivider(this);
}

ZTSplitView::DividerFill ZTSplitView::dividerFill(int index) const {
  DividerFill fill;
  // Without a line colour the hover colour has no effect, since the style draws the handle.
  if (!splitlineColor_) {
    fill.baseDrawing = true;
    return fill;
  }
  fill.plain = *splitlineColor_;
  if (splitlineHoverColor_ && mouseOverIndexes_.contains(index)) {
    fill.gradient = true;
    fill.edge = *splitlineColor_;
    fill.centre = *splitlineHoverColor_;
  }
  fill.endImage = isVertical();
  return fill;
}

// Example: side by side widgets span 0 to 500 with a handle 1 wide, so the room is 0 to 499. With
// delegate limits of 100 and 300, a proposed 350 becomes 300 and 50 becomes 100.
int ZTSplitView::constrainedPosition(int index, int proposed) {
  if (index < 0 || index >= dividerCount()) return proposed;
  const bool vertical = isVertical();
  const QRect first = widget(index)->geometry();
  const QRect second = widget(index + 1)->geometry();
  const int roomMin = vertical ? first.x() : first.y();
  const int roomMax = (vertical ? second.x() + second.width() : second.y() + second.height()) - handleWidth();
  double lo = roomMin;
  double hi = roomMax;
  if (delegate_) {
    lo = delegate_->constrainMinCoordinate(this, lo, index);
    hi = delegate_->constrainMaxCoordinate(this, hi, index);
  }
  // The upper limit is applied last, so it wins if the delegate's limits cross.
  double position = std::min(std::max<double>(proposed, lo), hi);
  // The delegate cannot push a divider outside its two widgets. The inner max keeps the bounds in
  // order, as std::clamp requires, when the room is smaller than the handle.
  position = std::clamp<double>(position, roomMin, std::max(roomMin, roomMax));
  return static_cast<int>(position);
}

void ZTSplitView::moveDivider(int index, int proposed) {
  if (index < 0 || index >= dividerCount()) return;
  constraining_ = true;
  moveSplitter(constrainedPosition(index, proposed), index + 1);
  constraining_ = false;
}

void ZTSplitView::applyConstraints() {
  if (constraining_) return;
  constraining_ = true;
  // Goes from first to last and reads the geometry afresh each time, because moving one divider
  // can shift the widgets that the next one is measured by.
  for (int i = 0; i < dividerCount(); ++i) {
    const QRect frame = widget(i)->geometry();
    const int current = isVertical() ? frame.x() + frame.width() : frame.y() + frame.height();
    const int allowed = constrainedPosition(i, current);
    if (allowed != current) moveSplitter(allowed, i + 1);
  }
  constraining_ = false;
}

void ZTSplitView::resizeEvent(QResizeEvent* event) {
  // The base class lays the widgets out first; the constraints are then checked against the new
  // geometry.
  QSplitter::resizeEvent(event);
  applyConstraints();
  if (delegate_) delegate_->splitViewDidResizeSubviews(this);
}
