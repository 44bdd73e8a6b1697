/*
 * Keeps an ordered list of tag titles and shows one cached label per title in a strip, where a
 * drag picks a label, marks an insertion gap and reorders the list once the drag is over. The
 * title list decides what shows: changes to it end in layoutTags, which hides every label and
 * places the listed ones. A press runs BeginDragging, drag-move events run draggingUpdated while
 * the press handler is still blocked, and draggingEnded hands the marked gap to moveItemAt.
 * Positions are worked out with y growing upwards and converted when they reach a widget.
 */
#include "LTagListView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QEasingCurve>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <cmath>
#include <limits>

#include "Utilities/ZTAssets.h"
#include "ZTDrawing.h"
#include "ZTViewGeometry.h"

namespace {

Q_LOGGING_CATEGORY(lcTagList, "zentiq.controls.taglist", QtWarningMsg)

constexpr double kLabelHeight = 16;
// The separator in this gap is 10 wide and starts 12 before the next tag, which leaves 2 free on
// either side. Change it together with paintEvent.
constexpr double kGap = 14;
constexpr double kLastGap = 2;
constexpr double kFirstX = 6;
constexpr double kWrapX = 20;

QString ProductTag() { return ZTLocalizedString("Zentiq"); }
QString FormatTag() { return ZTLocalizedString(".format"); }

}  // namespace

const char* const LTagListView::kDragType = "com.zentiq.tag.dragging.type";

// ---- LTagItemLabel ----

LTagItemLabel* LTagItemLabel::tagLabelWithTitle(const QString& title, const QColor& colour, bool removable,
                                                QWidget* parent) {
  auto* label = new LTagItemLabel(parent);
  label->tagTitle_ = title;
  label->backgroundColor_ = colour;
  label->setText(title);
  QFont font = label->font();
  font.setPixelSize(12);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText,
                   ZTNamedColor(removable ? QStringLiteral("PreferenceFieldTextColor")
                                          : QStringLiteral("PreferenceFieldTextSecondColor")));
  label->setPalette(palette);
  label->setAlignment(Qt::AlignCenter);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setAutoFillBackground(false);
  // Mouse presses belong to the strip, which starts the drags.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Rounded up so the text is not cut, plus 4 spare: an advance of 30.2 gives a width of 31 + 4 =
  // 35.
  const double fitted = QFontMetricsF(font).horizontalAdvance(title);
  label->resize(int(std::ceil(fitted)) + 4, int(kLabelHeight));
  return label;
}

// Fills the tag's shape and lets QLabel draw the text over it. The painter has to end with its
// block, because QLabel::paintEvent opens another one on the same widget.
void LTagItemLabel::paintEvent(QPaintEvent* event) {
  // The two fixed tags show as plain text.
  if (backgroundColor_.isValid() && tagTitle_ != ProductTag() && tagTitle_ != FormatTag()) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ZTFlip(painter, height());
    painter.fillPath(ZTRoundedRectPath(QRectF(rect()), 3), backgroundColor_);
  }
  QLabel::paintEvent(event);
}

// ---- LTagListView ----

LTagListView::LTagListView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAcceptDrops(true);
  backgroundColor_ = ZTNamedColor(QStringLiteral("PreferenceTextFieldBG"));
  appendTag(ProductTag(), false);
  appendTag(FormatTag(), false);
}

QColor LTagListView::tagColor(bool removable) const {
  return ZTNamedColor(removable ? QStringLiteral("PreferenceFieldTextBackground")
                                : QStringLiteral("PreferenceFieldTextSecondBackground"));
}

bool LTagListView::IsFixedTitle(const QString& title) const { return title == ProductTag() || title == FormatTag(); }

LTagItemLabel* LTagListView::labelWithTitle(const QString& title) const {
  for (LTagItemLabel* label : tagLabels_)
    if (label->text() == title) return label;
  return nullptr;
}

// A title seen before gets its old label back, with the colours and draggability it was first made
// with, whatever canRemoved says this time.
void LTagListView::appendTag(const QString& title, bool canRemoved) {
  if (!labelWithTitle(title)) {
    LTagItemLabel* label = LTagItemLabel::tagLabelWithTitle(title, tagColor(canRemoved), canRemoved, this);
    label->setDraggable(!IsFixedTitle(title));
    label->hide();
    tagLabels_.append(label);
  }
  // The first two titles, from the constructor, become the fixed ends. With three titles listed, a
  // new one goes in at index 2, just before the last.
  if (selectedTags_.size() >= 2) selectedTags_.insert(selectedTags_.size() - 1, title);
  else selectedTags_.append(title);
  layoutTags();
}

// The label stays in the cache, hidden by layoutTags, for the title to come back.
void LTagListView::removeTag(const QString& title) {
  selectedTags_.removeOne(title);
  layoutTags();
}

void LTagListView::clearTags() {
  selectedTags_.clear();
  selectedTags_ << ProductTag() << FormatTag();
  layoutTags();
}

// isVisibleTo ignores whether the strip itself is on screen, so layout and dragging work before
// the window is shown.
bool LTagListView::InView(const LTagItemLabel* label) const { return label && label->isVisibleTo(this); }

QRectF LTagListView::LabelFrame(const LTagItemLabel* label) const {
  return ZTFromQtRect(QRectF(label->geometry()), height());
}

void LTagListView::SetLabelOrigin(LTagItemLabel* label, const QPointF& upward) {
  label->move(ZTToQtRect(QRectF(upward, QSizeF(label->size())), height()).topLeft().toPoint());
}

// Places the listed tags from left to right and drops to the lower row when one would pass the
// right edge. A running slide is stopped first, or it would overwrite the positions set here.
void LTagListView::layoutTags() {
  if (slide_) slide_->stop();
  for (LTagItemLabel* label : tagLabels_) label->hide();
  const double h = height(), w = width();
  // Height above 32 is shared out: at 52, off is 6, the first row starts at 18 + 12 = 30 and the
  // wrapped row at 6, which leaves 6 free above and below. At 24, off is 0 and the single row is
  // centred at 4.
  const double off = h > 32 ? (h - 32) * 0.3 : 0;
  double y = (h - kLabelHeight) / 2 + 2 * off;
  double x = kFirstX;
  for (int i = 0; i < selectedTags_.size(); ++i) {
    LTagItemLabel* label = labelWithTitle(selectedTags_[i]);
    if (!label) continue;
    if (x + label->width() > w) {
      x = kWrapX;
      y = off;
    }
    SetLabelOrigin(label, {x, y});
    label->show();
    // This is the gap after tag i: of four tags, the one at index 2 is followed by the last and
    // gets 2, the earlier ones 14.
    x += label->width() + (i + 1 == selectedTags_.size() - 1 ? kLastGap : kGap);
  }
  update();
}

void LTagListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutTags();
}

void LTagListView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    backgroundColor_ = ZTNamedColor(QStringLiteral("PreferenceTextFieldBG"));
    update();
  }
}

void LTagListView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  ZTFlip(painter, height());
  painter.fillPath(ZTRoundedRectPath(QRectF(rect()), 4), backgroundColor_);
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (!flagRect_.isNull()) painter.fillRect(flagRect_, ZTSystemHighlightColor());
  if (selectedTags_.size() > 2) {
    const QColor separator = ZTNamedColor(QStringLiteral("PreferenceFieldTextSecondBackground"));
    for (int i = 1; i < selectedTags_.size() - 1; ++i) {
      const LTagItemLabel* label = labelWithTitle(selectedTags_[i]);
      if (!InView(label)) continue;
      const QRectF frame = LabelFrame(label);
      painter.fillRect(QRectF(frame.x() - 12, frame.y(), 10, 1), separator);
    }
  }
}

// Over a user tag the pointer's half decides: for the tag at index 2, left of its centre gives gap
// 2, the right half gap 3. Only x is compared there. Elsewhere the gap with the nearest marker
// centre wins. The fixed tags are skipped, so a gap found lies between 1 and the last index.
std::pair<int, QRectF> LTagListView::flagPositionAtIndex(const QPointF& p) const {
  const int last = int(selectedTags_.size()) - 1;
  struct Gap {
    int index;
    QRectF marker;
  };
  QList<Gap> gaps;
  for (int i = 1; i < last; ++i) {
    const LTagItemLabel* label = labelWithTitle(selectedTags_[i]);
    if (!InView(label)) continue;
    const QRectF f = LabelFrame(label);
    const QRectF before(f.x() - 2, f.y(), 2, f.height());
    const QRectF after(f.right(), f.y(), 2, f.height());
    if (p.x() >= f.left() && p.x() <= f.right()) {
      if (p.x() < f.center().x()) return {i, before};
      return {i + 1, after};
    }
    gaps.append({i, before});
    if (i == last - 1) gaps.append({last, after});
  }
  // Off every user tag: the nearest gap between them or at their ends. One user tag alone
  // leaves nothing to reorder.
  if (last - 1 < 2) return {kNotFound, {}};
  const Gap* nearest = nullptr;
  double best = std::numeric_limits<double>::max();
  for (const Gap& gap : gaps) {
    const QPointF d = gap.marker.center() - p;
    const double distance = std::hypot(d.x(), d.y());
    if (distance < best) {
      best = distance;
      nearest = &gap;
    }
  }
  if (!nearest) return {kNotFound, {}};
  return {nearest->index, nearest->marker};
}

bool LTagListView::BeginDragging(const QPointF& p) {
  for (LTagItemLabel* label : tagLabels_) {
    if (!InView(label) || !label->isDraggable() || !ZTPointInRect(p, LabelFrame(label))) continue;
    curDraggingItem_ = label;
    isDragging_ = true;
    // Without this reset, a press with no movement could act on an old gap.
    flagIndex_ = kNotFound;
    return true;
  }
  return false;
}

void LTagListView::draggingUpdated(const QPointF& p) {
  // Drag-move events also arrive for a tag taken from another list; no gap is marked for it here.
  if (!isDragging_) return;
  const auto [gap, marker] = flagPositionAtIndex(p);
  flagIndex_ = gap;
  flagRect_ = marker;
  update();
}

// Clears the drag state, then moves the tag. Its own index as the gap means it stays where it is,
// so that move is left out. The gap marked last counts even when the release happens outside the
// strip.
void LTagListView::draggingEnded() {
  flagRect_ = QRectF();
  dragIndex_ = curDraggingItem_ ? int(selectedTags_.indexOf(curDraggingItem_->text())) : kNotFound;
  update();
  isDragging_ = false;
  const int gap = flagIndex_;
  flagIndex_ = kNotFound;
  if (gap != kNotFound && gap != dragIndex_ && dragIndex_ != kNotFound) moveItemAt(dragIndex_, gap, true);
}

void LTagListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !BeginDragging(ZTFromQtPoint(event->position(), height()))) {
    QWidget::mousePressEvent(event);
    return;
  }
  LTagItemLabel* label = curDraggingItem_;
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kDragType), label->text().toUtf8());
  QPixmap image(label->size() * devicePixelRatioF());
  image.setDevicePixelRatio(devicePixelRatioF());
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ZTRoundedRectPath(QRectF(QPointF(), QSizeF(label->size())), 3), label->backgroundColor());
  }
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->setPixmap(image);
  drag->setHotSpot(QPoint(0, label->height()));  // the image's lower left corner at the press
  // Moves inside the application, copies outside it.
  drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
  // exec has run its own event loop until the drag was over, so the last gap is known by now,
  // whatever the outcome.
  draggingEnded();
}

void LTagListView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(QString::fromLatin1(kDragType))) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void LTagListView::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasFormat(QString::fromLatin1(kDragType))) {
    event->ignore();
    return;
  }
  draggingUpdated(ZTFromQtPoint(event->position(), height()));
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void LTagListView::dropEvent(QDropEvent* event) {
  // The move happens when the drag ends at its source.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

bool LTagListView::isAnimating() const { return slide_ && slide_->state() == QAbstractAnimation::Running; }

// Moves the tag at s into gap g of the present order. Slide targets come first, because they look
// tags up by their old indices; then the list changes at once and the labels follow, so
// currentSelectedLists has the new order while the slide still runs.
void LTagListView::moveItemAt(int s, int g, bool animated) {
  const int count = int(selectedTags_.size());
  if (s < 0 || s >= count || g < 0 || g > count) return;
  if (g == count) --g;  // nothing lands after the fixed last tag
  LTagItemLabel* dragged = labelWithTitle(selectedTags_[s]);
  QList<std::pair<LTagItemLabel*, QPointF>> targets;
  if (animated && InView(dragged) && g != s) {
    const QRectF df = LabelFrame(dragged);
    if (g < s) {
      const QRectF atGap = LabelFrame(labelWithTitle(selectedTags_[g]));
      // Moving left, the dragged tag takes the place of the tag at the gap and those between shift
      // right. With A at 60, width 30, and B at 104, width 40, moving B before A sends B to 60 and
      // A to 60 + 40 + 14 = 114.
      targets.append({dragged, atGap.topLeft()});
      double right = atGap.x() + df.width();
      for (int i = g; i <= s - 1; ++i) {
        LTagItemLabel* label = labelWithTitle(selectedTags_[i]);
        if (!InView(label)) continue;
        const QRectF f = LabelFrame(label);
        targets.append({label, QPointF(right + kGap, f.y())});
        right += kGap + f.width();
      }
    } else {
      // Moving right works backwards from the tag behind the gap, which stays put and may be the
      // fixed last one with its narrower gap.
      const int anchorIndex = std::min(g, count - 1);
      const QRectF anchor = LabelFrame(labelWithTitle(selectedTags_[anchorIndex]));
      const double gap = anchorIndex == count - 1 ? kLastGap : kGap;
      double left = anchor.x() - gap - df.width();
      targets.append({dragged, QPointF(left, anchor.y())});
      for (int i = g - 1; i >= s + 1; --i) {
        LTagItemLabel* label = labelWithTitle(selectedTags_[i]);
        if (!InView(label)) continue;
        const QRectF f = LabelFrame(label);
        left -= kGap + f.width();
        targets.append({label, QPointF(left, f.y())});
      }
    }
  }

  const QString title = selectedTags_.takeAt(s);
  // takeAt has shifted the later tags down by one, so a move to the right corrects for it: in [P,
  // A, B, C, F], s 1 and g 3 insert at 2 and give [P, B, A, C, F].
  selectedTags_.insert(s < g ? g - 1 : g, title);
  qCDebug(lcTagList, "--->src: %d, tar: %d", s, g);

  if (targets.isEmpty()) {
    layoutTags();
    return;
  }
  if (slide_) slide_->stop();
  slide_ = new QParallelAnimationGroup(this);
  for (const auto& [label, origin] : targets) {
    auto* animation = new QPropertyAnimation(label, "pos", slide_);
    animation->setDuration(kSlideMs);
    animation->setEasingCurve(QEasingCurve::Linear);
    animation->setEndValue(ZTToQtRect(QRectF(origin, QSizeF(label->size())), height()).topLeft().toPoint());
    slide_->addAnimation(animation);
  }
  // The slide keeps the neighbours in their rows; the closing layout settles any wrapping. The
  // group deletes itself when stopped, which turns the QPointer slide_ null.
  connect(slide_, &QAbstractAnimation::finished, this, [this] { layoutTags(); });
  slide_->start(QAbstractAnimation::DeleteWhenStopped);
}
