/*
 * Turns typed text, button presses and arrow keys into one checked number and reports it by
 * signals. Input meets in stepperAction and commitTextFieldValueNotifyingDelegate, and the held
 * value changes only through setDoubleValue, which validates, stores and shows it. The press phase
 * is shared state: the buttons write it around their calls to stepperAction, which reads it to
 * choose between a press report, a step and a final report. Frames are worked out with y growing
 * upwards and converted for the child widgets; the buttons are placed first, because the edit's
 * width depends on theirs.
 */
#include "LStepperField.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTUtilities.h"
#include "ZTViewGeometry.h"

namespace {

constexpr double kDefaultButtonSide = 12;

// Sizes are in points, so a 24-pixel image with a ratio of 2 gives 12. A null image still gets a
// default size, which keeps the button clickable.
QSizeF ButtonSize(const QImage& image) {
  return image.isNull() ? QSizeF(kDefaultButtonSide, kDefaultButtonSide) : image.deviceIndependentSize();
}

// A display format must take exactly one double: anything else would read arguments that are
// not there.
bool IsDoubleFormat(const QString& format) {
  // Captures the letter after flags, width and precision. "%.1f%%" yields f and %, so one double,
  // and passes; "%d" fails, and so does "%lf", because its l is taken as the kind.
  static const QRegularExpression conversion(QStringLiteral("%[-+ #0]*\\d*(\\.\\d*)?([a-zA-Z%])"));
  int doubles = 0;
  for (auto it = conversion.globalMatch(format); it.hasNext();) {
    const QString kind = it.next().captured(2);
    if (kind == QLatin1String("%")) continue;
    if (!QStringLiteral("fFeEgGaA").contains(kind)) return false;
    ++doubles;
  }
  return doubles == 1;
}

}  // namespace

// ---- button ----

LStepperField_Button::LStepperField_Button(LStepperField* field) : QAbstractButton(field), field_(field) {
  // A press must not take the keyboard focus from the edit, since losing focus would end the
  // editing there and commit the text with a notification.
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, [this] { field_->stepperAction(this); });
}

void LStepperField_Button::setImage(const QImage& image) {
  image_ = image;
  update();
}

qlonglong LStepperField_Button::stepperFieldPhase() const { return field_->slidePhase(); }

void LStepperField_Button::setStepperFieldPhase(qlonglong phase) { field_->setSlidePhase(phase); }

void LStepperField_Button::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) {
    QAbstractButton::mousePressEvent(event);
    return;
  }
  // The phase has to be set before the call: it makes stepperAction emit a zero delta, announcing
  // the press, instead of taking a step.
  setStepperFieldPhase(LStepperField::kPhasePressed);
  field_->stepperAction(this);
  // A receiver of that report may have called interuptFurtherEvent. Returning before the base
  // class sees the press means no click and no repeat follow, and the release then makes no final
  // report.
  if (stepperFieldPhase() == LStepperField::kPhaseInterrupted) return;
  setStepperFieldPhase(LStepperField::kPhaseTracking);
  // Qt's tracking takes the steps: a click on release inside, repeats while held.
  QAbstractButton::mousePressEvent(event);
}

void LStepperField_Button::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || stepperFieldPhase() != LStepperField::kPhaseTracking) {
    QAbstractButton::mouseReleaseEvent(event);
    return;
  }
  // The base class goes first, while the phase is still tracking, so that its click takes the last
  // step. With the released phase already set, that click would be handled as a final report
  // instead.
  QAbstractButton::mouseReleaseEvent(event);
  setStepperFieldPhase(LStepperField::kPhaseReleased);
  field_->stepperAction(this);
  setStepperFieldPhase(LStepperField::kPhaseIdle);
}

void LStepperField_Button::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  if (!isEnabled()) painter.setOpacity(0.5);
  // Momentary light: the image brightens while held.
  painter.drawImage(rect(), image_);
  if (isDown()) {
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(rect(), QColor(255, 255, 255, 80));
  }
}

// ---- field ----

LStepperField::LStepperField(QWidget* parent, double fontSize)
    : QWidget(parent), minValue_(-std::numeric_limits<double>::max()), maxValue_(std::numeric_limits<double>::max()) {
  fieldTextColor_ = ZTSystemTextColor();
  font_ = font();
  font_.setPixelSize(fontSize > 0 ? int(std::lround(fontSize)) : 12);

  upButton_ = new LStepperField_Button(this);
  upButton_->setImage(ZTNamedImage(QStringLiteral("VEStepperIncrementNor"), devicePixelRatioF()));
  upButton_->setAccessibleName(ZTLocalizedString("Increase"));
  downButton_ = new LStepperField_Button(this);
  downButton_->setImage(ZTNamedImage(QStringLiteral("VEStepperDecrementNor"), devicePixelRatioF()));
  downButton_->setAccessibleName(ZTLocalizedString("Decrease"));

  field_ = new QLineEdit(this);
  field_->setFrame(false);
  field_->setAttribute(Qt::WA_MacShowFocusRect, false);
  field_->setStyleSheet(QStringLiteral("background: transparent"));
  field_->setTextMargins(0, 0, 0, 0);
  field_->setFont(font_);
  field_->installEventFilter(this);
  connect(field_, &QLineEdit::editingFinished, this, [this] { commitTextFieldValueNotifyingDelegate(true); });
  setFocusProxy(field_);
  setFocusPolicy(Qt::StrongFocus);

  // The button frames must come before layoutSubviews, which reads the buttons' actual widths.
  ApplyButtonFrames();
  layoutSubviews();
  setContinues(true);
}

// Looks at the digits after the first dot: "%.2f" has decimals, while "%.0f", "%.f", "%g" and an
// empty format do not, so values shown with those are rounded to whole numbers.
bool LStepperField::HasDecimals() const {
  const int dot = int(format_.indexOf(QLatin1Char('.')));
  if (dot < 0) return false;
  int end = dot + 1;
  while (end < format_.size() && format_[end].isDigit() && format_[end].unicode() < 128) ++end;
  return end > dot + 1 && format_.mid(dot + 1, end - dot - 1).toInt() != 0;
}

QString LStepperField::FormatValue(double value) const {
  if (format_.isEmpty()) return QString::asprintf("%g", value);
  if (!IsDoubleFormat(format_)) {
    ZTLogPrint(2, __FILE__, __LINE__, "stepper field: format \"%s\" does not take one number", qPrintable(format_));
    return QString::asprintf("%g", value);
  }
  return QString::asprintf(format_.toUtf8().constData(), value);
}

// If the limits cross, the minimum wins, as it is applied last.
double LStepperField::validateDoubleValue(double value) const {
  double c = std::max(minValue_, std::min(maxValue_, value));
  if (HasDecimals()) return c;
  if (std::isfinite(c)) c = std::round(c);  // halves away from zero
  // Rounding can step over a fractional limit, hence the second clamp: with a maximum of 9.5, 9.7
  // is cut to 9.5, rounds to 10 and comes back to 9.5.
  return std::max(minValue_, std::min(maxValue_, c));
}

bool LStepperField::parseTextFieldValue(double* value) const {
  const QByteArray text = field_->text().trimmed().toUtf8();
  if (text.isEmpty()) return false;
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(text.constData(), &end);
  // The whole text must be a number, so "12px" is refused, as are "inf", "nan" and numbers too
  // large for a double. The output is written only on success.
  if (end == text.constData() || *end != '\0' || !std::isfinite(parsed)) return false;
  if (value) *value = parsed;
  return true;
}

// Limits and format take effect here, not in their setters, so set them before the value. Emits
// neither of the field's signals.
void LStepperField::setDoubleValue(double value) {
  isMultiValue_ = false;
  const double v = validateDoubleValue(value);
  doubleValue_ = v;
  lastValidValue_ = v;
  field_->setText(FormatValue(v));
  layoutSubviews();
}

bool LStepperField::commitTextFieldValueNotifyingDelegate(bool notify) {
  // An untouched multi-value field counts as committed: the placeholder stays and no number is
  // made up for it. Typed text falls through, and a valid number ends the multi-value state.
  if (isMultiValue_ && field_->text().isEmpty()) return true;
  double parsed = 0;
  if (!parseTextFieldValue(&parsed)) {
    restoreLastValidValue();
    return false;
  }
  const double v = validateDoubleValue(parsed);
  const double old = doubleValue_;
  setDoubleValue(v);
  if (notify && v != old) emit stepperFieldValueDidChanged();
  return true;
}

// Commits pending text first, so a step starts from what the user sees. Text that is not a number
// is replaced by the last valid value, and that call does nothing more. Any phase other than
// pressed or released means a step, which is how the arrow keys get theirs.
void LStepperField::stepperAction(QAbstractButton* sender) {
  if (!commitTextFieldValueNotifyingDelegate(false)) return;
  if (slidePhase_ == kPhasePressed) {
    emit stepperField(0.0);
    return;
  }
  if (slidePhase_ == kPhaseReleased) {
    emit stepperFieldValueDidChanged();
    return;
  }
  const double s = sender == upButton_ ? stepValue_ : -stepValue_;
  const double t = doubleValue_ + s;
  const double v = validateDoubleValue(t);
  // An unclipped step reports the exact step rather than a difference with floating error. From 8
  // with step 5 and maximum 10, the target 13 is cut to 10, the delta is 2, and the step is
  // refused, leaving 8.
  const double delta = v == t ? s : v - doubleValue_;
  // A step cut short by the limits or the rounding is not taken; the tolerance keeps floating
  // error (0.2 + 0.1 clamped to 0.3) from refusing a real step.
  if (!(std::fabs(delta) >= stepValue_ - 1e-9 * stepValue_)) return;
  // With several values there is no single number to show, so only the delta goes out and the
  // receiver applies it to each item. doubleValue_ stays as it was and still serves for the limit
  // check.
  if (!isMultiValue_) setDoubleValue(v);
  emit stepperField(delta);
}

// While a button is held, each repeat arrives as a click and takes one step. Without repeating, a
// press gives a single step, on release inside the button.
void LStepperField::setContinues(bool continues) {
  continues_ = continues;
  upButton_->setAutoRepeat(continues);
  downButton_->setAutoRepeat(continues);
}

void LStepperField::setBorderColor(const QColor& colour) {
  borderColor_ = colour;
  update();
}

void LStepperField::setBackgroundColor(const QColor& colour) {
  backgroundColor_ = colour;
  update();
}

void LStepperField::setCornerRadius(double radius) {
  cornerRadius_ = radius;
  update();
}

void LStepperField::setFieldTextColor(const QColor& colour) {
  fieldTextColor_ = colour;
  layoutSubviews();
}

void LStepperField::setStepperFieldFont(const QFont& font) {
  font_ = font;
  field_->setFont(font);
  layoutSubviews();
}

void LStepperField::setStepperIncreaseImage(const QImage& image) {
  upButton_->setImage(image);
  layoutSubviews();
}

void LStepperField::setStepperDecreaseImage(const QImage& image) {
  downButton_->setImage(image);
  layoutSubviews();
}

void LStepperField::setupMultiValuePlaceholder(const QString& placeholder) {
  // The flag and the empty text belong together: commitTextFieldValueNotifyingDelegate leaves the
  // state alone only when both hold.
  isMultiValue_ = true;
  field_->setPlaceholderText(placeholder);
  field_->setText(QString());
  layoutSubviews();
}

// The top of this rectangle is its lower edge on screen, as y grows upwards. In a 60 by 24 field
// with 12-point buttons it is x 47, y 12, so the button fills the upper half and leaves one point
// at the right.
QRectF LStepperField::stepperUpButtonFrame() const {
  const QSizeF size = ButtonSize(upButton_->image());
  const double bw = width(), bh = height();
  QRectF frame(bw - size.width() - 1, bh / 2, size.width(), size.height());
  if (size.height() > bh / 2) {
    frame.setHeight(bh / 2);
    frame.moveTop(bh - size.height());
  }
  return frame;
}

QRectF LStepperField::stepperDownButtonFrame() const {
  const QSizeF size = ButtonSize(downButton_->image());
  const double bw = width(), bh = height();
  QRectF frame(bw - size.width() - 1, bh / 2 - size.height(), size.width(), size.height());
  if (size.height() > bh / 2) {
    frame.setHeight(bh / 2);
    frame.moveTop(std::max(0.0, bh / 2 - size.height()));
  }
  return frame;
}

// The 3 is one point at the left, one between field and buttons, and one right of them: at width
// 60 with 12-point buttons the field spans 1 to 46 and the buttons start at 47. layoutSubviews
// uses the same widths but only one line's height, centred.
QRectF LStepperField::stepperValueFieldFrame() const {
  const double buttons =
      std::max(ButtonSize(upButton_->image()).width(), ButtonSize(downButton_->image()).width());
  return {1, 1, width() - buttons - 3, height() - 2.0};
}

void LStepperField::ApplyButtonFrames() {
  // toAlignedRect rounds outwards to whole pixels, so a button can end up larger than its computed
  // frame.
  upButton_->setGeometry(ZTToQtRect(stepperUpButtonFrame(), height()).toAlignedRect());
  downButton_->setGeometry(ZTToQtRect(stepperDownButtonFrame(), height()).toAlignedRect());
}

void LStepperField::layoutSubviews() {
  // One line's height even without text, so an empty field (a placeholder) stays visible.
  const double th = QFontMetricsF(font_).lineSpacing() + 1;
  const double buttons = std::max(upButton_->width(), downButton_->width());
  const QRectF frame(1, (height() - th) / 2, width() - 3 - buttons, th);
  field_->setGeometry(ZTToQtRect(frame, height()).toAlignedRect());
  QPalette palette = field_->palette();
  palette.setColor(QPalette::Text, fieldTextColor_);
  field_->setPalette(palette);
}

void LStepperField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Widgets are sized after they are built here, so the buttons follow the size.
  ApplyButtonFrames();
  layoutSubviews();
}

void LStepperField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    field_->setEnabled(isEnabled());
    upButton_->setEnabled(isEnabled());
    downButton_->setEnabled(isEnabled());
  }
  QWidget::changeEvent(event);
}

// The edit has the keyboard focus, so its keys are caught here. Returning true keeps the edit from
// handling them as well. Arrow steps emit only stepperField, with no press or final report; Escape
// drops the typed text without a signal.
bool LStepperField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Up) {
      stepperAction(upButton_);
      return true;
    }
    if (key->key() == Qt::Key_Down) {
      stepperAction(downButton_);
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      restoreLastValidValue();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void LStepperField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(0, 0, width(), height());
  if (borderColor_.isValid()) {
    QPainterPath path;
    // Half a point in, the one-point line covers exactly the outermost point; the background below
    // starts one point in, just inside it. An unset colour skips its part.
    path.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius_, cornerRadius_);
    painter.strokePath(path, QPen(borderColor_, 1));
  }
  if (backgroundColor_.isValid()) {
    QPainterPath path;
    path.addRoundedRect(bounds.adjusted(1, 1, -1, -1), cornerRadius_, cornerRadius_);
    painter.fillPath(path, backgroundColor_);
  }
  if (field_->hasFocus()) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(ZTSystemHighlightColor(), 1));
    painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
  }
}
