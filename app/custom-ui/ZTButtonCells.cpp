/*
 * Draws the faces of buttons, pop-ups and text fields for the controls that use them. The button
 * cells share one text-measuring and one text-drawing helper, and the variants only change the
 * rectangle, the offset or the colour before drawing. The pop-up and the field each own a cell and
 * hand it their whole rectangle when painting; the pop-up then adds a focus ring, and the field
 * lets Qt draw the text on top. Painting and the pop-up's tool tip shorten titles through the same
 * function, so they agree on what was cut.
 */
#include "ZTButtonCells.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainterPath>
#include <QPaintEvent>
#include <QToolTip>

#include "Utilities/ZTAssets.h"

namespace {

// The title's own font wins, then the control's, then the application default.
QFont TitleFont(const ZTAttributedTitle& title, const QWidget* controlView) {
  if (title.font) return *title.font;
  return controlView ? controlView->font() : QFont();
}

QPainterPath RoundedRect(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

// A null control counts as 0 by 0, so cells that place text from this size need a control for a
// useful position.
QSizeF ControlSize(const QWidget* controlView) { return controlView ? QSizeF(controlView->size()) : QSizeF(0, 0); }

}  // namespace

QSizeF ZTButtonCell::TitleSize(const ZTAttributedTitle& title, const QWidget* controlView) {
  // Without this an empty title would still measure one line high.
  if (title.text.isEmpty()) return {};
  const QFontMetricsF metrics(TitleFont(title, controlView));
  return {metrics.horizontalAdvance(title.text), metrics.height()};
}

void ZTButtonCell::DrawText(QPainter& painter, const ZTAttributedTitle& title, const QRectF& rect,
                            const QWidget* controlView, Qt::Alignment alignment) {
  QFont font = TitleFont(title, controlView);
  // Set on a copy, and it overrides any underline already in the title's font.
  font.setUnderline(title.underline);
  painter.save();
  painter.setFont(font);
  painter.setPen(title.colour.value_or(controlView ? controlView->palette().color(QPalette::ButtonText) : Qt::black));
  painter.drawText(rect, int(alignment), title.text);
  painter.restore();
}

QRectF ZTButtonCell::drawTitle(QPainter& painter, const ZTAttributedTitle& title, const QRectF& frame,
                               const QWidget* controlView) {
  // The title chooses only the horizontal alignment by default; vertical centring is added in
  // every case.
  DrawText(painter, title, frame, controlView, title.alignment.value_or(Qt::AlignHCenter) | Qt::AlignVCenter);
  return frame;
}

void ZTButtonCell::drawImage(QPainter& painter, const QImage& image, const QRectF& frame, const QWidget*) {
  painter.drawImage(frame, image);
}

QRectF MarginButtonCell::drawTitle(QPainter& painter, const ZTAttributedTitle& title, const QRectF&,
                                   const QWidget* controlView) {
  const QSizeF t = TitleSize(title, controlView);
  const QSizeF v = ControlSize(controlView);
  // The passed frame is ignored. In a 100 by 40 control, a 60 by 14 title with margins 5 and -4
  // lands at x = 20 + 5 = 25, y = 26 - 4 = 22; a negative topMargin lifts it.
  const QRectF rect((v.width() - t.width()) / 2 + leftMargin, v.height() - t.height() + topMargin, t.width(), t.height());
  DrawText(painter, title, rect, controlView);
  return rect;
}

QRectF BottomCenteredButtonCell::drawTitle(QPainter& painter, const ZTAttributedTitle& title, const QRectF&,
                                           const QWidget* controlView) {
  // The default is stored in the field, so 0 can't mean flush with the bottom. A title 14 high in
  // a control 40 high starts at y = 40 - 14 - 7 = 19.
  if (bottomDistance == 0) bottomDistance = 7;
  const QSizeF t = TitleSize(title, controlView);
  const QSizeF v = ControlSize(controlView);
  const QRectF rect((v.width() - t.width()) / 2, v.height() - t.height() - bottomDistance, t.width(), t.height());
  DrawText(painter, title, rect, controlView);
  return rect;
}

void ImageMoreCenterFromLeftButtonCell::drawImage(QPainter& painter, const QImage& image, const QRectF& frame,
                                                  const QWidget*) {
  // As with bottomDistance, the first drawing replaces 0 for good.
  if (leftOffset == 0) leftOffset = 5;
  painter.drawImage(frame.translated(leftOffset, 0), image);
}

void ImageMoreCenterFromTopButtonCell::setTopOffset(double offset, QWidget* controlView) {
  topOffset_ = offset;
  // Without a control nothing is repainted, and the caller has to request it.
  if (controlView) controlView->update();
}

void ImageMoreCenterFromTopButtonCell::drawImage(QPainter& painter, const QImage& image, const QRectF& frame,
                                                 const QWidget* controlView) {
  ZTButtonCell::drawImage(painter, image, frame.translated(0, topOffset_), controlView);
}

QRectF ZTDisStateCenterCell::drawTitle(QPainter& painter, const ZTAttributedTitle& title, const QRectF& frame,
                                       const QWidget* controlView) {
  // A missing control is treated as enabled. Otherwise a copy is greyed, so the caller's title
  // keeps its colour.
  if (!controlView || controlView->isEnabled()) return ZTButtonCell::drawTitle(painter, title, frame, controlView);
  ZTAttributedTitle grey = title;
  grey.colour = DisabledTitleColour();
  return ZTButtonCell::drawTitle(painter, grey, frame, controlView);
}

QRectF JWhiteButtonCell::drawTitle(QPainter& painter, const ZTAttributedTitle& title, const QRectF& frame,
                                   const QWidget* controlView) {
  ZTAttributedTitle white = title;
  // Replaces the title's own colour, whether or not the control is enabled.
  white.colour = QColor(Qt::white);
  return ZTButtonCell::drawTitle(painter, white, frame, controlView);
}

// ---- pop-up cell ----

ZTCustomPopupButtonCell::ZTCustomPopupButtonCell()
    : borderColor(ZTSystemHighlightColor()), titleColor(ZTSystemHighlightColor()) {}

QRectF ZTCustomPopupButtonCell::titleRectForBounds(const QRectF& frame, const QWidget* controlView) {
  const double lineHeight = QFontMetricsF(controlView ? controlView->font() : QFont()).height();
  // A frame 200 wide leaves 200 - 8 - 22 = 170 for the title; below 30 the width stops at 0
  // instead of going negative.
  return QRectF(frame.x() + 8, frame.y() + (frame.height() - lineHeight) / 2, std::max(0.0, frame.width() - 8 - 22),
                lineHeight);
}

QString ZTCustomPopupButtonCell::shownTitle(const QString& title, const QRectF& frame, const QWidget* controlView) {
  const QFontMetricsF metrics(controlView ? controlView->font() : QFont());
  return metrics.elidedText(title, Qt::ElideRight, titleRectForBounds(frame, controlView).width());
}

void ZTCustomPopupButtonCell::drawWithFrame(QPainter& painter, const QRectF& frame, const QString& title,
                                            const QWidget* controlView) const {
  const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Shared by the fill and the final veil so that they cover the same shape. The 1.5 inset keeps
  // both clear of the border.
  const QPainterPath inset = RoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), cornerRadius);
  if (background.isValid()) painter.fillPath(inset, background);
  if (borderPosition != 0) {
    // All four bits select one rounded outline of radius 4, independent of cornerRadius. Other
    // values combine straight lines: 5 draws the bottom and left ones.
    if (borderPosition == kBorderAll) {
      painter.strokePath(RoundedRect(frame, 4), QPen(borderColor, 1));
    } else {
      if (borderPosition & kBorderMaxY) painter.fillRect(QRectF(x, y + h - 1, w, 1), borderColor);
      if (borderPosition & kBorderMinY) painter.fillRect(QRectF(x, y, w, 1), borderColor);
      if (borderPosition & kBorderMinX) painter.fillRect(QRectF(x, y, 1, h), borderColor);
      if (borderPosition & kBorderMaxX) painter.fillRect(QRectF(x + w - 1, y, 1, h), borderColor);
    }
  }
  if (!pullDownImage.isNull()) {
    const QSizeF size = pullDownImage.deviceIndependentSize();
    // An arrow 8 wide in a frame 200 wide starts at 182, inside the 22 that the title rectangle
    // keeps free from 178 on.
    painter.drawImage(QRectF(QPointF(x + w - size.width() - 10, y + h / 2 - size.height() / 2), size), pullDownImage);
  }
  if (!title.isEmpty()) {
    const QString shown = shownTitle(title, frame, controlView);
    QRectF t = titleRectForBounds(frame, controlView);
    t.moveTop(y + h / 2 - t.height() / 2);
    const QFont font = controlView ? controlView->font() : QFont();
    // Must be the font shownTitle measured with, or the shortened text might not fit.
    painter.setFont(font);
    painter.setPen(titleColor);
    if (drawTextBackground && textBackground.isValid() && padding != 0) {
      const double tw = QFontMetricsF(font).horizontalAdvance(shown);
      painter.fillPath(RoundedRect(QRectF(3, (h - t.height()) / 2 - 1.5, tw + 2 * padding, t.height() + 3), 3),
                       textBackground);
      painter.drawText(QRectF(3 + padding, t.y(), t.width(), t.height()), int(Qt::AlignLeft | Qt::AlignVCenter), shown);
    } else if (drawTextBackground && textBackground.isValid()) {
      // With no padding the highlight hugs the measured text and is clipped to the title
      // rectangle.
      const QRectF used = painter.boundingRect(t, int(Qt::AlignLeft | Qt::AlignVCenter), shown);
      painter.fillRect(used.intersected(t), textBackground);
      painter.drawText(t, int(Qt::AlignLeft | Qt::AlignVCenter), shown);
    } else {
      painter.drawText(t, int(Qt::AlignLeft | Qt::AlignVCenter), shown);
    }
  }
  // Painted last so that it dims the arrow and title too.
  if (controlView && !controlView->isEnabled()) painter.fillPath(inset, QColor::fromRgbF(0, 0, 0, 0.6f));
  painter.restore();
}

ZTCellPopUpButton::ZTCellPopUpButton(QWidget* parent) : QComboBox(parent) {
  // Focus comes from Tab or a click, but not from the wheel.
  setFocusPolicy(Qt::StrongFocus);
  cell_ = std::make_unique<ZTCustomPopupButtonCell>();
}

ZTCellPopUpButton::~ZTCellPopUpButton() = default;

void ZTCellPopUpButton::setCell(std::unique_ptr<ZTCustomPopupButtonCell> cell) {
  // Destroys the previous cell, so pointers obtained from cell() become invalid. A null cell is
  // accepted and draws no face.
  cell_ = std::move(cell);
  update();
}

bool ZTCellPopUpButton::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
    const QString whole = currentText();
    // Only a shortened title gets this tip, and an explicit tool tip takes precedence. The
    // rectangle lets Qt hide the tip once the pointer leaves the control.
    if (!whole.isEmpty() && ZTCustomPopupButtonCell::shownTitle(whole, QRectF(rect()), this) != whole) {
      auto* help = static_cast<QHelpEvent*>(event);
      QToolTip::showText(help->globalPos(), whole, this, rect());
      return true;
    }
  }
  return QComboBox::event(event);
}

void ZTCellPopUpButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (cell_) cell_->drawWithFrame(painter, QRectF(rect()), currentText(), this);
  if (hasFocus()) {
    painter.setPen(QPen(ZTSystemHighlightColor(), 1));
    // The half-pixel offset centres the 1-wide pen inside the edge: a width of 100 gives lines at
    // 0.5 and 99.5.
    painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
  }
}

// ---- field cell ----

QRectF ZTVerticalAligneFieldCell::adjustToVerticalAlignRect(const QRectF& frame, const QFont& font) {
  const double ch = QFontMetricsF(font).height();
  return QRectF(frame.x() + 3, frame.y() + (frame.height() - ch) / 2, frame.width() - 6, ch);
}

void ZTVerticalAligneFieldCell::drawWithFrame(QPainter& painter, const QRectF& frame) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (drawsBackground) {
    const QColor fill = ZTNamedColor(QStringLiteral("PreferenceFieldBackground"));
    if (fill.isValid()) painter.fillPath(RoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius), fill);
  }
  // Both conditions are needed; borderColor starts invalid, so a new cell has no outline until one
  // is set.
  if (borderColor.isValid() && bordered)
    painter.strokePath(RoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius), QPen(borderColor, 1));
  painter.restore();
}

ZTCellTextField::ZTCellTextField(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  cell_ = std::make_unique<ZTVerticalAligneFieldCell>();
  ApplyCell();
}

ZTCellTextField::~ZTCellTextField() = default;

void ZTCellTextField::setCell(std::unique_ptr<ZTVerticalAligneFieldCell> cell) {
  cell_ = std::move(cell);
  // The palette takes textColor only here and on a resize, so a change made through cell() waits
  // for one of them.
  ApplyCell();
  update();
}

// The line edit draws the text itself: it is given the cell's colours, no background of its own
// and margins that put its text into the cell's centred rectangle.
void ZTCellTextField::ApplyCell() {
  QPalette colours = palette();
  // An opaque base would let the line edit paint over the cell's background.
  colours.setColor(QPalette::Base, Qt::transparent);
  colours.setColor(QPalette::PlaceholderText, ZTVerticalAligneFieldCell::PlaceholderColour());
  if (cell_ && cell_->textColor.isValid()) colours.setColor(QPalette::Text, cell_->textColor);
  setPalette(colours);
  setAttribute(Qt::WA_TranslucentBackground);
  setTextMargins(3, 0, 3, 0);
}

void ZTCellTextField::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  ApplyCell();
}

void ZTCellTextField::paintEvent(QPaintEvent* event) {
  if (cell_) {
    // This painter must end with the block, before the base class opens its own on the same
    // widget.
    QPainter painter(this);
    cell_->drawWithFrame(painter, QRectF(rect()));
  }
  QLineEdit::paintEvent(event);
}
