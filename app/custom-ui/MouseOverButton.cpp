/*
 * Implements a family of buttons that paint themselves and change images, title colours, fills or
 * borders as the pointer enters, leaves, presses and releases. The base class turns Qt's events
 * into hooks and paints in a fixed order: the before hook, the flat image and title, the after
 * hook, the focus frame. The variants mostly keep the configured looks apart from a current one,
 * which event handlers switch and the paint hooks read. Several copy their configured looks in
 * awakeFromNib, so it has to run after the properties are set. Rich tool tips go through one
 * shared controller.
 */
#include "MouseOverButton.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <cmath>

#include "JTooltipController.h"
#include "ZTButtonCells.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTTooltips.h"
#include "Utilities/ZTUtilities.h"

namespace {

// Used by sizeHint and DrawFlat alike; with different values the size asked for would not fit what
// is drawn.
constexpr double kImageTitleGap = 3;
constexpr int kTipHideDelayMs = 300;

bool IsRichTipIdentifier(const QString& identifier) { return identifier.startsWith(QLatin1String("##")); }

}  // namespace

// ---- TrackingButton ----

TrackingButton::TrackingButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
}

TrackingButton::~TrackingButton() = default;

// Takes ownership of the cell. While one is set, DrawFlat still works out the rectangles but
// leaves the drawing of image and title to it.
void TrackingButton::setCell(std::unique_ptr<ZTButtonCell> cell) {
  cell_ = std::move(cell);
  update();
}

void TrackingButton::setupTitle(const QString& title, const std::optional<QColor>& colour) {
  setupAttributedTitle(ZTAttributedTitle::Plain(title), colour);
}

void TrackingButton::setupAttributedTitle(const ZTAttributedTitle& title, const std::optional<QColor>& colour) {
  setupAttributedTitle(title, std::nullopt, colour);
}

// The other setup overloads end here. A button that is not left-aligned forces its own alignment
// on the title and removes the indent; a left-aligned one keeps the title's alignment and indents
// by 5, which TitleSize adds to the width. A colour or font that is not given leaves the title's
// own in place.
void TrackingButton::setupAttributedTitle(ZTAttributedTitle title, const std::optional<QFont>& font,
                                          const std::optional<QColor>& colour) {
  if (!(alignment_ & Qt::AlignLeft)) {
    title.alignment = alignment_;
    title.firstLineIndent = 0;
  } else {
    title.firstLineIndent = 5;
  }
  if (colour) title.colour = colour;
  if (font) title.font = font;
  title_ = std::move(title);
  setText(title_.text);
  UpdateAccessibleName();
  updateGeometry();
  update();
}

// Replaces the text alone, so colour, font, underline and indent of the present title stay. The
// setup methods replace the whole title instead.
void TrackingButton::setTitle(const QString& title) {
  title_.text = title;
  setText(title);
  UpdateAccessibleName();
  updateGeometry();
  update();
}

void TrackingButton::setAlternateImage(const QImage& image) {
  alternateImage_ = image;
  update();
}

void TrackingButton::setImagePosition(int position) {
  imagePosition_ = position;
  updateGeometry();
  update();
}

// Reduces any number to three states: 5 becomes 1, -3 becomes -1 (mixed), 0 stays 0.
void TrackingButton::setState(int state) {
  state_ = state < 0 ? -1 : (state > 0 ? 1 : 0);
  update();
}

// Changes what is shown and nothing else. MouseOverButton relies on this to show hover and
// disabled images without losing its normal one.
void TrackingButton::ShowImage(const QImage& image) {
  image_ = image;
  updateGeometry();
  update();
}

void TrackingButton::awakeFromNib() { ApplyEnabledState(); }

QColor TrackingButton::DefaultTitleColour() const { return palette().color(QPalette::ButtonText); }

// Decides whether enter and leave reach the hooks: no options means no, the active-always option
// means yes, and anything else follows whether the application is active.
bool TrackingButton::Tracks() const {
  const unsigned options = trackingOptions();
  if (options == 0) return false;
  if (options & kTrackActiveAlways) return true;
  return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void TrackingButton::handleMouseEnter(QEvent*) { JTooltipController::Instance().hiddenTips(); }

// The timer's function captures nothing of the button, so the button may be gone by the time it
// runs.
void TrackingButton::handleMouseExit(QEvent*) {
  // Never cancelled: leaving and coming back within the delay still hides the tip.
  QTimer::singleShot(kTipHideDelayMs, [] {
    JTooltipController::Instance().mouseInControlView(false);
    JTooltipController::Instance().hiddenTips();
  });
}

// Both hooks get the painter that also draws the flat look, so a transform or clip left set by the
// first one affects the image and title.
void TrackingButton::handleBeforeDrawRect(QPainter&, const QRectF&) {}
void TrackingButton::handleAfterDrawRect(QPainter&, const QRectF&) {}

void TrackingButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  pointerInside_ = true;
  if (Tracks()) handleMouseEnter(event);
}

void TrackingButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  pointerInside_ = false;
  if (Tracks()) handleMouseExit(event);
}

// The down hook runs before QAbstractButton handles the press, so isDown() is still false in it
// and pressed has not been emitted yet.
void TrackingButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractButton::mousePressEvent(event);
    return;
  }
  tracking_ = true;
  handleMouseDown();
  QAbstractButton::mousePressEvent(event);
}

// QAbstractButton emits clicked from its release handler, so click handlers run before
// handleMouseUp. tracking_ pairs each up hook with an earlier left press.
void TrackingButton::mouseReleaseEvent(QMouseEvent* event) {
  JTooltipController::Instance().hiddenTips();
  QAbstractButton::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && tracking_) {
    tracking_ = false;
    handleMouseUp();
  }
}

void TrackingButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    ApplyEnabledState();
    update();
  } else if (event->type() == QEvent::ParentChange) {
    ApplyEnabledState();
    update();
  }
}

void TrackingButton::UpdateAccessibleName() {
  // Screen readers name a button by its title, else by its tool tip.
  setAccessibleName(title_.text.isEmpty() ? toolTip() : title_.text);
}

// For an identifier starting with ## the tool tip event ends here, even when the table has no
// entry or advanced tips are turned off: then neither kind of tip appears.
bool TrackingButton::event(QEvent* event) {
  if (event->type() == QEvent::ToolTipChange) UpdateAccessibleName();
  if (event->type() == QEvent::ToolTip && IsRichTipIdentifier(identifier_)) {
    // Rich tips replace the plain one entirely.
    const std::optional<QJsonObject> entry = ZTComplexTooltipsTable(identifier_);
    if (entry && ZTShowAdvanceToolTip()) {
      // The controller gets the button's frame in global coordinates.
      const QRect screen(mapToGlobal(QPoint(0, 0)), size());
      ZTLogPrint(1, __FILE__, __LINE__, "%d,%d, %d,%d,%d,%d", static_cast<QHelpEvent*>(event)->globalPos().x(),
                 static_cast<QHelpEvent*>(event)->globalPos().y(), screen.x(), screen.y(), screen.width(),
                 screen.height());
      JTooltipController::Instance().showTips(*entry, screen, this);
      JTooltipController::Instance().mouseInControlView(true);
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QAbstractButton::event(event);
}

// Measures with the title's own font if it has one, as DrawTitle does, and counts the indent. An
// empty title has an empty size.
QSizeF TrackingButton::TitleSize() const {
  if (title_.text.isEmpty()) return {};
  const QFontMetricsF metrics(title_.font.value_or(font()));
  return {metrics.horizontalAdvance(title_.text) + title_.firstLineIndent, metrics.height()};
}

// Follows the arrangement in DrawFlat. A 16 by 16 image with a 40 by 14 title asks for 59 by 16
// side by side, 40 by 33 stacked and 40 by 16 overlapping. The result is at least 1 by 1, even
// with nothing to show.
QSize TrackingButton::sizeHint() const {
  const QSizeF text = TitleSize();
  const QSizeF picture = image_.isNull() ? QSizeF() : image_.deviceIndependentSize();
  const bool showImage = !picture.isEmpty() && imagePosition_ != kNoImage;
  const bool showTitle = !text.isEmpty() && imagePosition_ != kImageOnly;
  double w = 0, h = 0;
  if (showImage && showTitle && (imagePosition_ == kImageBelow || imagePosition_ == kImageAbove)) {
    w = std::max(picture.width(), text.width());
    h = picture.height() + kImageTitleGap + text.height();
  } else if (showImage && showTitle && imagePosition_ != kImageOverlaps) {
    w = picture.width() + kImageTitleGap + text.width();
    h = std::max(picture.height(), text.height());
  } else {
    w = std::max(showImage ? picture.width() : 0.0, showTitle ? text.width() : 0.0);
    h = std::max(showImage ? picture.height() : 0.0, showTitle ? text.height() : 0.0);
  }
  return QSizeF(w, h).toSize().expandedTo(QSize(1, 1));
}

void TrackingButton::DrawTitle(QPainter& painter, const QRectF& rect) {
  QFont font = title_.font.value_or(this->font());
  font.setUnderline(title_.underline);
  painter.setFont(font);
  painter.setPen(title_.colour.value_or(DefaultTitleColour()));
  // The title's alignment wins over the button's, and just its horizontal part counts: the text is
  // centred vertically in any case.
  const Qt::Alignment horizontal = title_.alignment.value_or(alignment_) & Qt::AlignHorizontal_Mask;
  painter.drawText(rect.adjusted(title_.firstLineIndent, 0, 0, 0), int(horizontal | Qt::AlignVCenter), title_.text);
}

// The flat look: the image (the alternate one while held) and the title, placed as the
// interface file asks.
void TrackingButton::DrawFlat(QPainter& painter) {
  const QImage& picture = isDown() && !alternateImage_.isNull() ? alternateImage_ : image_;
  const QRectF bounds(0, 0, width(), height());
  QSizeF imageSize = picture.isNull() ? QSizeF() : picture.deviceIndependentSize();
  // Images are scaled down to fit but not enlarged: a 32 by 32 image in a 20 by 16 button is drawn
  // at 16 by 16.
  if (imageSize.width() > bounds.width() || imageSize.height() > bounds.height())
    imageSize.scale(bounds.size(), Qt::KeepAspectRatio);
  const QSizeF text = TitleSize();
  const bool showImage = !imageSize.isEmpty() && imagePosition_ != kNoImage;
  const bool showTitle = !title_.text.isEmpty() && imagePosition_ != kImageOnly;
  QRectF imageRect, titleRect = bounds;
  auto centred = [&](QSizeF size) {
    return QRectF(QPointF((bounds.width() - size.width()) / 2, (bounds.height() - size.height()) / 2), size);
  };
  if (showImage && showTitle) {
    // Image and title are centred as one block. In a button 100 wide, a 16 wide image and a 40
    // wide title make 59, so the block starts at 20.5 and the title at 39.5. A block wider than
    // the button starts at 0.
    const double pairWidth = imageSize.width() + kImageTitleGap + text.width();
    const double left = std::max(0.0, (bounds.width() - pairWidth) / 2);
    const double imageY = (bounds.height() - imageSize.height()) / 2;
    switch (imagePosition_) {
      case kImageRight:
      case kImageTrailing:
        titleRect = QRectF(left, 0, text.width(), bounds.height());
        imageRect = QRectF(QPointF(left + text.width() + kImageTitleGap, imageY), imageSize);
        break;
      case kImageAbove:
        imageRect = QRectF(QPointF((bounds.width() - imageSize.width()) / 2, 0), imageSize);
        titleRect = QRectF(0, imageSize.height() + kImageTitleGap, bounds.width(), text.height());
        break;
      case kImageBelow:
        titleRect = QRectF(0, 0, bounds.width(), text.height());
        imageRect = QRectF(QPointF((bounds.width() - imageSize.width()) / 2, text.height() + kImageTitleGap), imageSize);
        break;
      // The title keeps the full bounds here and is drawn after the image, so it lies on top.
      case kImageOverlaps:
        imageRect = centred(imageSize);
        break;
      default:  // left, leading
        imageRect = QRectF(QPointF(left, imageY), imageSize);
        titleRect = QRectF(left + imageSize.width() + kImageTitleGap, 0, text.width(), bounds.height());
        break;
    }
  } else if (showImage) {
    imageRect = centred(imageSize);
  }
  if (cell_) {
    if (showImage) cell_->drawImage(painter, picture, imageRect, this);
    if (showTitle) cell_->drawTitle(painter, title_, titleRect, this);
    return;
  }
  if (showImage) painter.drawImage(imageRect, picture);
  if (showTitle) DrawTitle(painter, titleRect);
}

// A subclass can suppress the flat look through callSupperDrawRect and draw everything in the
// hooks. The focus frame comes last so that nothing covers it.
void TrackingButton::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF dirty(event->rect());
  handleBeforeDrawRect(painter, dirty);
  if (callSupperDrawRect()) DrawFlat(painter);
  handleAfterDrawRect(painter, dirty);
  if (hasFocus()) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(ZTSystemHighlightColor(), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel offset puts the one-pixel line inside the widget; on the bare bounds half of
    // it would fall outside.
    painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
  }
}

// ---- MouseOverButton ----

MouseOverButton::MouseOverButton(QWidget* parent) : TrackingButton(parent) { normalImage_ = image(); }

// Records the image as the normal one, to which leaving the button or enabling it returns, and
// shows it at once.
void MouseOverButton::setImage(const QImage& image) {
  normalImage_ = image;
  ShowImage(image);
}

void MouseOverButton::setImagesNamed(const QString& normal, const QString& over, const QString& down,
                                     const QString& disabled) {
  // The images are loaded for the pixel ratio at the time of this call. An empty disabled name
  // keeps the disabled image set before.
  const qreal ratio = devicePixelRatioF();
  setImage(ZTNamedImage(normal, ratio));
  setMouseoverImage(ZTNamedImage(over, ratio));
  setAlternateImage(ZTNamedImage(down, ratio));
  if (!disabled.isEmpty()) setDisStateImage(ZTNamedImage(disabled, ratio));
}

// Also undoes the hover image when the pointer leaves. A disabled button without a disabled image
// keeps what it is showing.
void MouseOverButton::ApplyEnabledState() {
  if (isEnabled()) ShowImage(normalImage_);
  else if (!disStateImage_.isNull()) ShowImage(disStateImage_);
}

// The hover image needs an active window and an enabled button; the entered callback runs in
// either case.
void MouseOverButton::handleMouseEnter(QEvent* event) {
  TrackingButton::handleMouseEnter(event);
  if (isActiveWindow() && isEnabled()) ShowImage(mouseoverImage_);
  if (enteredBlock_) enteredBlock_(this);
}

void MouseOverButton::handleMouseExit(QEvent* event) {
  // The callback runs while the hover image is still up; the resting image comes back after it.
  if (exitedBlock_) exitedBlock_(this);
  ApplyEnabledState();
  TrackingButton::handleMouseExit(event);
}

// ---- title colour variants ----

void TitleColoredButton::setTitleColor(const QColor& colour) {
  privColor_ = colour;
  setupAttributedTitle(attributedTitle(), font(), colour);
}

// Without a colour of its own the button changes just the text. With one it builds a new title
// from the widget's font and that colour, because a plain title carries neither.
void TitleColoredButton::setTitle(const QString& title) {
  if (!privColor_.isValid()) {
    TrackingButton::setTitle(title);
    return;
  }
  setupAttributedTitle(ZTAttributedTitle::Plain(title), font(), privColor_);
}

void TitleColoredButton::awakeFromNib() {
  TrackingButton::awakeFromNib();
  if (privColor_.isValid()) setupAttributedTitle(attributedTitle(), font(), privColor_);
}

void LinkButton::setTitle(const QString& title) {
  TitleColoredButton::setTitle(title);
  if (!underline_) return;
  // The base call has built a title without underline, so a second one replaces it, again with the
  // title colour if there is one.
  ZTAttributedTitle underlined = ZTAttributedTitle::Plain(title);
  underlined.underline = true;
  setupAttributedTitle(underlined, titleColor().isValid() ? std::optional<QColor>(titleColor()) : std::nullopt);
}

// Sends the present text through setTitle, which applies current_. With an invalid colour the
// title keeps the colour it had.
void ColoredMouseOverButton::SetCurrentColour(const QColor& colour) {
  current_ = colour;
  setTitle(attributedTitle().text);
}

void ColoredMouseOverButton::setTitle(const QString& title) {
  TrackingButton::setTitle(title);
  if (current_.isValid()) setupAttributedTitle(ZTAttributedTitle::Plain(title), current_);
}

// Sets the resting colour and shows it immediately, even in the middle of a hover or press.
void ColoredMouseOverButton::setTitleColor(const QColor& colour) {
  titleColor_ = colour;
  SetCurrentColour(colour);
}

void ColoredMouseOverButton::awakeFromNib() {
  MouseOverButton::awakeFromNib();
  current_ = titleColor_;
  if (current_.isValid()) setupAttributedTitle(attributedTitle(), current_);
}

void ColoredMouseOverButton::handleMouseEnter(QEvent* event) {
  MouseOverButton::handleMouseEnter(event);
  if (onTitleColor_.isValid()) SetCurrentColour(onTitleColor_);
}

void ColoredMouseOverButton::handleMouseExit(QEvent* event) {
  MouseOverButton::handleMouseExit(event);
  SetCurrentColour(titleColor_);
}

void ColoredMouseOverButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && downTitleColor_.isValid()) SetCurrentColour(downTitleColor_);
  MouseOverButton::mousePressEvent(event);
}

// Goes back to the resting colour after the base class has emitted clicked, also when the pointer
// is still over the button; the hover colour returns with the next enter.
void ColoredMouseOverButton::mouseReleaseEvent(QMouseEvent* event) {
  MouseOverButton::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) SetCurrentColour(titleColor_);
}

void ColoredMouseOverButton2::setTitle(const QString& title) {
  TrackingButton::setTitle(title);
  if (currTitleColor_.isValid()) setupAttributedTitle(ZTAttributedTitle::Plain(title), currTitleColor_);
}

void ColoredMouseOverButton2::awakeFromNib() {
  MouseOverButton::awakeFromNib();
  currTitleColor_ = norTitleColor_;
  if (currTitleColor_.isValid()) setupAttributedTitle(attributedTitle(), currTitleColor_);
}

// pixelSize() is -1 for a font set in points, so the unit in use decides which size is changed.
void ColoredMouseOverButton2::GrowFont(int points) {
  QFont grown = font();
  if (grown.pixelSize() > 0) grown.setPixelSize(grown.pixelSize() + points);
  else grown.setPointSizeF(grown.pointSizeF() + points);
  setFont(grown);
}

void ColoredMouseOverButton2::handleMouseEnter(QEvent* event) {
  MouseOverButton::handleMouseEnter(event);
  currTitleColor_ = onTitleColor_;
  // Leaving takes this one step back, so fontSizeChange_ must not change while the pointer is
  // inside, or the font ends up a step larger or smaller.
  if (fontSizeChange_) GrowFont(1);
  setTitle(attributedTitle().text);
}

void ColoredMouseOverButton2::handleMouseExit(QEvent* event) {
  MouseOverButton::handleMouseExit(event);
  currTitleColor_ = norTitleColor_;
  if (fontSizeChange_) GrowFont(-1);
  setTitle(attributedTitle().text);
}

void ImageBGMouseOverButton::handleBeforeDrawRect(QPainter& painter, const QRectF& rect) {
  ColoredMouseOverButton::handleBeforeDrawRect(painter, rect);
  // The picture is stretched to the whole button, under the image and title.
  if (!background_.isNull()) painter.drawImage(QRectF(0, 0, width(), height()), background_);
}

void GradienBGMouseOverButton::paintEvent(QPaintEvent* event) {
  if (enableGradient && startColor.isValid() && endColor.isValid()) {
    // This painter has to end before the base paintEvent opens its own on the same widget, hence
    // the block.
    QPainter painter(this);
    // The angle turns counter-clockwise from the x axis, as the views' upward y has it.
    const double radians = gradientAngle * M_PI / 180.0;
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Half the button's extent along the gradient's direction, so that the end colours fall on the
    // edges or corners. At 100 by 20, angle 0 gives 50 and runs from the left edge to the right;
    // angle 90 gives 10 and runs from the bottom to the top.
    const double half = (std::fabs(std::cos(radians)) * width() + std::fabs(std::sin(radians)) * height()) / 2;
    const QPointF direction(std::cos(radians) * half, -std::sin(radians) * half);
    QLinearGradient gradient(centre - direction, centre + direction);
    gradient.setColorAt(0, startColor);
    gradient.setColorAt(1, endColor);
    painter.fillRect(rect(), gradient);
  }
  MouseOverButton::paintEvent(event);
}

// ---- colour-background and border buttons ----

namespace {

// The rules draw with y growing upwards: shapes are built that way and filled through this flip.
QTransform Upward(double height) { return QTransform(1, 0, 0, -1, 0, height); }

// Replaces the colour's own alpha; it does not multiply it.
QColor WithAlpha(QColor colour, double alpha) {
  colour.setAlphaF(float(alpha));
  return colour;
}

QPainterPath RoundedRect(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

}  // namespace

// A state without a colour keeps the fill of the state before it.
void MouseOverColorBGButton::UseFill(const QColor& c) {
  if (c.isValid()) privColor_ = c;
  update();
}

void MouseOverColorBGButton::awakeFromNib() {
  TrackingButton::awakeFromNib();
  // Copied directly, not through UseFill, so an unset normal colour means no fill at the start.
  privColor_ = norBGColor_;
}

void MouseOverColorBGButton::handleMouseEnter(QEvent* event) {
  TrackingButton::handleMouseEnter(event);
  UseFill(onBGColor_);
}

void MouseOverColorBGButton::handleMouseExit(QEvent* event) {
  UseFill(norBGColor_);
  TrackingButton::handleMouseExit(event);
}

void MouseOverColorBGButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) UseFill(downBGColor_);
  TrackingButton::mousePressEvent(event);
}

void MouseOverColorBGButton::mouseReleaseEvent(QMouseEvent* event) {
  // The release returns to the normal fill even with the pointer still inside; the hover fill
  // waits for the next enter.
  if (event->button() == Qt::LeftButton) UseFill(norBGColor_);
  TrackingButton::mouseReleaseEvent(event);
}

void MouseOverColorBGButton::handleBeforeDrawRect(QPainter& painter, const QRectF& rect) {
  TrackingButton::handleBeforeDrawRect(painter, rect);
  // inherits_ tells that a subclass paints the background itself.
  if (inherits_ || !privColor_.isValid()) return;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(RoundedRect(QRectF(0, 0, width(), height()).adjusted(inset_, inset_, -inset_, -inset_), cornerRadius_),
                   privColor_);
}

void ArrowMouseOverButton::awakeFromNib() {
  MouseOverColorBGButton::awakeFromNib();
  // Keeps the base class from painting its rounded rectangle over the arrow.
  setInherits(true);
}

// Builds an arrow with y growing upwards: 1 points left, 2 up, 3 right, 4 down. The head takes a
// fifth of the length: at 100 by 20, direction 1 has its tip at (0, 10) and its shoulders at x 20.
// The radius c rounds the flat end of direction 1 and has no effect on the others. Any other
// direction gives an empty path.
QPainterPath ArrowMouseOverButton::ArrowPath(const QRectF& r, int direction, double c) {
  const double minX = r.left(), maxX = r.right(), minY = r.top(), maxY = r.bottom();
  const double w = r.width(), h = r.height();
  QPainterPath path;
  switch (direction) {
    case 1:
      path.moveTo(minX, r.center().y());
      path.lineTo(minX + 0.2 * w, maxY);
      if (c != 0) {
        path.lineTo(maxX - c, maxY);
        path.cubicTo(maxX - 0.4 * c, maxY, maxX, maxY - 0.4 * c, maxX, maxY - c);
        path.lineTo(maxX, minY + c);
        path.cubicTo(maxX, minY + 0.4 * c, maxX - 0.4 * c, minY, maxX - c, minY);
      } else {
        path.lineTo(maxX, maxY);
        path.lineTo(maxX, minY);
      }
      path.lineTo(minX + 0.2 * w, minY);
      break;
    case 2:
      path.moveTo(r.center().x(), maxY);
      path.lineTo(maxX, minY + 0.8 * h);
      path.lineTo(maxX, minY);
      path.lineTo(minX, minY);
      path.lineTo(minX, minY + 0.8 * h);
      break;
    case 3:
      path.moveTo(maxX, r.center().y());
      path.lineTo(minX + 0.8 * w, minY);
      path.lineTo(minX, minY);
      path.lineTo(minX, maxY);
      path.lineTo(minX + 0.8 * w, maxY);
      break;
    case 4:
      path.moveTo(r.center().x(), minY);
      path.lineTo(minX, minY + 0.2 * h);
      path.lineTo(minX, maxY);
      path.lineTo(maxX, maxY);
      path.lineTo(maxX, minY + 0.2 * h);
      break;
    default:
      return path;
  }
  path.closeSubpath();
  return path;
}

void ArrowMouseOverButton::handleBeforeDrawRect(QPainter& painter, const QRectF& rect) {
  if (direction_ < 1 || direction_ > 4) {
    setInherits(false);  // for good: the plain rounded fill from now on
  } else if (privColor().isValid()) {
    const QRectF r = QRectF(0, 0, width(), height()).adjusted(inset(), inset(), -inset(), -inset());
    // The flip is undone by restore, since the flat look that follows draws with y growing
    // downwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(Upward(height()), true);
    painter.fillPath(ArrowPath(r, direction_, cornerRadius()), privColor());
    painter.restore();
  }
  // For a direction out of range inherits_ has just been cleared, so the plain fill appears in
  // this same paint.
  MouseOverColorBGButton::handleBeforeDrawRect(painter, rect);
}

ColorBGButton::ColorBGButton(QWidget* parent) : TrackingButton(parent) {}

void ColorBGButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    update();
  }
  TrackingButton::mousePressEvent(event);
}

void ColorBGButton::mouseReleaseEvent(QMouseEvent* event) {
  TrackingButton::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) {
    pressed_ = false;
    update();
  }
}

// Draws fill and border under the title. Without a background colour nothing is drawn, not even
// the border. Being disabled counts before being pressed: the fill's alpha is 0.4 when disabled
// and 0.6 when pressed.
void ColorBGButton::handleBeforeDrawRect(QPainter& painter, const QRectF& rect) {
  TrackingButton::handleBeforeDrawRect(painter, rect);
  if (!bgColor_.isValid()) return;
  const QColor fill = !isEnabled() ? WithAlpha(bgColor_, 0.4) : (pressed_ ? WithAlpha(bgColor_, 0.6) : bgColor_);
  const QRectF r(0, 0, width(), height());
  const double minX = r.left(), maxX = r.right(), minY = r.top(), maxY = r.bottom(), h = r.height();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setTransform(Upward(height()));
  double L = leftCornerRadius_, R = rightCornerRadius_;
  QPainterPath outline;
  if (L == 0 && R == 0) {
    painter.fillRect(r, fill);
    outline.addRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
  } else if (L != 0 && R != 0) {
    // With both sides rounded the smaller radius serves all four corners: 4 and 8 give 4.
    const double radius = std::min(L, R);
    painter.fillPath(RoundedRect(r, radius), fill);
    outline = RoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius);
  } else {
    QPainterPath side;
    if (L != 0) {
      // Limited to half the height and written back: at height 24 a radius of 20 becomes 12 and
      // stays 12 if the button grows later.
      if (L > h / 2) leftCornerRadius_ = L = h / 2;
      side.moveTo(maxX, minY);
      side.lineTo(minX + L, minY);
      side.cubicTo(minX + L / 2, minY, minX, minY + L / 2, minX, minY + L);
      side.lineTo(minX, maxY - L);
      side.cubicTo(minX, maxY - L / 2, minX + L / 2, maxY, minX + L, maxY);
      side.lineTo(maxX, maxY);
    } else {
      // The mirror image of the left case, with the same limit and the same writing back.
      if (R > h / 2) rightCornerRadius_ = R = h / 2;
      side.moveTo(minX, minY);
      side.lineTo(maxX - R, minY);
      side.cubicTo(maxX - R / 2, minY, maxX, minY + R / 2, maxX, minY + R);
      side.lineTo(maxX, maxY - R);
      side.cubicTo(maxX, maxY - R / 2, maxX - R / 2, maxY, maxX - R, maxY);
      side.lineTo(minX, maxY);
    }
    side.closeSubpath();
    painter.fillPath(side, fill);
    painter.setClipPath(side);  // the image and title stay inside the rounded side
  }
  // The shape with a single rounded side leaves the outline empty, so it is drawn without a
  // border.
  if (borderColor_.isValid() && !outline.isEmpty()) painter.strokePath(outline, QPen(borderColor_, 1));
  // Takes back the flip for the image and title. The clip set above is not affected by this and
  // stays.
  painter.resetTransform();
}

void TitledColorBGButton::awakeFromNib() {
  ColorBGButton::awakeFromNib();
  if (titleColor_.isValid()) setupAttributedTitle(attributedTitle(), titleColor_);
}

void TitledColorBGButton::setTitle(const QString& title) {
  ColorBGButton::setTitle(title);
  if (titleColor_.isValid()) setupAttributedTitle(ZTAttributedTitle::Plain(title), font(), titleColor_);
}

void MouseOverTitledColorBGButton::awakeFromNib() {
  TitledColorBGButton::awakeFromNib();
  // Takes the colours set so far as the resting look. Later Use calls overwrite bgColor and
  // borderColor, so these copies are the way back.
  normalFill_ = bgColor();
  overFill_ = hoverColor_;
  normalBorder_ = borderColor();
  overBorder_ = hoverBorderColor_;
  pressedBorder_ = downBorderColor_;
}

// Writes into the base class's colours, which its paint hook reads. An invalid colour leaves the
// present one.
void MouseOverTitledColorBGButton::Use(const QColor& fill, const QColor& border) {
  if (fill.isValid()) setBgColor(fill);
  if (border.isValid()) setBorderColor(border);
  update();
}

void MouseOverTitledColorBGButton::handleMouseEnter(QEvent* event) {
  TitledColorBGButton::handleMouseEnter(event);
  Use(overFill_, overBorder_);
}

void MouseOverTitledColorBGButton::handleMouseExit(QEvent* event) {
  Use(normalFill_, normalBorder_);
  TitledColorBGButton::handleMouseExit(event);
}

// The base class also marks the button as pressed, so the down colour is drawn with an alpha of
// 0.6.
void MouseOverTitledColorBGButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Use(downColor_, pressedBorder_);
  TitledColorBGButton::mousePressEvent(event);
}

void MouseOverTitledColorBGButton::mouseReleaseEvent(QMouseEvent* event) {
  TitledColorBGButton::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) Use(normalFill_, normalBorder_);
}

void TitledColorBGMouseOverbutton::updateAttributedTitleColor(const QColor& colour) {
  if (colour.isValid()) setupAttributedTitle(attributedTitle(), colour);
}

// Needs both the normal and the disabled colour. The colour is chosen now but applied from the
// event loop.
void TitledColorBGMouseOverbutton::RequestInitialTitleColour() {
  if (!norTitleColor_.isValid() || !disTitleColor_.isValid()) return;
  // The method is called by name, so renaming it or changing its parameter type breaks this call
  // at run time without a compile error.
  QMetaObject::invokeMethod(this, "updateAttributedTitleColor", Qt::QueuedConnection,
                            Q_ARG(QColor, isEnabled() ? norTitleColor_ : disTitleColor_));
}

void TitledColorBGMouseOverbutton::awakeFromNib() {
  MouseOverButton::awakeFromNib();
  RequestInitialTitleColour();
  update();
}

void TitledColorBGMouseOverbutton::changeEvent(QEvent* event) {
  MouseOverButton::changeEvent(event);
  if (event->type() == QEvent::ParentChange) {
    RequestInitialTitleColour();
  } else if (event->type() == QEvent::EnabledChange) {
    // A button enabled again under a resting pointer therefore shows its normal look until the
    // pointer enters anew.
    inside_ = false;
    const QColor colour = isEnabled() ? norTitleColor_ : disTitleColor_;
    QMetaObject::invokeMethod(this, "updateAttributedTitleColor", Qt::QueuedConnection, Q_ARG(QColor, colour));
  }
}

// Pressed goes before hover, and hover before enabled or disabled. The fill in
// handleBeforeDrawRect follows the same order, so text and background change together; keep the
// two in step.
void TitledColorBGMouseOverbutton::ApplyTitleRule() {
  QColor colour;
  if (pressed_) colour = downTitleColor_;
  else if (inside_) colour = onTitleColor_;
  else colour = isEnabled() ? norTitleColor_ : disTitleColor_;
  updateAttributedTitleColor(colour);
}

void TitledColorBGMouseOverbutton::handleBeforeDrawRect(QPainter& painter, const QRectF& rect) {
  MouseOverButton::handleBeforeDrawRect(painter, rect);
  const QRectF r = QRectF(0, 0, width(), height()).adjusted(1, 1, -1, -1);
  QColor fill;
  if (pressed_) fill = downBGColor_;
  else if (inside_) fill = onBGColor_;
  else fill = isEnabled() ? norBGColor_ : disBGColor_;
  // A state without a fill colour goes on showing the last valid one; before there has been any,
  // nothing is painted.
  if (fill.isValid()) lastFill_ = fill;
  if (!lastFill_.isValid()) return;
  painter.setRenderHint(QPainter::Antialiasing);
  if (cornerRadius_ != 0) {
    // The limit is stored, so a radius cut down in a low button stays small if the button grows.
    if (cornerRadius_ > r.height() / 2) cornerRadius_ = r.height() / 2;
    painter.fillPath(RoundedRect(r, cornerRadius_), lastFill_);
  } else {
    painter.fillRect(r, lastFill_);
  }
}

void TitledColorBGMouseOverbutton::handleMouseEnter(QEvent* event) {
  MouseOverButton::handleMouseEnter(event);
  // A disabled button does not take the hover look.
  inside_ = isEnabled();
  update();
  ApplyTitleRule();
}

void TitledColorBGMouseOverbutton::handleMouseExit(QEvent* event) {
  inside_ = false;
  update();
  ApplyTitleRule();
  MouseOverButton::handleMouseExit(event);
}

void TitledColorBGMouseOverbutton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = isEnabled();
    update();
    ApplyTitleRule();
  }
  MouseOverButton::mousePressEvent(event);
}

// The base class emits clicked first, so handlers run while the button still looks pressed.
// inside_ is untouched, so a release over the button goes back to the hover look and not to the
// normal one.
void TitledColorBGMouseOverbutton::mouseReleaseEvent(QMouseEvent* event) {
  MouseOverButton::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) {
    pressed_ = false;
    update();
    ApplyTitleRule();
  }
}

void ColoredBGMouseOverButton::Use(const QColor& c) {
  if (c.isValid()) fill_ = c;
  update();
}

// Sets the resting fill and the one shown. Unlike Use it also accepts an invalid colour, which
// removes the fill.
void ColoredBGMouseOverButton::setBgColor(const QColor& c) {
  bgColor_ = c;
  fill_ = c;
  update();
}

void ColoredBGMouseOverButton::handleBeforeDrawRect(QPainter& painter, const QRectF& rect) {
  ColoredMouseOverButton::handleBeforeDrawRect(painter, rect);
  if (!fill_.isValid()) return;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(RoundedRect(QRectF(0, 0, width(), height()).adjusted(1.5, 1.5, -1.5, -1.5), 3), fill_);
}

void ColoredBGMouseOverButton::handleMouseEnter(QEvent* event) {
  ColoredMouseOverButton::handleMouseEnter(event);
  Use(onBGColor_);
}

void ColoredBGMouseOverButton::handleMouseExit(QEvent* event) {
  ColoredMouseOverButton::handleMouseExit(event);
  Use(bgColor_);
}

// The down and up hooks come from TrackingButton's press and release handlers, so they run for the
// left button alone.
void ColoredBGMouseOverButton::handleMouseDown() {
  Use(downBGColor_);
  ColoredMouseOverButton::handleMouseDown();
}

void ColoredBGMouseOverButton::handleMouseUp() {
  Use(bgColor_);
  ColoredMouseOverButton::handleMouseUp();
}

void ColoredBorderMouseOverButton::Use(const QColor& c) {
  if (c.isValid()) border_ = c;
  update();
}

// Like setBgColor above it stores the resting colour and shows it; an invalid one removes the
// border.
void ColoredBorderMouseOverButton::setBorderColor(const QColor& c) {
  borderColor_ = c;
  border_ = c;
  update();
}

void ColoredBorderMouseOverButton::handleAfterDrawRect(QPainter& painter, const QRectF& rect) {
  ColoredMouseOverButton::handleAfterDrawRect(painter, rect);
  if (!border_.isValid()) return;
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn over the image and title. The half-pixel insets centre the one-pixel pen on whole
  // pixels.
  painter.strokePath(RoundedRect(QRectF(0, 0, width(), height()).adjusted(1.5, 2.5, -1.5, -2.5), 3), QPen(border_, 1));
}

void ColoredBorderMouseOverButton::handleMouseEnter(QEvent* event) {
  ColoredMouseOverButton::handleMouseEnter(event);
  Use(onBorderColor_);
}

void ColoredBorderMouseOverButton::handleMouseExit(QEvent* event) {
  ColoredMouseOverButton::handleMouseExit(event);
  Use(borderColor_);
}

void ColoredBorderMouseOverButton::handleMouseDown() {
  Use(downBorderColor_);
  ColoredMouseOverButton::handleMouseDown();
}

void ColoredBorderMouseOverButton::handleMouseUp() {
  ColoredMouseOverButton::handleMouseUp();
  Use(borderColor_);
}

void BackgroundMouseOverButton::setupDefaultValues() {
  enableBordered_ = false;
  fillColor_ = ZTNamedColor(QStringLiteral("BackgroundMouseOverButtonDefaultBG"));
  cornerRadius_ = 8.0;
  innerBorderColor_ = ZTNamedColor(QStringLiteral("BackgroundMouseOverButtonDefaultInnerShadow"));
}

void BackgroundMouseOverButton::awakeFromNib() {
  MouseOverButton::awakeFromNib();
  // Overwrites fill, radius, border colour and the switch for them, so custom values have to be
  // set after awakeFromNib.
  setupDefaultValues();
}

void BackgroundMouseOverButton::handleBeforeDrawRect(QPainter& painter, const QRectF& rect) {
  MouseOverButton::handleBeforeDrawRect(painter, rect);
  // Off by default, and it governs the fill as well as the border.
  if (!enableBordered_) return;
  const QRectF bounds(0, 0, width(), height());
  painter.setRenderHint(QPainter::Antialiasing);
  if (fillColor_.isValid()) painter.fillPath(RoundedRect(bounds.adjusted(1, 1, -1, -1), cornerRadius_), fillColor_);
  if (innerBorderColor_.isValid())
    painter.strokePath(RoundedRect(bounds.adjusted(2, 2, -2, -2), cornerRadius_), QPen(innerBorderColor_, 1));
}

// ---- switch, toggle, enable/disable and repeat buttons ----

MouseOverSwitchButton::MouseOverSwitchButton(QWidget* parent) : ColoredMouseOverButton(parent) { getImages(); }

// Reads the looks the button has right now. The order of the fields is the one the off and mixed
// sets are written in as well: over, normal, down, disabled.
MouseOverSwitchButton::ImageSet MouseOverSwitchButton::CapturedOn() const {
  return {mouseoverImage(), image(), alternateImage(), disStateImage()};
}

// Takes the button's present images and title as the on look. The constructor does this while they
// are still empty, and awakeFromNib repeats it. It has to come before the first setState, or an
// off look already applied would be captured as the on look.
void MouseOverSwitchButton::getImages() {
  onSet_ = CapturedOn();
  onTitle_ = ZTLocalizedString(title());
  offTitle_ = ZTLocalizedString(alternateTitle_);
}

void MouseOverSwitchButton::awakeFromNib() {
  ColoredMouseOverButton::awakeFromNib();
  getImages();
}

void MouseOverSwitchButton::ApplySet(const ImageSet& set) {
  setMouseoverImage(set.over);
  setImage(set.normal);
  setDisStateImage(set.disabled);
  setAlternateImage(set.down);
}

// Everything but 1 counts as off, the mixed state included.
void MouseOverSwitchButton::setState(int state) {
  ColoredMouseOverButton::setState(state);
  if (this->state() == 1) {
    ApplySet(onSet_);
    setTitle(onTitle_.value_or(QString()));
  } else {
    ApplySet({offStateOverImage_, offStateNormalImage_, offStateDownImage_, offStateDisImage_});
    setTitle(offTitle_.value_or(QString()));
  }
}

void MixedStateMouseOverSwitchButton::getImages() {
  onSet_ = CapturedOn();
  onTitle_.reset();
  offTitle_.reset();
  // A title that was never set (null) stays unset here, so setState can tell it from a real one
  // and keep the text shown.
  if (!title().isNull()) onTitle_ = ZTLocalizedString(title());
  if (!alternateTitle().isNull()) offTitle_ = ZTLocalizedString(alternateTitle());
}

void MixedStateMouseOverSwitchButton::setState(int state) {
  // Goes past the switch button's own setState, which would first apply the off look to the mixed
  // state.
  TrackingButton::setState(state);
  auto apply = [this](const ImageSet& set, const std::optional<QString>& title) {
    ApplySet(set);
    if (title && !title->isEmpty()) setTitle(*title);  // no title: keep the one shown
  };
  if (this->state() == 1) apply(onSet_, onTitle_);
  else if (this->state() != 0)
    apply({mixStateOverImage_, mixStateNormalImage_, mixStateDownImage_, mixStateDisImage_}, mixStateTitle_);
  else
    apply({offStateOverImage(), offStateNormalImage(), offStateDownImage(), offStateDisImage()}, offTitle_);
}

MouseOverSimpleSwitchButton::MouseOverSimpleSwitchButton(QWidget* parent) : MouseOverButton(parent) { getImages(); }

// The ordinary image becomes the off look and the alternate one the on look. As the alternate
// image is then cleared, a second run would capture an empty on image unless a new one is set
// first.
void MouseOverSimpleSwitchButton::getImages() {
  stateOffImage_ = image();
  stateOnImage_ = alternateImage();
  setAlternateImage(QImage());  // no pressed look
}

void MouseOverSimpleSwitchButton::awakeFromNib() {
  MouseOverButton::awakeFromNib();
  getImages();
}

void MouseOverSimpleSwitchButton::setState(int state) {
  MouseOverButton::setState(state);
  setImage(this->state() == 1 ? stateOnImage_ : stateOffImage_);
}

void MultiStateImageBGMouseOverButton::awakeFromNib() {
  TitleColoredButton::awakeFromNib();
  background_ = offStateBG_;
  update();
}

// Mixed counts as off for the background, although state() keeps it apart.
void MultiStateImageBGMouseOverButton::setState(int state) {
  on_ = state == 1;
  background_ = on_ ? onStateBG_ : offStateBG_;
  TitleColoredButton::setState(state);
  update();
}

// Toggles before the base class emits clicked, so a click handler reads the new state. A release
// outside the button changes nothing, and a mixed state goes to 0.
void MultiStateImageBGMouseOverButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    setState(state() == 0 ? 1 : 0);
  TitleColoredButton::mouseReleaseEvent(event);
}

void MultiStateImageBGMouseOverButton::handleMouseEnter(QEvent* event) {
  // The hover picture belongs to the off state; a button that is on keeps its on picture.
  background_ = on_ ? onStateBG_ : hoverBG_;
  update();
  TitleColoredButton::handleMouseEnter(event);
}

void MultiStateImageBGMouseOverButton::handleMouseExit(QEvent* event) {
  background_ = on_ ? onStateBG_ : offStateBG_;
  update();
  TitleColoredButton::handleMouseExit(event);
}

void MultiStateImageBGMouseOverButton::handleBeforeDrawRect(QPainter& painter, const QRectF& rect) {
  TitleColoredButton::handleBeforeDrawRect(painter, rect);
  if (!background_.isNull()) painter.drawImage(QRectF(0, 0, width(), height()), background_);
}

void ColoredBorderButton::setState(int state) {
  ColoredMouseOverButton::setState(state);
  update();
}

// Overrides the event itself and not the hook, so inside_ is right even when tracking is off.
void ColoredBorderButton::enterEvent(QEnterEvent* event) {
  inside_ = true;
  ColoredMouseOverButton::enterEvent(event);
  update();
}

void ColoredBorderButton::leaveEvent(QEvent* event) {
  inside_ = false;
  ColoredMouseOverButton::leaveEvent(event);
  update();
}

void ColoredBorderButton::handleAfterDrawRect(QPainter& painter, const QRectF& rect) {
  ColoredMouseOverButton::handleAfterDrawRect(painter, rect);
  const QRectF bounds(0, 0, width(), height());
  const QPainterPath outline = RoundedRect(bounds.adjusted(1.5, 2.5, -1.5, -2.5), 3);
  painter.setRenderHint(QPainter::Antialiasing);
  // While on, the hover colour replaces the border colour but needs borderColor_ to be set as
  // well. The image below belongs to the off state and is drawn at its natural size in the centre.
  if (state() == 1) {
    if (borderColor_.isValid())
      painter.strokePath(outline, QPen(onStateBorderColor_.isValid() && inside_ ? onStateBorderColor_ : borderColor_, 1));
    return;
  }
  if (offStateBorderColor_.isValid()) painter.strokePath(outline, QPen(offStateBorderColor_, 1));
  if (!offStateImage_.isNull()) {
    const QSizeF size = offStateImage_.deviceIndependentSize();
    painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), offStateImage_);
  }
}

RepeatActionButton::RepeatActionButton(QWidget* parent) : MouseOverButton(parent) {}

// Starts with the long first delay; the first timeout switches to the shorter or longer repeat
// interval kept in kRepeatEveryMs. A timer left from an earlier press is dropped first, so no two
// run at once.
void RepeatActionButton::startTimerChecker() {
  cancelDelayChecker();
  timer_ = new QTimer(this);
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setInterval(kFirstRepeatMs);
  connect(timer_, &QTimer::timeout, this, [this] {
    timer_->setInterval(kRepeatEveryMs);
    // Comes last because a click handler may disable or hide the button, which cancels the timer
    // and sets timer_ to null.
    timerCallback();
  });
  timer_->start();
}

void RepeatActionButton::cancelDelayChecker() {
  if (!timer_) return;
  timer_->stop();
  // Deleted later, not at once, since this can run inside the timer's own timeout signal.
  timer_->deleteLater();
  timer_ = nullptr;
}

// Emits clicked without going through a press. The release inside the button adds
// QAbstractButton's own click after the repeated ones.
void RepeatActionButton::timerCallback() { emit clicked(false); }

void RepeatActionButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && isEnabled()) {
    mouseUpFlag_ = false;
    startTimerChecker();
  }
  MouseOverButton::mousePressEvent(event);
}

void RepeatActionButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) cancelDelayChecker();  // no repeat after the release
  MouseOverButton::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) mouseUpFlag_ = true;
}

// A press that can no longer end in a release here (hidden or disabled meanwhile) stops repeating.
void RepeatActionButton::hideEvent(QHideEvent* event) {
  cancelDelayChecker();
  MouseOverButton::hideEvent(event);
}

void RepeatActionButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !isEnabled()) cancelDelayChecker();
  MouseOverButton::changeEvent(event);
}

void RepeatActionColorButton::awakeFromNib() {
  RepeatActionButton::awakeFromNib();
  if (titleColor_.isValid()) setupAttributedTitle(attributedTitle(), titleColor_);
}

void EnableDisableButton::awakeFromNib() {
  TrackingButton::awakeFromNib();
  // The alternate image is the on look and the ordinary image the off look. Both are kept here
  // because EnabledChanged overwrites them.
  enableOnImage_ = alternateImage();
  enableOffImage_ = image();
}

void EnableDisableButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) EnabledChanged();
  TrackingButton::changeEvent(event);
}

void EnableDisableButton::EnabledChanged() {
  if (!HasDisabledImages()) return;
  const bool enabled = isEnabled();
  setAlternateImage(enabled ? enableOnImage_ : disableOnImage_);
  setImage(enabled ? enableOffImage_ : disableOffImage_);
}

// Also asks for the enabled pair, so that enabling the button again cannot swap in an empty image.
bool EnableDisableTrackingButton::HasDisabledImages() const {
  return !enableOnImage_.isNull() && !enableOffImage_.isNull() && EnableDisableButton::HasDisabledImages();
}

// Builds a new plain title each time, so formatting set on the old one does not carry over.
void EnableDisableTrackingButton::TitleGrey(int level) { setupTitle(title(), QColor(level, level, level)); }

void EnableDisableTrackingButton::EnabledChanged() {
  EnableDisableButton::EnabledChanged();
  // The greys are 178 at rest, 76 disabled, 255 under the pointer and 204 while pressed.
  TitleGrey(isEnabled() ? 178 : 76);
}

void EnableDisableTrackingButton::setTitle(const QString& title) {
  EnableDisableButton::setTitle(title);
  // A disabled button needs no new colour: the base setTitle replaces just the text and the grey
  // stays.
  if (isEnabled()) TitleGrey(178);
}

// These replace the inherited hooks: the rich tip is left alone.
void EnableDisableTrackingButton::handleMouseEnter(QEvent*) {
  if (isEnabled()) TitleGrey(255);
}
void EnableDisableTrackingButton::handleMouseExit(QEvent*) {
  if (isEnabled()) TitleGrey(178);
}
void EnableDisableTrackingButton::handleMouseDown() {
  if (isEnabled()) TitleGrey(204);
}
void EnableDisableTrackingButton::handleMouseUp() {
  // Back to the hover grey, as a release normally happens over the button; leaving then restores
  // 178.
  if (isEnabled()) TitleGrey(255);
}
