/*
 * Builds a two-label menu row whose layout is worked out once, from the frame given to the
 * constructor. The node constructor only unpacks its figures and delegates to the other one, which
 * makes both labels through createLabelWithFrame() and then fills them. The title goes through a
 * label that shortens it to its width; the info comes from InfoText() as plain text and is turned
 * into rich text for its line spacing.
 */
#include "ZTMediaInfoMenuItemView.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTFileNames.h"
#include "Utilities/ZTImageUtilities.h"
#include "custom-ui/ZTTimeText.h"
#include "others/ZTResourceNode.h"

namespace {

QFont PixelFont(int pixels) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(pixels);
  return font;
}

// setColor() without a colour group writes all three, so a disabled label keeps this colour too.
void SetTextColour(QLabel* label, const QColor& colour) {
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, colour);
  label->setPalette(colours);
}

// A label that truncates its text in the middle to its width.
class MiddleElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  void setFullText(const QString& text) {
    full_ = text;
    Elide();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    Elide();
  }

 private:
  // Starts from full_ each time, since text() may already be shortened and could not grow back
  // when the label widens.
  void Elide() { setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(0, width()))); }
  QString full_;
};

}  // namespace

ZTMediaInfoMenuItemView::ZTMediaInfoMenuItemView(const QRect& frame, const ZTResourceVideoNode& node, QWidget* parent)
    : ZTMediaInfoMenuItemView(frame, node.path(), node.resolution(), node.framerate(), node.duration(), parent) {}

ZTMediaInfoMenuItemView::ZTMediaInfoMenuItemView(const QRect& frame, const QString& path, QSizeF resolution,
                                                 double framerate, qint64 duration, QWidget* parent)
    : ZEMenuItemView(frame, parent) {
  // A 250 by 80 frame gives a title of 220 by 16 at y 2 and an info label of 220 by 56 at y 21,
  // ending at 77.
  const int W = frame.width(), H = frame.height();
  // Upward frames: the title 18 points below the top edge, the info from 3 points above the bottom.
  titleLabel_ = createLabelWithFrame(QRect(15, 2, W - 30, 16), true);
  // The cast holds only because createLabelWithFrame() makes a MiddleElidedLabel when its flag is
  // true. Geometry and font are already set there, so this first shortening measures the right
  // width.
  static_cast<MiddleElidedLabel*>(titleLabel_)->setFullText(ZTShownPath(QFileInfo(path).fileName()));
  mediaInfoLabel_ = createLabelWithFrame(QRect(15, 21, W - 30, H - 24), false);
  mediaInfoLabel_->setTextFormat(Qt::RichText);
  // Line spacing 2.2 points over the font's own.
  QString html = InfoText(resolution, framerate, duration).toHtmlEscaped().replace(QLatin1String("\n"), QLatin1String("<br>"));
  // The text goes in with the last arg(), so a percent sign inside it cannot be taken for a place
  // marker.
  html = QStringLiteral("<div style=\"line-height: %1px\">%2</div>")
             .arg(QFontMetricsF(PixelFont(11)).lineSpacing() + 2.2)
             .arg(html);
  mediaInfoLabel_->setText(html);
  SetTextColour(mediaInfoLabel_, ZTNamedColor(QStringLiteral("0x808080")));
}

QString ZTMediaInfoMenuItemView::InfoText(QSizeF resolution, double framerate, qint64 duration) {
  // The rate is rounded to two decimals: 23.976 shows as 23.98.
  return QString::asprintf("Resolution : %s\nFPS: %.2lf\nTime: %s",
                           qPrintable(ZTResolutionText(resolution.width(), resolution.height())), framerate,
                           qPrintable(ZTFormatTimeText(duration)));
}

// The label is a child of this view, which deletes it; callers must not.
QLabel* ZTMediaInfoMenuItemView::createLabelWithFrame(const QRect& frame, bool isTitleLabel) {
  QLabel* label = isTitleLabel ? new MiddleElidedLabel(this) : new QLabel(this);
  label->setGeometry(frame);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (isTitleLabel) {
    SetTextColour(label, ZTNamedColor(QStringLiteral("PreferenceTitleFormatFG")));
    label->setFont(PixelFont(12));
  } else {
    SetTextColour(label, ZTNamedColor(QStringLiteral("808080")));
    label->setFont(PixelFont(11));
    label->setWordWrap(true);
  }
  return label;
}
