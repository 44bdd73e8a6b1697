/*
 * Shows a row of equal segments with titles, icons or both, and lets the user pick one by mouse or
 * arrow keys. Both inputs end in Select, which stores the index, emits the change signal, repaints
 * and tells assistive tools. Layout and hit testing share SegmentRect and work in upward
 * coordinates; pointer positions are converted on the way in and rectangles on the way out to the
 * painter. Painting goes from the background through each segment's fill, content and mark line to
 * the disabled veil and focus frame. Accessibility objects at the top present the segments as tabs
 * and read the same state.
 */
#include "LSegmentedControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <map>

#include "Utilities/ZTAssets.h"
#include "ZTViewGeometry.h"

namespace {

// Arcs are given by the rules in the upward system's angles; the path is built upward and
// painted through the flip, where Qt's angles run the other way.
void ArcUp(QPainterPath& path, QPointF centre, double r, double from, double to) {
  // Both the start and the sweep are negated. From 180 to 270, Qt gets a start of -180 and a sweep
  // of -90, which runs from the point left of the centre to the one at centre.y - r, the lowest in
  // upward terms.
  path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -from, -(to - from));
}

QTransform Flip(double height) { return QTransform(1, 0, 0, -1, 0, height); }

// The segments as tabs of a tab list, for screen readers and UI tests.
class SegmentTabAccessible : public QAccessibleInterface {
 public:
  SegmentTabAccessible(LSegmentedControl* control, int index) : control_(control), index_(index) {}
  // A tab can outlive its control or its segment: deleting the control clears the QPointer, and
  // shorter lists leave the index past the count. text, rect and state test this before they touch
  // the control.
  bool isValid() const override { return control_ && index_ < control_->SegmentCount(); }
  // A segment is no QObject, so events about it go out on the control with a child index, as in
  // Select.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return control_ ? control_->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(control_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid() || t != QAccessible::Name) return {};
    if (index_ < control_->titles().size() && !control_->titles()[index_].isEmpty()) return control_->titles()[index_];
    // Icon-only segments are named by their holder through the control's accessible description.
    const QStringList names = control_->accessibleDescription().split(QLatin1Char('\n'));
    return index_ < names.size() ? names[index_] : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = ZTToQtRect(control_->SegmentRect(index_), control_->height()).toAlignedRect();
    return QRect(control_->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.selectable = true;
    s.selected = control_->currentSelectedIndex() == index_;
    s.disabled = !control_->isEnabled() || control_->IsUnavailable(index_);
    return s;
  }

 private:
  QPointer<LSegmentedControl> control_;
  int index_;
};

// Makes the tabs on demand and keeps one per index. Registering a tab hands it to Qt's
// accessibility cache, so the map holds ids rather than pointers, and the destructor deletes the
// tabs through those ids. Tabs past a reduced segment count stay in the map, but child() no longer
// returns them.
class SegmentedAccessible : public QAccessibleWidget {
 public:
  explicit SegmentedAccessible(LSegmentedControl* control) : QAccessibleWidget(control, QAccessible::PageTabList) {}
  ~SegmentedAccessible() override {
    for (const auto& entry : tabs_) QAccessible::deleteAccessibleInterface(entry.second);
  }
  int childCount() const override { return Control()->SegmentCount(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    auto found = tabs_.find(index);
    if (found != tabs_.end()) return QAccessible::accessibleInterface(found->second);
    auto* tab = new SegmentTabAccessible(Control(), index);
    tabs_[index] = QAccessible::registerAccessibleInterface(tab);
    return tab;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& entry : tabs_)
      if (QAccessible::accessibleInterface(entry.second) == child) return entry.first;
    return -1;
  }

 private:
  LSegmentedControl* Control() const { return static_cast<LSegmentedControl*>(widget()); }
  mutable std::map<int, QAccessible::Id> tabs_;
};

// Qt asks with the object's class name and then with those of its base classes, so a subclass gets
// this interface too unless another factory answers first. A null result lets Qt go on looking.
QAccessibleInterface* SegmentedFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("LSegmentedControl") && object && object->isWidgetType())
    return new SegmentedAccessible(static_cast<LSegmentedControl*>(object));
  return nullptr;
}

}  // namespace

LSegmentedControl::LSegmentedControl(QWidget* parent) : QWidget(parent) { initSelfParams(); }

LSegmentedControl::LSegmentedControl(const QRectF& frame, const QStringList& titles, const QVariantList& icons,
                                     QWidget* parent)
    : QWidget(parent) {
  setGeometry(frame.toAlignedRect());
  initSelfParams();
  titles_ = titles;
  icons_ = icons;
}

void LSegmentedControl::initSelfParams() {
  // A static initialiser runs once per process, so further controls do not install the factory
  // again.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(SegmentedFactory);
    return true;
  }();
  (void)factoryInstalled;
  QFont font = this->font();
  font.setPixelSize(11);
  segmentedItemTitleFont = font;
  highlightedItemTitleFont = font;
  segmentedItemTitleColor = ZTSystemTextColor();
  hoverSegmentedItemTitleColor = segmentedItemTitleColor;
  // Without tracking, Qt sends move events only while a button is held, and hovering would go
  // unnoticed. The strong focus policy lets a click or Tab bring the focus that the arrow keys
  // need.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

// The longer list decides, so the lists may differ in length: three titles with one icon make
// three segments, and the drawing code treats the absent icons as null images.
int LSegmentedControl::SegmentCount() const { return int(std::max(titles_.size(), icons_.size())); }

LSegmentedControl::Mode LSegmentedControl::DrawingMode() const {
  if (!titles_.isEmpty() && !icons_.isEmpty()) return kIconAndTitle;
  if (!icons_.isEmpty()) return kIconOnly;
  if (!titles_.isEmpty()) return kTitleOnly;
  return kEmpty;
}

// A null title or icon adds nothing to its list, while an empty but non-null title takes a place.
// Since the lists grow separately, a segment without an icon lets later icons move up to lower
// indexes. The index is clamped per list: 5 in a list of 2 appends, and a negative one inserts at
// the front.
void LSegmentedControl::insertTitleWithIcon(const QString& title, const QImage& icon, int index) {
  // Past the end appends: a holder building the list in order never loses an entry.
  if (!title.isNull()) titles_.insert(std::clamp<qsizetype>(index, 0, titles_.size()), title);
  if (!icon.isNull()) icons_.insert(std::clamp<qsizetype>(index, 0, icons_.size()), icon);
  update();
}

// Loads the image now, for the current pixel ratio. Names passed through updateTitles stay strings
// and are looked up by IconImage at each paint.
void LSegmentedControl::insertTitleWithIconName(const QString& title, const QString& iconName, int index) {
  insertTitleWithIcon(title, iconName.isEmpty() ? QImage() : ZTNamedImage(iconName, devicePixelRatioF()), index);
}

void LSegmentedControl::updateTitles(const QStringList& titles, const QVariantList& icons) {
  titles_ = titles;
  icons_ = icons;
  update();
}

void LSegmentedControl::disableSomeIndexes(const QSet<int>& indexes) {
  unavailable_ = indexes;
  update();
}

void LSegmentedControl::displayMarkup(bool display, const QSet<int>& indexes) {
  displayMarkup_ = display;
  markupIndexes_ = indexes;
  update();
}

QRectF LSegmentedControl::SegmentRect(int index) const {
  const int n = SegmentCount();
  if (n == 0) return {};
  const double w = double(width()) / n;
  return {index * w, 0, w, double(height())};
}

// A hit test in upward coordinates, with no side effects. It gives -1 both for a point outside the
// segments and for one on an unavailable segment, so callers need no separate check.
int LSegmentedControl::mouseDownInSegIndex(const QPointF& p) const {
  for (int i = 0; i < SegmentCount(); ++i)
    if (ZTPointInRect(p, SegmentRect(i)) && !unavailable_.contains(i)) return i;
  return -1;
}

// The mark is one point high, at the top for position 2 and at the bottom for other non-zero
// positions. Its ends stay clear of the rounded corners: with a radius of 8 and a cell 100 wide,
// the first segment's line starts 4 in and is 96 long, the last is 96 long, and a lone segment's
// is 92.
QRectF LSegmentedControl::MarkLineRect(int index, const QRectF& cell) const {
  if (index != currentSelectedIndex_ || highlightedMarkPosition == 0) return {};
  const int n = SegmentCount();
  const double r = cornerRadius;
  const bool first = index == 0;
  const bool last = index == n - 1;
  const double x = first ? cell.x() + r / 2 : cell.x();
  double w = cell.width();
  if (n == 1) w -= r;
  else if (first || last) w -= r / 2;
  const double y = highlightedMarkPosition == 2 ? cell.y() + cell.height() - 1 : 0;
  return {x, y, w, 1};
}

void LSegmentedControl::ArrangeIconAndTitle(int position, const QRectF& cell, QSizeF icon, QSizeF title,
                                            QRectF& iconRect, QRectF& titleRect) {
  const double x = cell.x(), cw = cell.width(), ch = cell.height();
  const double iw = icon.width(), ih = icon.height(), tw = title.width(), th = title.height();
  iconRect = {};
  titleRect = {};
  switch (position) {
    case 0:
      titleRect = {x + (cw - tw) / 2, (ch - th) / 2, tw, th};
      break;
    // Icon and title are centred as one block with a gap of 5. In a cell 100 wide, an icon of 15
    // and a title of 40 leave 40 over, so the icon starts at x + 20 and the title at x + 40.
    case 1: {
      const double x0 = x + (cw - tw - iw - 5) / 2;
      iconRect = {x0, (ch - ih) / 2, iw, ih};
      titleRect = {x0 + iw + 5, (ch - th) / 2, tw, th};
      break;
    }
    case 2: {
      const double x0 = x + (cw - tw - iw - 5) / 2;
      iconRect = {x0 + tw + 5, (ch - ih) / 2, iw, ih};
      titleRect = {x0, (ch - th) / 2, tw, th};
      break;
    }
    // The title sits above the icon, since y grows upward. In a cell 40 high, with an icon of 15
    // and a title of 13, the icon starts at y 5 and the title at 22.
    case 4: {
      const double y0 = (ch - ih - th - 2) / 2;
      iconRect = {x + (cw - iw) / 2, y0, iw, ih};
      titleRect = {x + (cw - tw) / 2, y0 + ih + 2, tw, th};
      break;
    }
    case 5:
    case 6:
      iconRect = {x + (cw - iw) / 2, (ch - ih) / 2, iw, ih};
      titleRect = {x + (cw - tw) / 2, (ch - th) / 2, tw, th};
      break;
    case 7:
      iconRect = {x + (cw - iw) / 2, (ch - ih) / 2, iw, ih};
      break;
    // Both rectangles stay empty, and the caller then draws neither part.
    default:
      break;
  }
}

QRectF LSegmentedControl::FitIcon(const QRectF& cell, double segmentX, QSizeF image) {
  double w = image.width(), h = image.height();
  // An image that fits keeps its size. A larger one is scaled in proportion, to the cell's height
  // if the cell is wider than high and to its width otherwise: 40 by 40 in a cell of 60 by 20
  // becomes 20 by 20.
  if ((w > cell.width() || h > cell.height()) && w > 0 && h > 0) {
    if (cell.width() > cell.height()) {
      w = cell.height() * image.width() / image.height();
      h = cell.height();
    } else {
      h = cell.width() * image.height() / image.width();
      w = cell.width();
    }
  }
  return {segmentX + (cell.width() - w) / 2, (cell.height() - h) / 2, w, h};
}

QImage LSegmentedControl::IconImage(int index) const {
  if (index >= icons_.size()) return {};
  const QVariant& icon = icons_[index];
  // The type test narrows this to variants that hold a QImage itself, as canConvert also accepts
  // types that can merely be turned into one.
  if (icon.canConvert<QImage>() && icon.typeId() == QMetaType::QImage) return icon.value<QImage>();
  if (icon.typeId() == QMetaType::QString) return ZTNamedImage(icon.toString(), devicePixelRatioF());
  return {};
}

QSizeF LSegmentedControl::TitleSize(const QString& title, const QFont& font) const {
  // This is Qt's invalid size, -1 by -1, so a rectangle built from it counts as empty and the
  // title is skipped.
  if (title.isEmpty()) return {};
  const QFontMetricsF metrics(font);
  return {metrics.horizontalAdvance(title), metrics.lineSpacing()};
}

// ---- input ----

void LSegmentedControl::Select(int index) {
  // The index is stored before the signal, so a listener that asks the control gets the new
  // selection. Nothing is checked here: callers pass only available indexes, and picking the
  // current segment again emits the signal again.
  currentSelectedIndex_ = index;
  emit segmentedControlDidChangeSelection(this);
  update();
  if (QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::Selection);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
  }
}

void LSegmentedControl::mousePressEvent(QMouseEvent* event) {
  if (!isEnabled() || event->button() != Qt::LeftButton) return;
  const int index = mouseDownInSegIndex(ZTFromQtPoint(event->position(), height()));
  if (index != -1) Select(index);
}

void LSegmentedControl::mouseMoveEvent(QMouseEvent* event) {
  if (!isEnabled()) return;
  QWidget::mouseMoveEvent(event);
  const QPointF p = ZTFromQtPoint(event->position(), height());
  // Unavailable segments count as hovered as well; DrawSegments withholds the hover fill from
  // them.
  for (int i = 0; i < SegmentCount(); ++i) {
    if (ZTPointInRect(p, SegmentRect(i))) {
      currentHoverIndex_ = i;
      break;
    }
  }
  update();
}

void LSegmentedControl::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  currentHoverIndex_ = -1;
  update();
}

void LSegmentedControl::keyPressEvent(QKeyEvent* event) {
  const int step = event->key() == Qt::Key_Left ? -1 : (event->key() == Qt::Key_Right ? 1 : 0);
  if (step == 0 || !isEnabled()) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Steps over unavailable segments and stops at the ends without wrapping. With segment 1 of four
  // unavailable, Right on segment 0 selects 2. With no selection, at -1, Right begins at 0 and
  // Left finds nothing.
  for (qlonglong i = currentSelectedIndex_ + step; i >= 0 && i < SegmentCount(); i += step) {
    if (!unavailable_.contains(int(i))) {
      Select(int(i));
      break;
    }
  }
}

void LSegmentedControl::changeEvent(QEvent* event) {
  // The disabled look is made only while painting, so a switch needs a repaint.
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

// ---- drawing ----

void LSegmentedControl::DrawImage(QPainter& painter, const QImage& image, const QRectF& upward) {
  if (!image.isNull()) painter.drawImage(ZTToQtRect(upward, height()), image);
}

void LSegmentedControl::DrawTitle(QPainter& painter, const QString& title, const QFont& font, const QColor& colour,
                                  const QRectF& upward, bool elide) {
  if (title.isEmpty()) return;
  painter.setFont(font);
  painter.setPen(colour);
  // Eliding cuts the middle, so a long title keeps its beginning and end. Without it, text wider
  // than the rectangle runs on past the right edge.
  const QString text = elide ? QFontMetricsF(font).elidedText(title, Qt::ElideMiddle, upward.width()) : title;
  painter.drawText(ZTToQtRect(upward, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// Rounds only the corners on the control's outer ends: both left ones for the first segment, both
// right ones for the last, all four for a lone segment. Segments between them, or any of several
// with a zero radius, are plain rectangles. The path is built upward, hence the flip before
// filling.
void LSegmentedControl::FillSegmentShape(QPainter& painter, const QRectF& cell, int index, const QColor& colour) {
  const int n = SegmentCount();
  const double r = cornerRadius;
  const double x = cell.x(), y = cell.y(), cw = cell.width(), ch = cell.height();
  QPainterPath path;
  if (n == 1) {
    path.addRoundedRect(cell, r, r);
  } else if (index == 0 && r != 0) {
    path.moveTo(x, y + r);
    ArcUp(path, {x + r, y + r}, r, 180, 270);
    path.lineTo(x + cw, y);
    path.lineTo(x + cw, y + ch);
    path.lineTo(x + r, y + ch);
    ArcUp(path, {x + r, y + ch - r}, r, 90, 180);
    path.closeSubpath();
  } else if (index == n - 1 && r != 0) {
    path.moveTo(x, y);
    path.lineTo(x + cw - r, y);
    ArcUp(path, {x + cw - r, y + r}, r, 270, 360);
    // arcTo first draws a line from the current point to the start of the arc, which supplies the
    // straight right edge.
    ArcUp(path, {x + cw - r, y + ch - r}, r, 0, 90);
    path.lineTo(x, y + ch);
    path.closeSubpath();
  } else {
    path.addRect(cell);
  }
  painter.save();
  painter.setTransform(Flip(height()), true);
  painter.fillPath(path, colour);
  painter.restore();
}

void LSegmentedControl::DrawDiamond(QPainter& painter, const QRectF& content) {
  // The diamond is 10 by 10, starts 3 to the right of the content and is centred on its height:
  // content from x 20, 40 wide, puts it at 63 to 73.
  const double x0 = content.x() + content.width() + 3;
  const double y0 = content.y() + (content.height() - 10) / 2;
  QPainterPath path;
  path.moveTo(x0, y0 + 5);
  path.lineTo(x0 + 5, y0);
  path.lineTo(x0 + 10, y0 + 5);
  path.lineTo(x0 + 5, y0 + 10);
  path.closeSubpath();
  painter.save();
  painter.setTransform(Flip(height()), true);
  painter.fillPath(path, ZTSystemGreenColor());
  painter.restore();
}

void LSegmentedControl::DrawSegments(QPainter& painter, Mode mode) {
  const int n = SegmentCount();
  for (int i = 0; i < n; ++i) {
    const QRectF segment = SegmentRect(i);
    QRectF cell = segment;
    if (displaySegmentLine) {
      cell.adjust(1, 1, -1, -1);
      if (i < n - 1)
        painter.fillRect(ZTToQtRect(QRectF(cell.x() + cell.width(), cell.y(), 2, cell.height()), height()),
                         splitLineColor);
    }
    const bool selected = i == currentSelectedIndex_;
    const bool hovered = i == currentHoverIndex_ && !selected && !unavailable_.contains(i);
    if (selected) {
      QColor fill = highlightedItemBackgroundColor;
      if (!isEnabled()) fill.setAlphaF(0.85f);
      FillSegmentShape(painter, cell, i, fill);
    }
    if (hovered && n > 1) FillSegmentShape(painter, cell, i, hoverItemBackgroundColor);

    const QFont& font = selected ? highlightedItemTitleFont : segmentedItemTitleFont;
    QColor colour = selected ? highlightedItemTitleColor
                             : (i == currentHoverIndex_ ? hoverSegmentedItemTitleColor : segmentedItemTitleColor);
    const QString title = i < titles_.size() ? titles_[i] : QString();
    const bool marked = displayMarkup_ && markupIndexes_.contains(i);
    if (mode == kTitleOnly) {
      if (!isEnabled()) colour.setAlphaF(0.85f);
      const QSizeF size = TitleSize(title, font);
      // The cap at the cell width is what makes DrawTitle shorten a long title.
      const double tw = std::min(cell.width(), size.width());
      const QRectF rect(segment.x() + (cell.width() - tw) / 2, (cell.height() - size.height()) / 2, tw, size.height());
      DrawTitle(painter, title, font, colour, rect, true);
      if (marked) DrawDiamond(painter, rect);
    } else if (mode == kIconOnly) {
      const QImage image = IconImage(i);
      if (!image.isNull()) {
        const QRectF rect = FitIcon(cell, segment.x(), image.deviceIndependentSize());
        DrawImage(painter, image, rect);
        if (marked) DrawDiamond(painter, rect);
      }
    } else if (mode == kIconAndTitle) {
      const QImage image = IconImage(i);
      QSizeF iconSize = image.deviceIndependentSize();
      // Limits the icon's box to 18 by 15, so a 36 by 30 image is drawn at half size.
      iconSize = QSizeF(std::min(iconSize.width(), 18.0), std::min(iconSize.height(), 15.0));
      if (unavailable_.contains(i)) colour.setAlphaF(0.75f);
      QRectF iconRect, titleRect;
      ArrangeIconAndTitle(int(imagePosition), cell, iconSize, TitleSize(title, font), iconRect, titleRect);
      // Positions 5 and 6 share one layout and differ in stacking: 6 puts the title over the
      // image, 5 the image over the title.
      if (imagePosition == 6) {
        DrawImage(painter, image, iconRect);
        if (!titleRect.isEmpty()) DrawTitle(painter, title, font, colour, titleRect, false);
      } else {
        if (!titleRect.isEmpty()) DrawTitle(painter, title, font, colour, titleRect, false);
        if (!iconRect.isEmpty()) DrawImage(painter, image, iconRect);
      }
    }
    const QRectF mark = MarkLineRect(i, cell);
    if (!mark.isEmpty()) painter.fillRect(ZTToQtRect(mark, height()), highlightedItemMarkColor);
  }
}

void LSegmentedControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(0, 0, width(), height());
  QPainterPath background;
  background.addRoundedRect(bounds, cornerRadius, cornerRadius);
  painter.fillPath(background, backgroundColor);
  painter.save();
  const Mode mode = DrawingMode();
  if (mode != kEmpty) DrawSegments(painter, mode);
  // The veil lies over the finished segments and follows the rounded background, in addition to
  // the dimming DrawSegments has already applied to fills and some titles.
  if (!isEnabled()) {
    QColor veil = ZTSystemDarkGrayColor();
    veil.setAlphaF(0.2f);
    painter.fillPath(background, veil);
  }
  // Drops the pen and font the segments left behind before the focus frame is drawn.
  painter.restore();
  if (hasFocus()) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(ZTSystemHighlightColor(), 1));
    painter.drawRect(QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5));
  }
}
