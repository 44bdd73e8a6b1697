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
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTTooltips.h"
#include "Utilities/ZTUtilities.h"

namespace {

constexpr double kImageTitleGap = 3;
constexpr int kTipHideDelayMs = 300;

bool IsRichTipIdentifier(const QString& identifier) { return identifier.startsWith(QLatin1String("##")); }

}  // namespace

// ---- TrackingButton ----

TrackingButton::TrackingButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
}

void TrackingButton::setupTitle(const QString& title, const std::optional<QColor>& colour) {
  setupAttributedTitle(ZTAttributedTitle::Plain(title), colour);
}

void TrackingButton::setupAttributedTitle(const ZTAttributedTitle& title, const std::optional<QColor>& colour) {
  setupAttributedTitle(title, std::nullopt, colour);
}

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

void TrackingButton::setState(int state) {
  state_ = state < 0 ? -1 : (state > 0 ? 1 : 0);
  update();
}

void TrackingButton::ShowImage(const QImage& image) {
  image_ = image;
  updateGeometry();
  update();
}

void TrackingButton::awakeFromNib() { ApplyEnabledState(); }

QColor TrackingButton::DefaultTitleColour() const { return palette().color(QPalette::ButtonText); }

bool TrackingButton::Tracks() const {
  const unsigned options = trackingOptions();
  if (options == 0) return false;
  if (options & kTrackActiveAlways) return true;
  return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void TrackingButton::handleMouseEnter(QEvent*) { JTooltipController::Instance().hiddenTips(); }

void TrackingButton::handleMouseExit(QEvent*) {
  // Never cancelled: leaving and coming back within the delay still hides the tip.
  QTimer::singleShot(kTipHideDelayMs, [] {
    JTooltipController::Instance().mouseInControlView(false);
    JTooltipController::Instance().hiddenTips();
  });
}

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

void TrackingButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractButton::mousePressEvent(event);
    return;
  }
  tracking_ = true;
  handleMouseDown();
  QAbstractButton::mousePressEvent(event);
}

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

bool TrackingButton::event(QEvent* event) {
  if (event->type() == QEvent::ToolTipChange) UpdateAccessibleName();
  if (event->type() == QEvent::ToolTip && IsRichTipIdentifier(identifier_)) {
    // Rich tips replace the plain one entirely.
    const std::optional<QJsonObject> entry = ZTComplexTooltipsTable(identifier_);
    if (entry && ZTShowAdvanceToolTip()) {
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

QSizeF TrackingButton::TitleSize() const {
  if (title_.text.isEmpty()) return {};
  const QFontMetricsF metrics(title_.font.value_or(font()));
  return {metrics.horizontalAdvance(title_.text) + title_.firstLineIndent, metrics.height()};
}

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
  const Qt::Alignment horizontal = title_.alignment.value_or(alignment_) & Qt::AlignHorizontal_Mask;
  painter.drawText(rect.adjusted(title_.firstLineIndent, 0, 0, 0), int(horizontal | Qt::AlignVCenter), title_.text);
}

// The flat look: the image (the alternate one while held) and the title, placed as the
// interface file asks.
void TrackingButton::DrawFlat(QPainter& painter) {
  const QImage& picture = isDown() && !alternateImage_.isNull() ? alternateImage_ : image_;
  const QRectF bounds(0, 0, width(), height());
  QSizeF imageSize = picture.isNull() ? QSizeF() : picture.deviceIndependentSize();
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
  if (showImage) painter.drawImage(imageRect, picture);
  if (showTitle) DrawTitle(painter, titleRect);
}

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
    painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
  }
}

// ---- MouseOverButton ----

MouseOverButton::MouseOverButton(QWidget* parent) : TrackingButton(parent) { normalImage_ = image(); }

void MouseOverButton::setImage(const QImage& image) {
  normalImage_ = image;
  ShowImage(image);
}

void MouseOverButton::setImagesNamed(const QString& normal, const QString& over, const QString& down,
                                     const QString& disabled) {
  const qreal ratio = devicePixelRatioF();
  setImage(ZTNamedImage(normal, ratio));
  setMouseoverImage(ZTNamedImage(over, ratio));
  setAlternateImage(ZTNamedImage(down, ratio));
  if (!disabled.isEmpty()) setDisStateImage(ZTNamedImage(disabled, ratio));
}

void MouseOverButton::ApplyEnabledState() {
  if (isEnabled()) ShowImage(normalImage_);
  else if (!disStateImage_.isNull()) ShowImage(disStateImage_);
}

void MouseOverButton::handleMouseEnter(QEvent* event) {
  TrackingButton::handleMouseEnter(event);
  if (isActiveWindow() && isEnabled()) ShowImage(mouseoverImage_);
  if (enteredBlock_) enteredBlock_(this);
}

void MouseOverButton::handleMouseExit(QEvent* event) {
  if (exitedBlock_) exitedBlock_(this);
  ApplyEnabledState();
  TrackingButton::handleMouseExit(event);
}

// ---- title colour variants ----

void TitleColoredButton::setTitleColor(const QColor& colour) {
  privColor_ = colour;
  setupAttributedTitle(attributedTitle(), font(), colour);
}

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
  ZTAttributedTitle underlined = ZTAttributedTitle::Plain(title);
  underlined.underline = true;
  setupAttributedTitle(underlined, titleColor().isValid() ? std::optional<QColor>(titleColor()) : std::nullopt);
}

void ColoredMouseOverButton::SetCurrentColour(const QColor& colour) {
  current_ = colour;
  setTitle(attributedTitle().text);
}

void ColoredMouseOverButton::setTitle(const QString& title) {
  TrackingButton::setTitle(title);
  if (current_.isValid()) setupAttributedTitle(ZTAttributedTitle::Plain(title), current_);
}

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

void ColoredMouseOverButton2::GrowFont(int points) {
  QFont grown = font();
  if (grown.pixelSize() > 0) grown.setPixelSize(grown.pixelSize() + points);
  else grown.setPointSizeF(grown.pointSizeF() + points);
  setFont(grown);
}

void ColoredMouseOverButton2::handleMouseEnter(QEvent* event) {
  MouseOverButton::handleMouseEnter(event);
  currTitleColor_ = onTitleColor_;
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
  if (!background_.isNull()) painter.drawImage(QRectF(0, 0, width(), height()), background_);
}

void GradienBGMouseOverButton::paintEvent(QPaintEvent* event) {
  if (enableGradient && startColor.isValid() && endColor.isValid()) {
    QPainter painter(this);
    // The angle turns counter-clockwise from the x axis, as the views' upward y has it.
    const double radians = gradientAngle * M_PI / 180.0;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double half = (std::fabs(std::cos(radians)) * width() + std::fabs(std::sin(radians)) * height()) / 2;
    const QPointF direction(std::cos(radians) * half, -std::sin(radians) * half);
    QLinearGradient gradient(centre - direction, centre + direction);
    gradient.setColorAt(0, startColor);
    gradient.setColorAt(1, endColor);
    painter.fillRect(rect(), gradient);
  }
  MouseOverButton::paintEvent(event);
}
