/*
 * Implements a set of custom-drawn buttons: a pop-up list, a colour well, bordered and state
 * buttons, and colour swatches. Mouse and enable events mostly choose an arrow image or colour and
 * keep it in a field, which the next paint reads. The swatch buttons instead render into a stored
 * image through Rebuild, and the draw hook copies that image and adds the border. The state
 * buttons flip between 0 and 1 on a click and choose their look from the state while drawing.
 */
#include "LColorButtons.h"

#include <QAbstractItemView>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "LColorView.h"
#include "Utilities/ZTAssets.h"

namespace {

QPainterPath Rounded(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

// Call it last in a paint handler: it leaves antialiasing off and its own pen and brush on the
// painter. The half-unit offset keeps the one-wide frame inside the widget.
void FocusRing(QPainter& painter, const QWidget& w) {
  if (!w.hasFocus()) return;
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(ZTSystemHighlightColor(), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(0.5, 0.5, w.width() - 1, w.height() - 1));
}

}  // namespace

// ---- LPPUButton ----

LPPUButton::LPPUButton(QWidget* parent) : QComboBox(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
}

// titleColor_ is the lasting choice and titleInUse_ is what gets painted, so the chosen colour can
// come back after the button has been disabled.
void LPPUButton::setTitleColor(const QColor& c) {
  titleColor_ = c;
  titleInUse_ = c;
  update();
}

void LPPUButton::setBorderColor(const QColor& c) {
  borderColor_ = c;
  update();
}

void LPPUButton::setBackgroundColor(const QColor& c) {
  backgroundColor_ = c;
  update();
}

void LPPUButton::setPullDownNorImage(const QImage& image) {
  pullDownNorImage_ = image;
  // Only fills an empty arrow. An arrow already on show stays until the next event that returns
  // the button to its normal state.
  if (arrow_.isNull()) arrow_ = image;
  update();
}

void LPPUButton::setImage(const QImage& image) {
  image_ = image;
  update();
}

// Picks the starting arrow from the enabled state, so the images have to be set before this call.
void LPPUButton::awakeFromNib() {
  arrow_ = isEnabled() ? pullDownNorImage_ : pullDownDisImage;
  update();
}

void LPPUButton::enterEvent(QEnterEvent* event) {
  QComboBox::enterEvent(event);
  if (!isEnabled()) return;
  arrow_ = pullDownOnImage;
  update();
}

void LPPUButton::leaveEvent(QEvent* event) {
  // A disabled button keeps its disabled arrow when the pointer leaves.
  if (isEnabled()) {
    arrow_ = pullDownNorImage_;
    update();
  }
  QComboBox::leaveEvent(event);
}

void LPPUButton::mousePressEvent(QMouseEvent* event) {
  if (isEnabled() && event->button() == Qt::LeftButton) {
    arrow_ = pullDownDownImage;
    update();
  }
  QComboBox::mousePressEvent(event);
}

// The menu has closed: the press is over.
void LPPUButton::hidePopup() {
  QComboBox::hidePopup();
  // Closing the menu must not replace the disabled arrow if the button was disabled meanwhile.
  if (!isEnabled()) return;
  arrow_ = pullDownNorImage_;
  update();
}

void LPPUButton::changeEvent(QEvent* event) {
  // The event arrives after the flag has changed, so isEnabled already gives the new state. If no
  // title colour was set, re-enabling restores an invalid colour and paintEvent falls back to the
  // system text colour.
  if (event->type() == QEvent::EnabledChange) {
    arrow_ = isEnabled() ? pullDownNorImage_ : pullDownDisImage;
    titleInUse_ = isEnabled() ? titleColor_ : ZTSystemDarkGrayColor();
    update();
  }
  QComboBox::changeEvent(event);
}

// Centres the image in a column 40 wide at the left edge. Width and height are limited separately,
// so the proportions can change: a 48 by 30 image in a button 24 high becomes 34 by 21 at (3,
// 1.5), while a 16 by 16 one keeps its size at (12, 4).
QRectF LPPUButton::ImageRect(QSizeF image, double height) {
  double iw = image.width(), ih = image.height();
  if (height <= ih) ih = height - 3;
  if (iw >= 40) iw = 34;
  return QRectF((40 - iw) / 2, (height - ih) / 2, iw, ih);
}

void LPPUButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF b(rect());
  painter.fillPath(Rounded(b.adjusted(1, 1, -1, -1), cornerRadius),
                   backgroundColor_.isValid() ? backgroundColor_ : QColor(Qt::transparent));
  painter.strokePath(Rounded(b.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius),
                     QPen(borderColor_.isValid() ? borderColor_ : ZTSystemDarkGrayColor(), 1));
  if (!arrow_.isNull()) {
    const QSizeF a = arrow_.deviceIndependentSize();
    painter.drawImage(QRectF(QPointF(b.x() + b.width() - a.width() - 4, b.y() + (b.height() - a.height()) / 2), a), arrow_);
  }
  // The chosen item shows checked in the menu.
  for (int i = 0; i < count(); ++i) {
    // Writing item data makes the model signal a change, which can request another paint. Writing
    // only on a difference lets this settle after one pass. A missing value also reads as 0, the
    // same as Unchecked, hence the separate validity test.
    const int mark = i == currentIndex() ? Qt::Checked : Qt::Unchecked;
    if (itemData(i, Qt::CheckStateRole).toInt() != mark || !itemData(i, Qt::CheckStateRole).isValid())
      setItemData(i, mark, Qt::CheckStateRole);
  }
  // With an image, the title starts where the 40-wide column of ImageRect ends.
  const double x0 = image_.isNull() ? 10 : 40;
  const QString title = currentText();
  const double th = QFontMetricsF(font()).height();
  painter.setFont(font());
  painter.setPen(titleInUse_.isValid() ? titleInUse_ : ZTSystemTextColor());
  painter.drawText(QRectF(x0, b.y() + (b.height() - th) / 2, b.width(), th), int(Qt::AlignLeft | Qt::AlignVCenter), title);
  if (!image_.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(ImageRect(image_.deviceIndependentSize(), b.height()), image_);
  }
  FocusRing(painter, *this);
}

// ---- ColorWellPopup ----

ColorWellPopup::ColorWellPopup(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (menu_) menu_->popup(mapToGlobal(QPoint(0, height())));  // below the button
  });
  awakeFromNib();
}

void ColorWellPopup::awakeFromNib() { setCurrentWellColor(Qt::black); }

// Replaces the holder view and takes a new image from it. The size leaves 28 across and 4 down for
// the frame and arrow, so a 60 by 24 button gets a 32 by 20 swatch; the clamp stops a tiny button
// from asking for a negative size.
void ColorWellPopup::setCurrentWellColor(const QColor& colour) {
  delete swatchView_;
  swatchView_ = new LColorView(this);
  swatchView_->hide();  // a holder of the colour only; its image is drawn
  swatchView_->resize(std::max(0, width() - 28), std::max(0, height() - 4));
  swatchView_->setBackgroundColor(colour);
  swatch_ = swatchView_->colorImage();
  update();
}

QColor ColorWellPopup::currentColor() const { return swatchView_ ? swatchView_->backgroundColor() : QColor(); }

void ColorWellPopup::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // currentColor returns a copy, so the colour survives the deletion of the view it was read from.
  setCurrentWellColor(currentColor());  // the swatch follows the button's size
}

void ColorWellPopup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF b(rect());
  // The swatch goes first so that the white frame, and the black one a unit further in, lie over
  // its edges.
  if (!swatch_.isNull()) painter.drawImage(QPointF(4, 0), swatch_);
  painter.strokePath(Rounded(b.adjusted(1.5, 1.5, -1.5, -1.5), 2), QPen(Qt::white, 1));
  painter.strokePath(Rounded(b.adjusted(2.5, 2.5, -2.5, -2.5), 2), QPen(Qt::black, 1));
  // Looked up on each paint with the current pixel ratio, so it follows a move to a screen of
  // another density.
  const QImage arrow = ZTNamedImage(QStringLiteral("VEProjectResPullDownNor"), devicePixelRatioF());
  if (!arrow.isNull()) painter.drawImage(QPointF(b.width() - 24, 2), arrow);
  FocusRing(painter, *this);
}

// ---- LColorBorderButton ----

void LColorBorderButton::TitleIn(const QColor& colour) { setupTitle(title(), colour.isValid() ? std::optional(colour) : std::nullopt); }

// border_ holds the colour of the latest state; the mouse handlers replace it and
// handleAfterDrawRect strokes it.
void LColorBorderButton::awakeFromNib() {
  TrackingButton::awakeFromNib();
  border_ = borderColorNor;
}

void LColorBorderButton::handleMouseEnter(QEvent*) {
  // An unset hover colour leaves the border as it was, whereas the title is set again in either
  // case, with no colour override if its own is unset.
  if (borderColorOn.isValid() && isEnabled()) border_ = borderColorOn;
  TitleIn(titleColorOn);
  update();
}

void LColorBorderButton::handleMouseExit(QEvent*) {
  if (borderColorNor.isValid()) border_ = borderColorNor;
  TitleIn(titleColorNor);
  update();
}

void LColorBorderButton::handleMouseDown() {
  if (borderColorDown.isValid() && isEnabled()) border_ = borderColorDown;
  TitleIn(titleColorDown);
  update();
}

void LColorBorderButton::handleMouseUp() {
  // The border changes here only when both the normal and the disabled colour are set. The enabled
  // state is read again because the click may have disabled the button.
  if (borderColorDis.isValid() && borderColorNor.isValid()) border_ = isEnabled() ? borderColorNor : borderColorDis;
  TitleIn(titleColorNor);
  update();
}

void LColorBorderButton::changeEvent(QEvent* event) {
  TrackingButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) TitleIn(isEnabled() ? titleColorNor : titleColorDis);
}

void LColorBorderButton::handleAfterDrawRect(QPainter& painter, const QRectF& rect) {
  TrackingButton::handleAfterDrawRect(painter, rect);
  // With no valid colour chosen, no border is drawn over the base class's output.
  if (!border_.isValid()) return;
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF b(0, 0, width(), height());
  if (borderCornerRadius > 0) painter.strokePath(Rounded(b.adjusted(1.5, 1.5, -1.5, -1.5), borderCornerRadius), QPen(border_, 1));
  else painter.strokePath([&] { QPainterPath p; p.addRect(b.adjusted(1, 1, -1, -1)); return p; }(), QPen(border_, 1));
}

// ---- state buttons ----

LToggleButton::LToggleButton(QWidget* parent) : TrackingButton(parent) {
  // State 1 becomes 0 and every other value becomes 1, so a click on state 2 gives 1.
  connect(this, &QAbstractButton::clicked, this, [this] { setState(state() == 1 ? 0 : 1); });
}

void LToggleButton::setState(int state) {
  TrackingButton::setState(state);
  update();
}

LStateButton::LStateButton(QWidget* parent) : LToggleButton(parent) { initProperties(); }

void LStateButton::initProperties() {
  cornerRadius = 5;
  borderColor = Qt::white;
}

void LStateButton::handleBeforeDrawRect(QPainter& painter, const QRectF&) {
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF a = QRectF(0, 0, width(), height()).adjusted(1.5, 1.5, -1.5, -1.5);
  const QPainterPath shape = Rounded(a, cornerRadius);
  const bool on = state() == 1;
  // When on, the border colour fills the shape and the title turns black to stand out from it;
  // when off, the same colour is used for outline and title.
  if (on) painter.fillPath(shape, borderColor);
  painter.strokePath(shape, QPen(borderColor, 1));
  const QFontMetricsF metrics(font());
  const QSizeF t(metrics.horizontalAdvance(title()), metrics.height());
  painter.setFont(font());
  painter.setPen(on ? QColor(Qt::black) : borderColor);
  // Centred in A's size, measured from the bounds' origin, as the rule places it.
  painter.drawText(QRectF((a.width() - t.width()) / 2, (a.height() - t.height()) / 2, t.width(), t.height()),
                   int(Qt::AlignCenter), title());
}

void LLineStateButton::handleBeforeDrawRect(QPainter& painter, const QRectF&) {
  const double w = width(), h = height();
  const QFontMetricsF metrics(font());
  const QSizeF t(metrics.horizontalAdvance(title()), metrics.height());
  painter.setFont(font());
  painter.setPen(Qt::white);
  painter.drawText(QRectF((w - t.width()) / 2, (h - t.height()) / 2, t.width(), t.height()), int(Qt::AlignCenter), title());
  if (state() != 1) return;
  // Edges in upward terms: the top edge is the first row on screen.
  const QColor red = ZTSystemRedColor();
  // stateLinePosition is a set of bit flags, so several edges can be marked at the same time.
  if (stateLinePosition & kLeft) painter.fillRect(QRectF(0, 0, 1, h), red);
  if (stateLinePosition & kTop) painter.fillRect(QRectF(0, 0, w, 1), red);
  if (stateLinePosition & kRight) painter.fillRect(QRectF(w - 1, 0, 1, h), red);
  if (stateLinePosition & kBottom) painter.fillRect(QRectF(0, h - 1, w, 1), red);
}

LRGBButton::LRGBButton(QWidget* parent) : MouseOverButton(parent) {
  connect(this, &QAbstractButton::clicked, this, [this] { setState(state() == 1 ? 0 : 1); });
}

void LRGBButton::setState(int state) {
  MouseOverButton::setState(state);
  update();
}

void LRGBButton::handleBeforeDrawRect(QPainter& painter, const QRectF&) {
  // Without a main colour nothing is drawn here, not even the title.
  if (!mainColor.isValid()) return;
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF a = QRectF(0, 0, width(), height()).adjusted(1, 1, -1, -1);
  const QPainterPath path = Rounded(a, 3);
  // Any non-zero state counts as on here, while the click handler compares with 1: state 2 is
  // drawn as on, and a click then makes it 1, still on.
  const bool on = state() != 0;
  if (on) {
    painter.fillPath(path, mainColor);
    painter.strokePath(path, QPen(Qt::white, 1));
  } else {
    painter.strokePath(path, QPen(mainColor, 1));
  }
  const QFontMetricsF metrics(font());
  const QSizeF t(metrics.horizontalAdvance(title()), metrics.height());
  painter.setFont(font());
  painter.setPen(on ? QColor(Qt::white) : mainColor);
  painter.drawText(QRectF(a.center().x() - t.width() / 2, a.center().y() - t.height() / 2, t.width(), t.height()),
                   int(Qt::AlignCenter), title());
}

// ---- swatches ----

quint32 LGCGradientPoint::c_color() const {
  // Converted first so that a colour held in another model, such as HSV, yields red, green and
  // blue. The result packs alpha in the top byte, then red, green and blue; fractions are cut off,
  // so 0.5 becomes 127.
  const QColor rgb = color.toRgb();
  auto byte = [](float component) { return quint32(component * 255); };
  return byte(rgb.alphaF()) << 24 | byte(rgb.redF()) << 16 | byte(rgb.greenF()) << 8 | byte(rgb.blueF());
}

// Renders the swatch at device resolution: 50 by 20 at a ratio of 2 gives 100 by 40 pixels. The
// ratio is set before painting so DrawSwatch can work in widget units, and the fill is needed
// because a new QImage starts with undefined pixels. The inner block ends the painter before the
// image is passed on.
void LSwatchButton::Rebuild() {
  QImage image(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatioF());
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    DrawSwatch(painter, QRectF(0, 0, width(), height()));
  }
  setImage(image);
}

void LSwatchButton::handleBeforeDrawRect(QPainter& painter, const QRectF&) {
  // The image has the size of the last Rebuild and is scaled to the current one.
  if (!image().isNull()) painter.drawImage(QRectF(0, 0, width(), height()), image());
  if (!enableBorded) return;
  // The border follows the enabled state at drawing time, unlike the fill.
  painter.setPen(QPen(isEnabled() ? QColor(Qt::white) : QColor::fromRgbF(0.302f, 0.302f, 0.302f), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
}

void LPureColorButton::setPureColor(const QColor& colour) {
  pureColor_ = colour;
  updateImage();
}

void LPureColorButton::updateImage() {
  // The enabled state is recorded at build time, so a later change shows in the fill only after
  // another updateImage.
  faint_ = !isEnabled();
  Rebuild();
}

void LPureColorButton::DrawSwatch(QPainter& painter, const QRectF& d) const {
  if (!pureColor_.isValid()) return;
  QColor fill = pureColor_;
  // Replaces the colour's own alpha rather than scaling it, so a half-transparent colour also ends
  // at 0.1.
  if (faint_) fill.setAlphaF(0.1f);
  painter.fillRect(d, fill);
}

void LGradientButton::setGradients(const QVector<LGCGradientPoint>& points) {
  gradients_ = points;
  updateImage();
}

void LGradientButton::setGradientAngle(double degrees) {
  gradientAngle_ = degrees;
  updateImage();
}

void LGradientButton::updateImage() {
  disabledAtUpdate_ = !isEnabled();
  Rebuild();
}

void LGradientButton::DrawSwatch(QPainter& painter, const QRectF& d) const {
  if (disabledAtUpdate_) painter.fillRect(d, QColor::fromRgbF(0, 0, 0, 0.2f));
  // With no points, a disabled button shows just the dark layer and an enabled one stays
  // transparent.
  if (gradients_.isEmpty()) return;
  // The angle turns counter-clockwise in upward terms; the swatch takes it negated.
  painter.save();
  // Flips y so that 0 is the bottom edge; passing true combines the flip with the painter's
  // existing transform instead of replacing it.
  painter.setTransform(QTransform(1, 0, 0, -1, 0, d.height()), true);
  const double radians = -gradientAngle_ * M_PI / 180.0;
  // Half the length the swatch covers along the gradient's direction, so the end colours just
  // reach the edges or corners. For 90 degrees on 100 by 40, half is 20 and the line runs from
  // (50, 40) to (50, 0) in upward terms: the first colour is at the top and the last at the
  // bottom.
  const double half = (std::fabs(std::cos(radians)) * d.width() + std::fabs(std::sin(radians)) * d.height()) / 2;
  const QPointF along(std::cos(radians) * half, std::sin(radians) * half);
  QLinearGradient linear(d.center() - along, d.center() + along);
  // QGradient accepts stops only from 0 to 1, so positions outside are moved to the nearest end
  // rather than lost.
  for (const LGCGradientPoint& point : gradients_) linear.setColorAt(std::clamp(point.position, 0.0, 1.0), point.color);
  painter.fillRect(d, linear);
  painter.restore();
}
