/*
 * Builds and draws one row of the task list: child widgets for names, parameters, model chips,
 * status and buttons, over a card and a progress band the row paints itself. updateInterface reads
 * the task into the labels, passes its status to updateTaskStatus and lays the row out again when
 * its text sizes differ from the last layout's. That layout stays in layout_, from which the chips
 * and the status line are later placed again. As one view may stand for many tasks in turn,
 * prepareForReuse clears the last one's traces first.
 */
#include "custom-ui/ZTVideoTaskView.h"

#include <QHash>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTFileNames.h"
#include "Utilities/ZTImageUtilities.h"
#include "Utilities/ZTOpenLink.h"
#include "Utilities/ZTRoundedRectImage.h"
#include "Utilities/ZTTextFormats.h"
#include "Utilities/ZTUtilities.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/LShadowRoundCornerColorView.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTImageView.h"
#include "custom-ui/ZTProgressLabel.h"
#include "custom-ui/ZTTaskBandGeometry.h"
#include "custom-ui/ZTTimeText.h"
#include "custom-ui/ZTViewGeometry.h"
#include "others/ZTResourceNode.h"
#include "others/ZTVideoTask.h"

namespace {

constexpr const char* kLogSource = "custom-ui/ZTVideoTaskView";

QColor Named(const char* name) { return ZTNamedColor(QString::fromLatin1(name)); }

// The rows' own text colour, light on their dark card whatever the desktop's palette is.
QColor LabelColour() {
  // An invalid named colour would leave the text without a usable colour on the card, so a fixed
  // light grey stands in for it.
  const QColor colour = Named("TaskItemTextColor");
  return colour.isValid() ? colour : QColor(0xDC, 0xDD, 0xE0);
}

// The operation button's backgrounds: a few colours at one size, drawn once each rather than on
// every paint of every row (main thread).
QImage ButtonBackground(const QColor& colour, const QSizeF& size) {
  static QHash<QString, QImage> drawn;
  // The key carries the alpha as well, so colours that differ only in opacity get images of their
  // own. Opaque red at 60 by 20 has the key "#ffff0000 60x20".
  const QString key = colour.name(QColor::HexArgb) + QLatin1Char(' ') + QString::number(size.width()) +
                      QLatin1Char('x') + QString::number(size.height());
  auto found = drawn.constFind(key);
  if (found != drawn.constEnd()) return *found;
  // The cache is emptied whole once it holds more than 64 images, so it peaks at 65 however many
  // sizes the rows pass through. Callers hold QImage values that share their data by reference
  // count, so clearing takes nothing away from a button.
  if (drawn.size() > 64) drawn.clear();
  return *drawn.insert(key, ZTRoundedRectImage(colour, size.width(), size.height(), 2));
}

QString StatusText(const QString& text) { return ZTLocalizedString("Status: %@").replace(QStringLiteral("%@"), text); }

// Puts the same value into every placeholder of the format. A format with two different values has
// to be filled by position, as the range text in showProgressFigures is.
QString Fill(QString format, const QString& value) { return format.replace(QStringLiteral("%@"), value); }

// A failed task's line: status, error (in the error colour) and the quick-fix hint, four blanks
// apart, the guide's name a link to link. Wider than room, it ends in an ellipsis: a clipped line
// stopped mid-word. Everything inserted is escaped.
QString FailedLineHtml(const ZTFailedLine& line, const QFont& font, int room) {
  // No-break spaces, because rich text folds a run of ordinary blanks into one and the parts would
  // move together.
  const QString gap(4, QChar(0x00A0));
  // The positions matter below: part 2 takes the error colour and part 4 is the one that may hold
  // the link.
  const QString parts[] = {line.status, gap, line.error, gap, line.hint};
  QString plain;
  for (const QString& part : parts) plain += part;
  // keep counts the characters of the plain line that survive. Measuring and cutting are done on
  // plain text, since tags and escapes have a length but are not drawn.
  int keep = int(plain.size());
  bool cut = false;
  const QFontMetrics metrics(font);
  // A room of 0 means no limit: updateTaskStatus passes it when it first sets the line, before the
  // line is fitted to its frame.
  if (room > 0 && metrics.horizontalAdvance(plain) > room) {
    const QString elided = metrics.elidedText(plain, Qt::ElideRight, room);
    // The last character of the elided text is the ellipsis and not part of the line, so 12 elided
    // characters keep 11 plain ones. The max guards against an empty result.
    keep = std::max(0, int(elided.size()) - 1);
    // Nothing hangs before the ellipsis: neither blanks nor half a gap.
    while (keep > 0 && plain.at(keep - 1).isSpace()) --keep;
    cut = true;
  }
  const QString ellipsis(QChar(0x2026));
  QString html;
  int at = 0;
  // The parts are walked by their offset in the plain line. With lengths 14, 4, 20, 4 and 30 and
  // keep = 30, the first two are taken whole (at = 18), the error gives 12 characters and the
  // ellipsis, and the loop ends. The extra 1 matters when keep is 0: the first part is still
  // entered and yields the bare ellipsis.
  for (int i = 0; i < 5 && at < keep + (cut ? 1 : 0); ++i) {
    const QString& part = parts[i];
    const int taken = std::clamp(keep - at, 0, int(part.size()));
    const bool ends = cut && at + int(part.size()) >= keep;
    QString shown = part.left(taken).toHtmlEscaped();
    // Only a hint shown to its end gets the link, so a cut can't leave part of the guide's name as
    // an anchor.
    if (i == 4 && !ends && !line.guide.isEmpty() && !line.link.isEmpty()) {
      const QString guide = line.guide.toHtmlEscaped();
      // Both strings are escaped by now, so an ampersand in the guide's name still matches. The
      // last occurrence is used if its words appear in the hint more than once.
      const int g = shown.lastIndexOf(guide);
      if (g >= 0) {
        // The two-argument arg fills both places in one pass, so a "%20" inside the link isn't
        // taken for a place marker.
        shown.replace(g, guide.size(),
                      QStringLiteral("<a href=\"%1\" style=\"text-decoration:underline\">%2</a>")
                          .arg(line.link.toHtmlEscaped(), guide));
      }
    }
    if (ends) shown += ellipsis;
    // Coloured after the ellipsis was added, so an error that is cut has its ellipsis in the error
    // colour too.
    if (i == 2 && !shown.isEmpty())
      shown = QStringLiteral("<span style=\"color:%1\">%2</span>").arg(line.errorColour, shown);
    html += shown;
    at += int(part.size());
    if (ends) break;
  }
  return html;
}

// A label that shows as much of its text as its frame holds: the text, the text with its runs of
// blanks closed up (the padding of a resolution's numbers), or that cut with an ellipsis. Its size
// hint stays the whole text's, so that the row's layout may give it less room than that.
class FittingLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // Worked out afresh from the present font and frame at each call and stored nowhere, so a new
  // width needs no extra step beyond a repaint.
  QString shownText() const {
    const int room = contentsRect().width();
    const QFontMetrics metrics(font());
    if (metrics.horizontalAdvance(text()) <= room) return text();
    const QString compact = text().simplified();
    if (metrics.horizontalAdvance(compact) <= room) return compact;
    return metrics.elidedText(compact, Qt::ElideRight, room);
  }
  // Closing up blanks doesn't count as a cut. Both sides are simplified before they are compared,
  // so "1920  x  1080" drawn as "1920 x 1080" is still whole, and only an ellipsis makes them
  // differ.
  bool isCut() const { return !text().isEmpty() && shownText().simplified() != text().simplified(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Draws the fitted text while text() stays whole, which the size hint, the layout and the
    // tooltip rely on.
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
  }
};

QLabel* MakeLabel(QWidget* parent, int pointSize = 11, bool fitting = false) {
  auto* label = fitting ? new FittingLabel(parent) : new QLabel(parent);
  QFont font = label->font();
  // The value is applied as a pixel size, so 11 means 11 pixels and does not vary with the
  // screen's points per inch.
  font.setPixelSize(pointSize);
  label->setFont(font);
  // Plain text, so a file name that contains tags is shown as it is written. Labels that need
  // markup switch to rich text themselves.
  label->setTextFormat(Qt::PlainText);
  return label;
}

void SetLabelColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  // An invalid colour asks for the row's default text colour. updateInterface passes QColor() this
  // way to take back the orange of a value that no longer differs.
  palette.setColor(QPalette::WindowText, colour.isValid() ? colour : LabelColour());
  label->setPalette(palette);
}

// Where a stopped task goes on, in the words of its row.
QString ResumeText(const ZTTaskResumePoint& resume) {
  if (resume.stage.isEmpty()) return ZTLocalizedString("only the move of the finished video into the output folder is left");
  // Having kept nothing means a fresh start only in the first stage. A later stage falls through
  // and is named with its position even when anyKept is false.
  if (!resume.anyKept && !resume.laterStage) return ZTLocalizedString("it starts again from the beginning");
  const QString at = ZTFormatClipTime(resume.sourceMs);
  if (!resume.laterStage) return ZTLocalizedString("it resumes from %1").arg(at);
  // These are the step numbers chipOfStep uses too: 1 for interpolation, 2 for HDR and 0 for super
  // resolution, which also takes any other stage name.
  const qint64 step = resume.stage == QLatin1String("vfi") ? 1 : resume.stage == QLatin1String("hdr") ? 2 : 0;
  return ZTLocalizedString("it resumes with %1 from %2").arg(ZTVideoTask::processingStepTitle(step), at);
}

// What the layout places but does not size: the icons' and the spinner's own sizes, and a
// label's natural size (its sizeToFit size). Never a frame the layout gave it, which rounding to
// whole pixels widens: laid out from that, a row would widen its icons at every layout.
constexpr QSizeF kIconSize(12, 12);
constexpr QSizeF kSpinnerSize(16, 16);
// A label that was hidden itself, such as the scale label of a task without super resolution,
// counts as empty and takes no room. isHidden is used because it does not depend on the row being
// on screen, which a row that is only rendered is not.
QSizeF SizeOf(const QLabel* label) { return label && !label->isHidden() ? QSizeF(label->sizeHint()) : QSizeF(); }
// The width of the label's text with its runs of blanks closed up.
double CompactWidth(const QLabel* label) {
  if (!label || label->isHidden()) return 0;
  const QFontMetricsF metrics(label->font());
  const QString text = label->text();
  // Swaps the text's share of the size hint and leaves the label's margins in. A hint of 100 with
  // a text 92 wide that closes up to 80 gives 100 - 92 + 80 = 88.
  return SizeOf(label).width() - metrics.horizontalAdvance(text) + metrics.horizontalAdvance(text.simplified());
}
// A widget that isn't passed as a label is measured as an icon: the fixed size, or nothing for
// null. Its present geometry is not asked for.
QSizeF SizeOf(const QWidget* w) { return w ? kIconSize : QSizeF(); }

}  // namespace

// ---- stopping indicator -------------------------------------------------------------------

ZTStoppingIndicator::ZTStoppingIndicator(QWidget* parent) : QWidget(parent) {
  resize(kSpinnerSize.toSize());
  // Presses go through to the widgets beneath, so the spinner takes no click from the row.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ZTStoppingIndicator::startAnimation() {
  // timer_ is also the running flag, 0 meaning stopped. A second start therefore adds no second
  // timer, which would double the speed and leave one that stopAnimation could not kill.
  if (!timer_) timer_ = startTimer(80);
}

void ZTStoppingIndicator::stopAnimation() {
  if (timer_) killTimer(timer_);
  timer_ = 0;
}

void ZTStoppingIndicator::timerEvent(QTimerEvent*) {
  // 30 degrees every 80 ms makes 12 steps to a turn, or about 0.96 seconds.
  angle_ = (angle_ + 30) % 360;
  update();
}

void ZTStoppingIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 2));
  // drawArc counts in sixteenths of a degree, hence the factors of 16. The inset of 2 keeps the 2
  // pixel pen from being clipped at the widget's edge, and the missing 90 degrees make the turning
  // visible.
  painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), angle_ * 16, 270 * 16);
}

// ---- event view ---------------------------------------------------------------------------

RightClickEventHandlerView::RightClickEventHandlerView(QWidget* parent) : QWidget(parent) {
  // This view lies over the row's labels, so it must not fill its own background.
  setAttribute(Qt::WA_NoSystemBackground);
}

void RightClickEventHandlerView::mousePressEvent(QMouseEvent* event) {
  // Runs for every mouse button and before the menu is decided, so the row's delegate hears of the
  // selection before it is asked whether a menu may open.
  if (mouseDownEventHandler) mouseDownEventHandler(event);
  if (event->button() == Qt::RightButton) {
    if (!displayMenuForItem) return;
    // A result of true holds the menu back; the row answers true while a task is being edited.
    // With no callback set, no menu opens at all.
    if (!displayMenuForItem(event) && menu_) {
      lastPopped_ = menu_;
      // Opened from the main queue, after this event has been handled.
      QPointer<QMenu> menu = menu_;
      const QPoint at = event->globalPosition().toPoint();
      // The menu is also the timer's context object: if it is deleted before the event loop gets
      // here, Qt drops the call.
      QTimer::singleShot(0, menu, [menu, at] {
        if (menu) menu->popup(at);
      });
    }
    // Returning without ignore() leaves the right click accepted. If it went on to the row,
    // mousePressEvent there would open the menu a second time.
    return;
  }
  event->ignore();  // on to the row
}

// ---- row ----------------------------------------------------------------------------------

ZTVideoTaskView::ZTVideoTaskView(QWidget* parent) : QWidget(parent) {
  // A size to lay out for until the row gets its real frame. Qt holds back the resize event of a
  // widget that isn't shown, so the constructor calls the layout itself at its end.
  resize(1000, 90);
  setMouseTracking(true);
  // The row draws its own dark card: its texts take their colour from the row, in every state of
  // the window, never from the application's palette (dark text in a light desktop theme, and
  // changed under the row by a change of theme).
  QPalette colours = palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    colours.setColor(role, LabelColour());
  setPalette(colours);
  taskStartThumbnailView = new ZTImageView(this);
  // The last argument makes this a FittingLabel. tipCutTexts casts its labels to that class
  // without a check, so the ones it lists have to be created this way.
  taskFileNameLabel = MakeLabel(this, 12, true);
  taskBeforeParamsContainer = new LShadowRoundCornerColorViewNew(this);
  taskBeforeFormatIconView = new ZTImageView(taskBeforeParamsContainer);
  taskBeforeFormatLabel = MakeLabel(taskBeforeParamsContainer, 11, true);
  taskBeforeResolutionIconView = new ZTImageView(taskBeforeParamsContainer);
  taskBeforeResolutionLabel = MakeLabel(taskBeforeParamsContainer, 11, true);
  taskBeforeFramerateIconView = new ZTImageView(taskBeforeParamsContainer);
  taskBeforeFramerateLabel = MakeLabel(taskBeforeParamsContainer, 11, true);
  taskBeforeTrimStartLabel = MakeLabel(this);
  taskBeforeTrimDashLine = new QWidget(this);
  // A bare QWidget draws nothing by itself. Filled with its palette's Window colour, it becomes
  // the line between the two trim times.
  taskBeforeTrimDashLine->setAutoFillBackground(true);
  {
    QPalette line = taskBeforeTrimDashLine->palette();
    line.setColor(QPalette::Window, LabelColour());
    taskBeforeTrimDashLine->setPalette(line);
  }
  taskBeforeTrimEndLabel = MakeLabel(this);
  taskProcessingArrowView = new ZTImageView(this);
  taskAfterThumbnailView = new ZTImageView(this);
  taskOutputNameLabel = MakeLabel(this, 12);
  taskAfterParamsContainerView = new LShadowRoundCornerColorViewNew(this);
  taskAfterFormatIconView = new ZTImageView(taskAfterParamsContainerView);
  taskAfterFormatLabel = MakeLabel(taskAfterParamsContainerView, 11, true);
  taskAfterResolutionIconView = new ZTImageView(taskAfterParamsContainerView);
  taskAfterResolutionLabel = MakeLabel(taskAfterParamsContainerView, 11, true);
  taskAfterScaleLabel = MakeLabel(taskAfterParamsContainerView);
  // Lets the palette's Window colour show behind the scale. updateInterface sets that colour to
  // orange for tasks with super resolution.
  taskAfterScaleLabel->setAutoFillBackground(true);
  taskAfterFramerateIconView = new ZTImageView(taskAfterParamsContainerView);
  taskAfterFramerateLabel = MakeLabel(taskAfterParamsContainerView, 11, true);
  taskAfterDurationIconView = new ZTImageView(taskAfterParamsContainerView);
  taskAfterDurationLabel = MakeLabel(taskAfterParamsContainerView, 11, true);
  taskModelInfosContainerView = new QWidget(this);
  taskSuperResolutionModelLabel = new ZTCutCornerProgressLabel(taskModelInfosContainerView);
  taskInterpolationModelLabel = new ZTCutCornerProgressLabel(taskModelInfosContainerView);
  taskAudioDenoiseLabel = new ZTCutCornerProgressLabel(taskModelInfosContainerView);
  taskHDRModelLabel = new ZTCutCornerProgressLabel(taskModelInfosContainerView);
  taskStateLabel = MakeLabel(this, 10);
  taskStateLabel->setAlignment(Qt::AlignCenter);
  taskStoppingIndicator = new ZTStoppingIndicator(this);
  taskStatsuCircleView = new LCircleView(this);
  taskProcessingInfoLabel = MakeLabel(this);
  taskProcessingFPSLabel = MakeLabel(this);
  taskProcessingFPSLabel->setTextFormat(Qt::RichText);
  taskProcessingFPSLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(taskProcessingInfoLabel, &QLabel::linkActivated, this, [](const QString& link) {
    // Only the guide's own address opens, whatever the text around it held.
    if (!link.isEmpty() && link == ZTQuickFixGuideLink()) ZTOpenTrackedLinkClick(link, QStringLiteral("taskerror"));
  });
  // Created after the labels and before the buttons, because later siblings lie on top: the event
  // view covers the labels and receives presses there, while the three buttons stay above it and
  // remain clickable. Moving this call down would put it over the buttons.
  setupEventView();
  taskOperationButton = new MouseOverButton(this);
  // Its images are the button's own coloured face: the title goes over them, not beside.
  taskOperationButton->setImagePosition(MouseOverButton::kImageOverlaps);
  taskTempFileOpenBtn = new MouseOverButton(this);
  trashButton = new MouseOverButton(this);
  trashButton->setToolTip(ZTLocalizedString("Remove"));
  trashButton->setImagesNamed(QStringLiteral("ZTResourceItemRemoveNor"), QStringLiteral("ZTResourceItemRemoveOn"),
                              QStringLiteral("ZTResourceItemRemoveDown"));
  trashButton->hide();
  // The signals carry the row itself, so a receiver can ask it for the task it shows at the time
  // of the click.
  connect(taskOperationButton, &QAbstractButton::clicked, this, [this] { emit operationButtonClicked(this); });
  connect(taskTempFileOpenBtn, &QAbstractButton::clicked, this, [this] { emit openTemporaryFileClicked(this); });
  connect(trashButton, &QAbstractButton::clicked, this, [this] { emit trashClicked(this); });

  mainBackground = Named("TaskItemBackgroundColor");
  borderColor = Named("TaskItemBorderColor");
  progressBackground = Named("TaskItemProgressBackground");
  innerShadowColor = Named("TaskInnerShadowColor");

  setupIcons();
  updateOperationButtonState(kZTTaskQueued);
  setupCustomViews();
  // Last, since the layout measures the labels' texts and places the children, which all have to
  // exist by now.
  layoutContentsWithDisplaySize(displaySize());
}

ZTVideoTaskView::~ZTVideoTaskView() = default;

void ZTVideoTaskView::setupEventView() {
  eventView = new RightClickEventHandlerView(this);
  eventView->setGeometry(rect());
  // The callbacks are stored in a child and hold the row weakly. Each one tests the pointer before
  // it touches the row.
  QPointer<ZTVideoTaskView> self(this);
  eventView->enterExitEventHandler = [self](QEvent* event) {
    if (!self) return;
    // The overlay lies between the pointer and the row, so its events are handed to the row's own
    // handlers, which show the trash button and change the text colour. Any type other than Enter
    // is treated as leaving.
    if (event->type() == QEvent::Enter) self->enterEvent(static_cast<QEnterEvent*>(event));
    else self->leaveEvent(event);
  };
  eventView->mouseDownEventHandler = [self](QMouseEvent*) {
    if (self && self->delegate_) self->delegate_->makeTaskCellViewTaskAsSelected(self);
  };
  eventView->displayMenuForItem = [self](QMouseEvent*) {
    // Without a delegate the answer is false, which does not hold a menu back.
    return self && self->delegate_ ? self->delegate_->anyTaskInEditState() : false;
  };
}

void ZTVideoTaskView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The delegate is asked once and its menu kept. rightMouseDown repeats this step for a row whose
  // delegate was set after it had been shown.
  if (!menu_ && delegate_) menu_ = delegate_->menuForTaskCellView(this);
  eventView->setMenu(menu_);
}

void ZTVideoTaskView::setupIcons() {
  const QImage format = ZTNamedImage(QStringLiteral("VETaskFormatIcon"));
  const QImage resolution = ZTNamedImage(QStringLiteral("VETaskResolutionIcon"));
  const QImage fps = ZTNamedImage(QStringLiteral("VETaskFPSIcon"));
  for (ZTImageView* v : {taskBeforeFormatIconView, taskAfterFormatIconView}) v->setImage(format);
  for (ZTImageView* v : {taskBeforeResolutionIconView, taskAfterResolutionIconView}) v->setImage(resolution);
  for (ZTImageView* v : {taskBeforeFramerateIconView, taskAfterFramerateIconView}) v->setImage(fps);
  taskAfterDurationIconView->setImage(ZTNamedImage(QStringLiteral("VETaskTimeIcon")));
  for (ZTImageView* v : {taskBeforeFormatIconView, taskAfterFormatIconView, taskBeforeResolutionIconView,
                         taskAfterResolutionIconView, taskBeforeFramerateIconView, taskAfterFramerateIconView,
                         taskAfterDurationIconView}) {
    v->resize(kIconSize.toSize());
  }
  taskSuperResolutionModelLabel->setText(ZTLocalizedString(" Super Resolution"));
  taskInterpolationModelLabel->setText(ZTLocalizedString("Frame Interpolation", "Manual"));
  taskAudioDenoiseLabel->setLabelIcon(ZTNamedImage(QStringLiteral("VETaskAudioDenoiseIcon")));
  taskAudioDenoiseLabel->setText(ZTLocalizedString("Denoise"));
  taskAudioDenoiseLabel->setTextColor(Named("ApplicationThemeColorOrange"));
  taskHDRModelLabel->setText(ZTLocalizedString("HDR"));
  taskHDRModelLabel->setBorderColor(Named("TaskItemModelBorderColor"));
  taskHDRModelLabel->setTextColor(Named("TaskItemModelTextColor"));
  // A chip without a ground draws nothing at all: the chips are plates of their own on the card,
  // filled from the left as their model downloads.
  for (ZTCutCornerProgressLabel* chip :
       {taskSuperResolutionModelLabel, taskInterpolationModelLabel, taskAudioDenoiseLabel, taskHDRModelLabel}) {
    chip->setBackgroundColor(Named("TaskItemModelBackground"));
    chip->setProgressColor(Named("TaskItemProgressShadowColor"));
    QFont font = chip->font();
    font.setPixelSize(11);
    chip->setFont(font);
  }
  taskOutputNameLabel->setText(ZTLocalizedString("Output:"));
}

void ZTVideoTaskView::setupCustomViews() {
  taskBeforeParamsContainer->setCornerPosition(15);
  taskAfterParamsContainerView->setCornerPosition(15);
  QFont font = taskTempFileOpenBtn->font();
  font.setPixelSize(10);
  font.setUnderline(true);
  taskTempFileOpenBtn->setFont(font);
  const QString title = ZTLocalizedString("View Clip");
  taskTempFileOpenBtn->setupTitle(title, ZTColorFromHex(QStringLiteral("0xB3B3B3")));
  // The title is captured by value because the blocks run long after this function has returned.
  // They set it again in a brighter or a dimmer grey, so the link lights up under the pointer.
  taskTempFileOpenBtn->setEnteredBlock([title](MouseOverButton* button) {
    if (button) button->setupTitle(title, ZTColorFromHex(QStringLiteral("0xFFFFFF")));
  });
  taskTempFileOpenBtn->setExitedBlock([title](MouseOverButton* button) {
    if (button) button->setupTitle(title, ZTColorFromHex(QStringLiteral("0xB3B3B3")));
  });
  // Only the stopped status brings it back, and then only if the task has output files.
  taskTempFileOpenBtn->hide();
}

qint64 ZTVideoTaskView::displaySize() const {
  // The class depends on the width alone. The layout, the place of the denoise and HDR chips and
  // the cut corners are chosen by it, so one call's value is passed through all of them.
  const qint64 sizeClass = ZTTaskRowDisplaySize(width());
  ZTLogPrint(1, kLogSource, __LINE__, "Current display Size : %s", ZTTaskRowDisplaySizeName(sizeClass));
  return sizeClass;
}

ZTTaskRowContentSizes ZTVideoTaskView::contentSizes() const {
  // These are the texts' natural sizes, not the frames they were given. updateInterface compares
  // the result with layoutSizes_ to decide whether to lay out again, so a size the layout depends
  // on has to be collected here or its changes would go unnoticed.
  ZTTaskRowContentSizes s;
  s.trimStart = SizeOf(taskBeforeTrimStartLabel);
  s.trimEnd = SizeOf(taskBeforeTrimEndLabel);
  s.beforeFormatIcon = SizeOf(taskBeforeFormatIconView);
  s.beforeFormat = SizeOf(taskBeforeFormatLabel);
  s.beforeResolutionIcon = SizeOf(taskBeforeResolutionIconView);
  s.beforeResolution = SizeOf(taskBeforeResolutionLabel);
  s.beforeFramerateIcon = SizeOf(taskBeforeFramerateIconView);
  s.beforeFramerate = SizeOf(taskBeforeFramerateLabel);
  s.afterFormatIcon = SizeOf(taskAfterFormatIconView);
  s.afterFormat = SizeOf(taskAfterFormatLabel);
  s.afterResolutionIcon = SizeOf(taskAfterResolutionIconView);
  s.afterResolution = SizeOf(taskAfterResolutionLabel);
  s.afterScale = SizeOf(taskAfterScaleLabel);
  s.afterFramerateIcon = SizeOf(taskAfterFramerateIconView);
  s.afterFramerate = SizeOf(taskAfterFramerateLabel);
  s.afterDurationIcon = SizeOf(taskAfterDurationIconView);
  s.afterDuration = SizeOf(taskAfterDurationLabel);
  // The width a resolution needs once its padding is closed up. FittingLabel draws that form
  // before it resorts to an ellipsis.
  s.beforeResolutionCompact = CompactWidth(taskBeforeResolutionLabel);
  s.afterResolutionCompact = CompactWidth(taskAfterResolutionLabel);
  // Counted whether the spinner is showing or not, so a task that begins to stop does not change
  // the row's sizes.
  s.spinner = taskStoppingIndicator ? kSpinnerSize : QSizeF();
  const QFontMetricsF metrics(taskStateLabel->font());
  // Measured from the translated word and not from the label, which may be hidden or hold another
  // status. It is rounded up so the last letter isn't clipped.
  s.stoppingText = QSizeF(std::ceil(metrics.horizontalAdvance(ZTLocalizedString("Stopping"))), metrics.height());
  return s;
}

void ZTVideoTaskView::applyFrame(QWidget* view, const QRectF& upward, const QWidget* parent) {
  if (!view) return;
  // The layout counts y upward from the parent's bottom edge while Qt counts it downward, hence
  // the parent's height: passing another widget's height would shift the view. toAlignedRect grows
  // to the enclosing whole pixels, so x 10.4 with width 20.2 becomes x 10 with width 21.
  view->setGeometry(ZTToQtRect(upward, parent->height()).toAlignedRect());
}

void ZTVideoTaskView::layoutContentsWithDisplaySize(qint64 c) {
  // Kept beside the layout made from them, so a later update can tell whether that layout still
  // fits.
  layoutSizes_ = contentSizes();
  layout_ = ZTLayoutTaskRow(size(), c, layoutSizes_, 2, 14);
  const ZTTaskRowLayout& l = layout_;
  // paintEvent draws the band from these copies, which keeps the painted shape in step with the
  // child widgets placed below.
  progressHeight = l.progressHeight;
  lowerOffset = l.lowerOffset;
  transitionOffset = l.transitionOffset;
  backOffset = l.backOffset;
  // Boxes first: their children are placed in the boxes' own heights.
  applyFrame(taskBeforeParamsContainer, l.beforeBox, this);
  applyFrame(taskAfterParamsContainerView, l.afterBox, this);
  applyFrame(taskModelInfosContainerView, l.modelBox, this);
  const struct {
    QWidget* view;
    QRectF frame;
  } rowFrames[] = {{taskStartThumbnailView, l.startThumbnail}, {taskAfterThumbnailView, l.endThumbnail},
                   {taskFileNameLabel, l.fileName},            {taskBeforeTrimStartLabel, l.trimStart},
                   {taskBeforeTrimDashLine, l.trimDash},       {taskBeforeTrimEndLabel, l.trimEnd},
                   {taskProcessingArrowView, l.arrow},         {taskOutputNameLabel, l.outputCaption},
                   {taskOperationButton, l.operationButton},   {taskStateLabel, l.stateLabel},
                   {taskTempFileOpenBtn, l.viewClip},          {taskStoppingIndicator, l.spinner},
                   {taskStatsuCircleView, l.statusDot},        {taskProcessingInfoLabel, l.statusLine},
                   {taskProcessingFPSLabel, l.progressLine},   {trashButton, l.trash}};
  for (const auto& f : rowFrames) applyFrame(f.view, f.frame, this);
  // Has to follow the loop above, because it reads the geometry the figures' label was just given.
  keepStatusClearOfProgress();
  const struct {
    QWidget* view;
    QRectF frame;
  } boxFrames[] = {{taskBeforeFormatIconView, l.beforeFormatIcon}, {taskBeforeFormatLabel, l.beforeFormat},
                   {taskBeforeResolutionIconView, l.beforeResolutionIcon},
                   {taskBeforeResolutionLabel, l.beforeResolution},
                   {taskBeforeFramerateIconView, l.beforeFramerateIcon},
                   {taskBeforeFramerateLabel, l.beforeFramerate}};
  for (const auto& f : boxFrames) applyFrame(f.view, f.frame, taskBeforeParamsContainer);
  const struct {
    QWidget* view;
    QRectF frame;
  } afterFrames[] = {{taskAfterFormatIconView, l.afterFormatIcon},   {taskAfterFormatLabel, l.afterFormat},
                     {taskAfterResolutionIconView, l.afterResolutionIcon},
                     {taskAfterResolutionLabel, l.afterResolution}, {taskAfterScaleLabel, l.afterScale},
                     {taskAfterFramerateIconView, l.afterFramerateIcon},
                     {taskAfterFramerateLabel, l.afterFramerate},   {taskAfterDurationIconView, l.afterDurationIcon},
                     {taskAfterDurationLabel, l.afterDuration}};
  for (const auto& f : afterFrames) applyFrame(f.view, f.frame, taskAfterParamsContainerView);
  applyFrame(taskSuperResolutionModelLabel, l.superResolutionChip, taskModelInfosContainerView);
  applyFrame(taskInterpolationModelLabel, l.interpolationChip, taskModelInfosContainerView);
  applyFrame(taskAudioDenoiseLabel, l.audioDenoiseChip, taskModelInfosContainerView);
  eventView->setGeometry(rect());
  // Runs after the general frames because it places the denoise chip again, may widen the chips'
  // box and is where the HDR chip gets its frame.
  calculateModelPositionWithDisplaySize(c);
  // Whether a text is cut depends on its label's final width, so the tips are renewed once all the
  // frames are set.
  tipCutTexts();
  update();
}

void ZTVideoTaskView::calculateModelPositionWithDisplaySize(qint64 c) {
  // Which chips show depends on the task's settings. Without a task they keep their last state
  // until the next one is set.
  if (!videoTask_) return;
  for (ZTCutCornerProgressLabel* chip :
       {taskSuperResolutionModelLabel, taskInterpolationModelLabel, taskAudioDenoiseLabel, taskHDRModelLabel}) {
    chip->setInnerShadow({Named("TaskInnerShadowColor"), QSizeF(-1, 1), 0});
    chip->setOuterShadow({Named("TaskOuterShadowColor"), QSizeF(0, -1), 0});
  }
  const bool denoise = videoTask_->isAudioDenoiseEnabled();
  const bool hdr = videoTask_->isHDREnabled();
  taskAudioDenoiseLabel->setVisible(denoise);
  taskHDRModelLabel->setVisible(hdr);
  placeThirdChips(c, denoise, hdr);
  // The split matches placeThirdChips: classes 0 to 2 have stacked chips, 3 and 4 have them in a
  // row, and the corners that are cut differ. A class outside 0 to 4 leaves the corners as they
  // were.
  if (c >= 0 && c <= 2) {
    taskSuperResolutionModelLabel->setCutCorner(4);
    taskInterpolationModelLabel->setCutCorner(2);
    taskAudioDenoiseLabel->setCutCorner(9);
    taskHDRModelLabel->setCutCorner(9);
  } else if (c == 3 || c == 4) {
    taskSuperResolutionModelLabel->setCutCorner(4);
    taskInterpolationModelLabel->setCutCorner(1);
    taskAudioDenoiseLabel->setCutCorner(0);
    taskHDRModelLabel->setCutCorner(0);
  }
}

void ZTVideoTaskView::placeThirdChips(qint64 c, bool denoise, bool hdr) {
  // HDR is shown where audio denoise is; with both on, stacked chips split that place in two
  // rows and chips in a row put HDR after denoise.
  const QRectF slot = layout_.audioDenoiseChip;
  // Both chips start out with the same slot. That is enough when only one of them is on, as the
  // other is hidden.
  QRectF denoiseFrame = slot, hdrFrame = slot, box = layout_.modelBox;
  if (denoise && hdr) {
    if (c >= 0 && c <= 2) {
      // Leaves one pixel between the two. A slot 21 high gives halves of 10, denoise at offset 0
      // and HDR at offset 11; as y counts upward here, HDR is the upper one.
      const double half = (slot.height() - 1) / 2;
      denoiseFrame = QRectF(slot.x(), slot.y(), slot.width(), half);
      hdrFrame = QRectF(slot.x(), slot.y() + slot.height() - half, slot.width(), half);
    } else {
      // A slot at x 100 that is 50 wide puts the HDR chip at 154, four pixels after the denoise
      // chip.
      hdrFrame = QRectF(slot.x() + slot.width() + 4, slot.y(), kRowHdrChipWidth, slot.height());
      // The box clips its children, so it grows to reach 2 pixels past the HDR chip. It is not
      // made narrower than the layout had it.
      box.setWidth(std::max(box.width(), hdrFrame.x() + hdrFrame.width() + 2));
    }
  }
  // The box comes first, since the chips are placed by its height. It is set from layout_ even
  // when unchanged, so a box widened for one task shrinks again for the next.
  applyFrame(taskModelInfosContainerView, box, this);
  applyFrame(taskAudioDenoiseLabel, denoiseFrame, taskModelInfosContainerView);
  applyFrame(taskHDRModelLabel, hdrFrame, taskModelInfosContainerView);
}

void ZTVideoTaskView::setFrame(const QRect& frame) {
  setGeometry(frame);
  // Laid out at once and not left to resizeEvent, which Qt holds back while the widget is hidden,
  // as it is when a row is only rendered.
  layoutContentsWithDisplaySize(displaySize());
}

void ZTVideoTaskView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutContentsWithDisplaySize(displaySize());
}

void ZTVideoTaskView::setupInterfaceWithTask(std::shared_ptr<ZTVideoTask> task) {
  // The row shares ownership of the task from here until prepareForReuse or the next task.
  videoTask_ = std::move(task);
  updateInterface();
}

void ZTVideoTaskView::updateInterface() {
  if (!videoTask_) return;
  ZTVideoTask& task = *videoTask_;
  // Lives until the function returns, so what is read below comes from one copy of the settings
  // even when the caller holds none.
  const ZTVideoTask::SharedBlock oneCopy(task);
  const ZTTaskTimeRange range = task.timeRange();
  // To the millisecond, as the trim bar sets them; the length is the result's, which a cut
  // source ends early.
  taskBeforeTrimStartLabel->setText(ZTFormatClipTime(qint64(range.location)));
  taskBeforeTrimEndLabel->setText(ZTFormatClipTime(qint64(range.length)));
  taskAfterDurationLabel->setText(ZTFormatClipTime(task.outputDuration()));

  if (!task.startImage().isNull()) taskStartThumbnailView->setImage(task.startImage());
  else task.requestScreenshot();
  if (!task.endImage().isNull()) taskAfterThumbnailView->setImage(task.endImage());
  else task.requestScreenshot();

  // May be null. The name, format and resolution of the source are then empty and its frame rate
  // reads "0 FPS".
  auto node = task.resource();
  taskFileNameLabel->setText(node ? ZTShownPath(node->name()) : QString());
  // Three significant digits: 23.976 reads "24 FPS", 59.94 reads "59.9 FPS" and 119.88 reads "120
  // FPS".
  taskAfterFramerateLabel->setText(QString::asprintf("%.3g FPS", task.destOutputFPS()));
  taskAfterResolutionLabel->setText(task.destOutputResolution());
  SetLabelColour(taskAfterResolutionLabel, task.doesResolutionChanged() ? Named("ApplicationThemeColorOrange") : QColor());
  const bool sr = task.isSuperResolutionEnabled();
  if (sr) {
    taskAfterScaleLabel->setText(task.scaleDisplay());
    SetLabelColour(taskAfterScaleLabel, Qt::black);
    QPalette palette = taskAfterScaleLabel->palette();
    palette.setColor(QPalette::Window, Named("ApplicationThemeColorOrange"));
    taskAfterScaleLabel->setPalette(palette);
    taskAfterScaleLabel->show();
  } else {
    taskAfterScaleLabel->hide();
  }
  taskAfterFormatLabel->setText(task.destOutputFormat());

  qint64 status = task.status();
  QString error = status == kZTTaskFailed ? task.errorInfo() : QString();
  // isFinished has the last word over the status number: such a task is drawn as finished, with a
  // full band and no error.
  if (task.isFinished()) {
    setProgress(1);
    status = kZTTaskFinished;
    error.clear();
  } else {
    setProgress(task.processingProgress());
  }
  // Has to follow setProgress, because some statuses replace the value: unstarted and queued set
  // 0, failed and finished set 1, and stopped may use the part that was kept. It has to precede
  // the figures below, which write their own status text over the one set here.
  updateTaskStatus(status, error);
  // A painted row hears no progress report of its own: it shows the task's last one.
  if (status == kZTTaskProcessing || status == kZTTaskCreatingPartial) {
    showProgressFigures(task.processingProgress(), task.processingFPS(), task.processingUsedTime(),
                        task.processingEstimatedTime());
  }
  if (status == kZTTaskDownloadingModels) {
    // Drawn from the task: a painted row has no view of its own to keep the last report in.
    ZTCutCornerProgressLabel* chip = chipOfStep(task.processingStep());
    // The task reports percent and the chip takes a fraction: 37.5 becomes 0.375, and a report
    // outside 0 to 100 is held at the nearer end.
    chip->setProgress(std::clamp(task.modelDownloadPercent(), 0.0, 100.0) * 0.01);
  }

  taskBeforeFramerateLabel->setText(QString::asprintf("%.3g FPS", node ? node->framerate() : 0.0));
  // Only the last suffix counts, so "holiday.mp4" shows MP4 and "a.tar.gz" would show GZ.
  taskBeforeFormatLabel->setText(node ? QFileInfo(node->path()).suffix().toUpper() : QString());
  taskBeforeResolutionLabel->setText(
      node ? ZTResolutionText(node->displayResolution().width(), node->displayResolution().height()) : QString());
  SetLabelColour(taskAfterFormatLabel, task.doesOutputFormatChanged() ? Named("ApplicationThemeColorOrange") : QColor());
  SetLabelColour(taskAfterFramerateLabel, task.doesFramerateChanged() ? Named("ApplicationThemeColorOrange") : QColor());
  SetLabelColour(taskAfterDurationLabel, task.doesDurationChanged() ? Named("ApplicationThemeColorOrange") : QColor());
  taskSuperResolutionModelLabel->setBorderColor(Named(sr ? "TaskItemModelBorderColor" : "TaskItemModelBorderColorDis"));
  taskSuperResolutionModelLabel->setTextColor(Named(sr ? "TaskItemModelTextColor" : "TaskItemModelTextColorDis"));
  const bool fi = task.isInterpolationEabled();
  taskInterpolationModelLabel->setBorderColor(Named(fi ? "TaskItemModelBorderColor" : "TaskItemModelBorderColorDis"));
  taskInterpolationModelLabel->setTextColor(Named(fi ? "TaskItemModelTextColor" : "TaskItemModelTextColorDis"));
  taskHDRModelLabel->setTextColor(Named("TaskItemModelTextColor"));
  // The labels take their texts' sizes through the layout, which may give a text less room than
  // it needs in a narrow row. Texts of other widths than the layout was made for (another task's,
  // as the one row view paints every row) are placed anew: a wider frame rate or resolution must
  // not run under the next item.
  if (task.isEditing() || contentSizes() != layoutSizes_) layoutContentsWithDisplaySize(displaySize());
  else calculateModelPositionWithDisplaySize(displaySize());
  // The layout has done this already, but the other branch has not. A new text with the same size
  // would otherwise keep the tip of the text before it.
  tipCutTexts();
}

void ZTVideoTaskView::tipCutTexts() {
  for (QLabel* label : {taskFileNameLabel, taskBeforeFormatLabel, taskBeforeResolutionLabel, taskBeforeFramerateLabel,
                        taskAfterFormatLabel, taskAfterResolutionLabel, taskAfterFramerateLabel, taskAfterDurationLabel}) {
    // The cast is unchecked: a label added to this list must have been made by MakeLabel with
    // fitting set to true.
    const auto* fitting = static_cast<const FittingLabel*>(label);
    // The tip is cleared as well as set, because the same label goes on to show other rows whose
    // text may fit.
    label->setToolTip(fitting->isCut() ? label->text() : QString());
  }
}

void ZTVideoTaskView::prepareForReuse() {
  // The delegate's views stand in for every row in turn: the task keeps its row, and its
  // thumbnails are still wanted.
  if (videoTask_) videoTask_->forgetScreenshotRequest();
  // Dropped before the status is reset, so updateTaskStatus finds no task and takes its text from
  // the plain status number. That one call then clears the failed line, the link, the spinner, the
  // dot and the progress along with it.
  videoTask_.reset();
  updateTaskStatus(kZTTaskUnstart, QString());
  taskProcessingInfoLabel->clear();
  taskProcessingFPSLabel->clear();
  taskSuperResolutionModelLabel->setTextColor(Named("TaskItemModelTextColor"));
  taskInterpolationModelLabel->setTextColor(Named("TaskItemModelTextColor"));
  // updateTaskStatus does not touch the chips' fill, so the share a download had reached would
  // show on the next task's chips if it were not reset here.
  taskSuperResolutionModelLabel->setProgress(0);
  taskInterpolationModelLabel->setProgress(0);
  taskHDRModelLabel->setTextColor(Named("TaskItemModelTextColor"));
  taskHDRModelLabel->setProgress(0);
}

ZTCutCornerProgressLabel* ZTVideoTaskView::chipOfStep(qint64 step) const {
  // Step 2 is HDR, 0 is super resolution, and any other value, negative ones included, falls to
  // interpolation. Callers use the result without a null check.
  if (step == 2) return taskHDRModelLabel;
  return step != 0 ? taskInterpolationModelLabel : taskSuperResolutionModelLabel;
}

// ---- status and progress ------------------------------------------------------------------

void ZTVideoTaskView::setStatusColour(const QColor& colour) {
  statusColour_ = colour;
  SetLabelColour(taskProcessingInfoLabel, colour);
}

void ZTVideoTaskView::setStatusText(const QString& text, const QColor& colour) {
  // While failedLine_ is set, keepStatusClearOfProgress writes the label from it, so an old error
  // would come back over the new text. The format goes back to plain for the same reason: only
  // plain lines are shortened part by part.
  failedLine_.reset();
  taskProcessingInfoLabel->setToolTip(QString());
  taskProcessingInfoLabel->setTextFormat(Qt::PlainText);
  taskProcessingInfoLabel->setText(text);
  // The whole line is kept apart from the label, which may come to hold a shortened form of it.
  statusPlain_ = text;
  if (colour.isValid()) setStatusColour(colour);
}

QString ZTVideoTaskView::processingStatus() const {
  return ZTVideoTask::processingText(videoTask_ ? ZTVideoTask::processingStepTitle(videoTask_->processingStep()) : QString());
}

// Puts the spinner, link and text colour back to their defaults, then lets each status set what
// differs. Unstarted and queued choose no band colours: their progress is 0, and paintEvent draws
// no fill or line at 0.
void ZTVideoTaskView::updateTaskStatus(qint64 s, const QString& e) {
  const bool sr = videoTask_ && videoTask_->isSuperResolutionEnabled();
  const bool fi = videoTask_ && videoTask_->isInterpolationEabled();
  // The static form with zeros serves a row that has no task, as during prepareForReuse.
  const QString statusString = videoTask_ ? videoTask_->statusString() : ZTVideoTask::statusString(s, 0, 0);
  // Read again at the end of this function: keepStatusClearOfProgress narrows the status line only
  // beside figures that are visible.
  taskProcessingFPSLabel->setVisible(s == kZTTaskProcessing);
  taskStoppingIndicator->stopAnimation();
  taskTempFileOpenBtn->hide();
  // Comes before the switch because a status that passes an empty colour to setStatusText keeps
  // the colour set here.
  setStatusColour(Named("TaskInfoTextColor"));
  const QColor blue = Named("ApplicationThemeColorBlue");
  auto dot = [this](const QColor& colour, bool fill) {
    taskStatsuCircleView->setTintColor(colour);
    taskStatsuCircleView->setFill(fill);
  };
  auto band = [this](const char* line, const QColor& rect) {
    progressLineTintColor = Named(line);
    progressRectTintColor = rect;
  };
  switch (s) {
    case kZTTaskUnstart:
      setStatusText(StatusText(statusString), {});
      dot(blue, false);
      setProgress(0);
      // A row reset for reuse has no task: that is no status of a task.
      if (videoTask_) ZTLogPrint(1, kLogSource, __LINE__, "Status : Unstart.");
      break;
    case kZTTaskQueued:
      setStatusText(StatusText(statusString), {});
      dot(blue, false);
      setProgress(0);
      ZTLogPrint(1, kLogSource, __LINE__, "Status : Waitting.");
      taskSuperResolutionModelLabel->setTextColor(Named(sr ? "TaskItemModelTextColor" : "TaskItemModelTextColorDis"));
      taskInterpolationModelLabel->setTextColor(Named(fi ? "TaskItemModelTextColor" : "TaskItemModelTextColorDis"));
      taskHDRModelLabel->setTextColor(Named("TaskItemModelTextColor"));
      break;
    case kZTTaskDownloadingModels:
      setStatusText(StatusText(ZTLocalizedString("Downloading AI models")), Qt::white);
      dot(blue, false);
      band("TaskItemProgressTintColor", Named("TaskItemProgressShadowColor"));
      break;
    case kZTTaskLoadingModels:
      setStatusText(StatusText(ZTLocalizedString("Loading AI models")), {});
      dot(blue, false);
      band("TaskItemProgressTintColor", Named("TaskItemProgressShadowColor"));
      break;
    case kZTTaskProcessing: {
      setStatusText(StatusText(processingStatus()), Qt::white);
      dot(Named("TaskItemProgressTintColor"), true);
      band("TaskItemProgressTintColor", Named("TaskItemProgressShadowColor"));
      ZTLogPrint(1, kLogSource, __LINE__, "Status : Processing...");
      // Without a task the step is -1, which matches none of the tests below, so no chip is marked
      // as running.
      const qint64 running = videoTask_ ? videoTask_->processingStep() : -1;
      if (running == 0 && sr) taskSuperResolutionModelLabel->setTextColor(Named("ApplicationThemeColorOrange"));
      else if (running == 1 && fi) taskInterpolationModelLabel->setTextColor(Named("ApplicationThemeColorOrange"));
      else if (running == 2) taskHDRModelLabel->setTextColor(Named("ApplicationThemeColorOrange"));
      break;
    }
    case kZTTaskCreatingPartial:
      setStatusText(StatusText(statusString), Qt::white);
      dot(Named("ApplicationThemeColorOrange"), false);
      band("TaskStatusCreateTempFileColor", Named("TaskStatusCreateTempFileShadow"));
      break;
    case kZTTaskStopped: {
      setProgress(0);
      QString text = statusString;
      // What a new start keeps is what its last run wrote out whole, which may be much less than
      // the progress it reached: the row says where it goes on and fills the band that far.
      const ZTTaskResumePoint* resume = videoTask_ ? &videoTask_->resumePoint() : nullptr;
      // "Interrupted" only for what a quit or a crash stopped; a stop of the user's reads "Stopped".
      if (videoTask_ && videoTask_->manager() && videoTask_->manager()->isLastRunningTask(*videoTask_))
        text = ZTLocalizedString("This task was interrupted last time");
      // The line is put together as reason, resume point, notice. A reason R with nothing kept in
      // the first stage reads "R; it starts again from the beginning", and a notice follows after
      // a full stop.
      if (resume && resume->known) text += QStringLiteral("; ") + ResumeText(*resume);
      const QString notice = videoTask_ ? videoTask_->stopNotice() : QString();
      if (!notice.isEmpty()) text += QStringLiteral(". ") + notice;
      // setStatusText clears the tip, so the tip for a notice can only be set after this call.
      setStatusText(StatusText(text), {});
      // Longer than a row can be: the tip holds it whole.
      if (!notice.isEmpty()) taskProcessingInfoLabel->setToolTip(StatusText(text));
      dot(Named("TaskStatusSkiped"), false);
      band("TaskStatusSkiped", Named("TaskStatusSkipedShadow"));
      ZTLogPrint(1, kLogSource, __LINE__, "Status : Skipped.");
      if (videoTask_ && videoTask_->hasOutputFiles()) taskTempFileOpenBtn->show();
      // The kept part wins over the progress reached: a run that got to 0.8 but kept 0.3 fills the
      // band to 0.3. An unknown resume point falls back to the progress, and a row without a task
      // to 0.
      setProgress(resume && resume->known ? resume->keptFraction : videoTask_ ? videoTask_->processingProgress() : 0);
      break;
    }
    case kZTTaskFailed: {
      const QString a = StatusText(statusString);
      const QString g = ZTLocalizedString("see guide");
      // FailedLineHtml looks for g inside this hint to turn it into the link, so both have to come
      // from the same translated words.
      const QString q = Fill(ZTLocalizedString("For quick fixes: %@ here"), g);
      const QString t = e;
      statusPlain_ = a + QLatin1Char('\t') + t + QLatin1Char('\t') + q;
      // A translation may leave the placeholder out. The hint then has no link, and the label is
      // told to take no mouse interaction.
      const bool hasGuide = !g.isEmpty() && q.contains(g);
      failedLine_ = {a, t, q, g, ZTQuickFixGuideLink(), Named("TaskStatusError").name()};
      taskProcessingInfoLabel->setTextFormat(Qt::RichText);
      // Set without a width limit for now. keepStatusClearOfProgress, called at the end of this
      // function, builds the line again from failedLine_ to fit its frame.
      taskProcessingInfoLabel->setText(FailedLineHtml(*failedLine_, taskProcessingInfoLabel->font(), 0));
      // The line is as wide as the row allows and an error can be longer: the tip holds it whole.
      taskProcessingInfoLabel->setToolTip(t.isEmpty() ? a : a + QLatin1Char('\n') + t);
      taskProcessingInfoLabel->setTextInteractionFlags(hasGuide ? Qt::TextBrowserInteraction : Qt::NoTextInteraction);
      dot(Named("TaskStatusSkiped"), true);
      band("TaskStatusSkiped", Named("TaskStatusSkipedShadow"));
      // The band is filled to its end in the colours just chosen, whatever progress the task had
      // reached.
      setProgress(1);
      ZTLogPrint(1, kLogSource, __LINE__, "Status : Error!");
      break;
    }
    case kZTTaskMovingOutput:
      setStatusText(StatusText(ZTLocalizedString("Moving file to the target folder.")), {});
      dot(blue, false);
      band("TaskItemProgressTintColor", Named("TaskItemProgressShadowColor"));
      break;
    case kZTTaskPaused:
      setStatusText(StatusText(ZTLocalizedString("Pause")), {});
      dot(blue, false);
      band("TaskItemProgressTintColor", Named("TaskItemProgressShadowColor"));
      break;
    case kZTTaskFinished:
      setStatusText(StatusText(statusString), {});
      dot(Named("TaskOperationOpenFG"), true);
      // Transparent is a valid colour, so paintEvent still runs the fill, to no visible effect,
      // and only the coloured line is seen.
      band("TaskOperationOpenFG", QColor(Qt::transparent));
      setProgress(1);
      ZTLogPrint(1, kLogSource, __LINE__, "Status : Succeed.");
      update();
      break;
    case kZTTaskStopping:
      // This status leaves the dot and the band as they were, and the spinner is what marks it.
      setStatusText(StatusText(ZTLocalizedString("Stopping")), {});
      taskStoppingIndicator->startAnimation();
      break;
    case kZTTaskModifying:
      setStatusText(ZTLocalizedString("Status: Modifying"), {});
      dot(blue, false);
      break;
    // An unknown status changes neither the line's text nor the dot, but still reaches the button
    // and layout steps below.
    default:
      break;
  }
  taskStoppingIndicator->setVisible(s == kZTTaskStopping);
  updateOperationButtonState(s);
  // Comes last because it depends on the final text and on whether the figures are visible, both
  // settled only by now.
  keepStatusClearOfProgress();
}

void ZTVideoTaskView::updateTaskStateLabelForStatus(qint64 s) {
  const char* text = nullptr;
  switch (s) {
    case 1: text = "Waiting"; break;
    case 5: text = "Creating file..."; break;
    case 7: text = "Error"; break;
    case 10: text = "Finished"; break;
    case 11: text = "Stopping"; break;
    default: break;
  }
  // A status without a text hides the label and leaves its old words in place, unseen.
  taskStateLabel->setVisible(text != nullptr);
  if (text) taskStateLabel->setText(ZTLocalizedString(text));
}

void ZTVideoTaskView::updateTaskProgress(double p, double f, qint64 u, qint64 r) {
  // Comes before the null check, so the band moves even without a task. p is a fraction: 0.5 fills
  // half the band and is printed as 50.0%.
  setProgress(p);
  if (!videoTask_) return;
  taskAfterFramerateLabel->setText(QString::asprintf("%.3g FPS", videoTask_->destOutputFPS()));
  showProgressFigures(p, f, u, r);
}

void ZTVideoTaskView::showProgressFigures(double p, double f, qint64 u, qint64 r) {
  if (!videoTask_) return;
  ZTVideoTask& task = *videoTask_;
  if (task.status() == kZTTaskCreatingPartial) {
    // asprintf reads its string argument as UTF-8. The temporary byte array lives until the end of
    // the full expression, so the pointer taken from it holds for the call.
    setStatusText(QString::asprintf("%s  %.2lf", task.statusString().toUtf8().constData(), p), {});
  } else {
    // The percentage is the figures' own; places in the clip are written as the trim bar writes
    // them, the time spent as the time left.
    const ZTTaskTimeRange range = task.timeRange();
    // The placeholders are filled one at a time: once the first is replaced, the next search finds
    // what was the second. Fill would put the start time in both places.
    QString rangeText = ZTLocalizedString("Range: %@ – %@");
    rangeText.replace(rangeText.indexOf(QStringLiteral("%@")), 2, ZTFormatClipTime(qint64(range.location)));
    rangeText.replace(rangeText.indexOf(QStringLiteral("%@")), 2, ZTFormatClipTime(qint64(range.length)));
    // The double tabs and the " | " are more than spacing: keepStatusClearOfProgress cuts a line
    // that is too wide at exactly these separators. A separator changed here has to be changed
    // there too.
    setStatusText(StatusText(processingStatus()) + QStringLiteral("\t\t") + rangeText + QStringLiteral("\t\t") +
                      Fill(ZTLocalizedString("Current: %@"), ZTFormatClipTime(task.processingTime())) +
                      QStringLiteral(" | ") + Fill(ZTLocalizedString("Elapsed: %@"), ZTFormatMilliseconds(u)),
                  {});
  }
  // Until a speed is known the estimate is only the range's length: no time is better than that.
  // One form whatever is left, so the figure does not change shape under a minute.
  const QString remain = f > 0 && r >= 0 ? ZTFormatMilliseconds(r) : QStringLiteral("--");
  const QString fps = QString::asprintf("%.1lf", f);
  // One decimal is kept, so a fraction of 0.4567 reads "45.7%".
  const QString percent = QString::asprintf("%.1lf%%", p * 100);
  const QString head = Fill(ZTLocalizedString("Remain: %@"), remain) + QStringLiteral(" | FPS: ") + fps;
  // In a fixed-pitch font the digits keep their width as they change, so the line does not shift
  // at each report.
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(11);
  // The percentage is never cut: a narrow row loses the padding, then the time left and speed.
  QFont bold = mono;
  bold.setBold(true);
  // Measured in bold throughout, so the emphasised figures are counted at the weight they are
  // drawn in.
  const QFontMetricsF metrics(bold);
  const double room = taskProcessingFPSLabel->width();
  auto lineWidth = [&](int gap) { return metrics.horizontalAdvance(head + QString(gap, QLatin1Char(' ')) + percent); };
  int gap = 8;
  double width = lineWidth(gap);
  if (room > 0 && width > room) width = lineWidth(gap = 2);
  // A label without a width yet counts as having no limit, so the line stays whole. If even the
  // narrow padding is too wide, only the percentage remains.
  const bool withHead = room <= 0 || width <= room;
  // The width of what is really shown, kept for keepStatusClearOfProgress, which ends the status
  // line short of it.
  progressFiguresWidth_ = withHead ? width : metrics.horizontalAdvance(percent);
  // The line escaped, then its figures emphasised.
  QString html = head.toHtmlEscaped();
  auto emphasise = [&html](const QString& part, const QString& colour, int from) {
    // Changes html in place, wrapping the first match at or after from, and returns the offset
    // just past the new span, or -1 if the figure was not found. The part is escaped first because
    // html already is.
    const QString escaped = part.toHtmlEscaped();
    const int at = html.indexOf(escaped, from);
    if (at < 0) return -1;
    const QString span = QStringLiteral("<b style=\"color:%1\">%2</b>").arg(colour, escaped);
    html.replace(at, escaped.size(), span);
    return at + int(span.size());
  };
  QColor accent = Named("ApplicationThemeColorOrange");
  if (!accent.isValid()) accent = QColor(255, 149, 0);
  emphasise(remain, QStringLiteral("#ffffff"), 0);
  // Searched from the "FPS: " label on, because the same digits could also occur in the time left
  // or in the markup just put around it.
  emphasise(fps, QStringLiteral("#ffffff"), html.indexOf(QStringLiteral("FPS: ")));
  const QString percentHtml = QStringLiteral("<b style=\"color:%1\">%2</b>").arg(accent.name(), percent.toHtmlEscaped());
  // Written as no-break spaces, since rich text would fold ordinary blanks into one. Their number
  // is the gap that was measured, so the stored width holds.
  html = withHead ? html + QStringLiteral("&nbsp;").repeated(gap) + percentHtml : percentHtml;
  taskProcessingFPSLabel->setFont(mono);
  QColor info = Named("TaskInfoTextColor");
  if (!info.isValid()) info = LabelColour();
  taskProcessingFPSLabel->setText(QStringLiteral("<span style=\"color:%1\">%2</span>").arg(info.name(), html));
  // The width of the figures may have changed, so the room left for the status line is worked out
  // again.
  keepStatusClearOfProgress();
}

void ZTVideoTaskView::keepStatusClearOfProgress() {
  const QRect figures = taskProcessingFPSLabel->geometry();
  // From the laid-out frame each time: the one view that paints every row goes on from a running
  // row, whose figures narrowed the line, to rows that have the strip to themselves.
  QRect status = ZTToQtRect(layout_.statusLine, height()).toAlignedRect();
  // isVisibleTo asks whether the label would show if the row did. Plain isVisible would be false
  // in a row that is rendered without being on screen. The other two tests check that the two
  // lines overlap in height.
  const bool shared = taskProcessingFPSLabel->isVisibleTo(this) && !taskProcessingFPSLabel->text().isEmpty() &&
                      status.bottom() >= figures.top() && status.top() <= figures.bottom();
  // Both lines share the row's strip: the status gives way where the right-aligned figures begin.
  const int end = figures.right() - int(std::ceil(progressFiguresWidth_)) - 8;
  // With the figures' right edge at 979 and a width of 250.4, end is 979 - 251 - 8 = 720, so a
  // status line that reached 800 is pulled back to 720. The max keeps the right edge from passing
  // the left one.
  if (shared && status.right() > end) status.setRight(std::max(status.left(), end));
  taskProcessingInfoLabel->setGeometry(status);
  if (failedLine_) {
    // At least 1, because FailedLineHtml takes 0 as no limit and would return the whole line for a
    // frame that has no room.
    const int room = std::max(1, taskProcessingInfoLabel->contentsRect().width() - 2);
    taskProcessingInfoLabel->setText(FailedLineHtml(*failedLine_, taskProcessingInfoLabel->font(), room));
    return;
  }
  if (taskProcessingInfoLabel->textFormat() != Qt::PlainText) return;
  // A line narrower than its text drops its last parts whole rather than show half a figure.
  QString shown = statusPlain_;
  // Begins from the whole line each time, so parts dropped while the strip was narrow come back
  // when it widens.
  taskProcessingInfoLabel->setText(shown);
  // Drops one part from the end per turn. "A\t\tB\t\tC | D" loses D, then C, then B. When no
  // separator is left the loop ends, so A stays even if it is wider than the frame.
  while (taskProcessingInfoLabel->sizeHint().width() > status.width()) {
    const int cut = std::max(shown.lastIndexOf(QStringLiteral("\t\t")), shown.lastIndexOf(QStringLiteral(" | ")));
    if (cut <= 0) break;
    shown.truncate(cut);
    taskProcessingInfoLabel->setText(shown);
  }
}

void ZTVideoTaskView::updateTaskModelInfo(const QString& model, double x) {
  ZTLogPrint(1, kLogSource, __LINE__, "model : %s, download progress: %.2lf", qPrintable(model), x);
  ZTCutCornerProgressLabel* chip = chipOfStep(videoTask_ ? videoTask_->processingStep() : 0);
  // x is a percentage, so 40 fills the chip to 0.4.
  chip->setProgress(x * 0.01);
  // At 100 the download is over: the fill is emptied, and the orange text marks the model instead.
  // Without a task the chip is that of step 0.
  if (x >= 100) {
    chip->setProgress(0);
    chip->setTextColor(Named("ApplicationThemeColorOrange"));
  }
}

void ZTVideoTaskView::updateOperationButtonState(qint64 s) {
  taskOperationButton->setEnabled(true);
  // The state label follows the button here, so a status change needs only this one call for both.
  updateTaskStateLabelForStatus(s);
  // What a status gives the button. The three middle entries are names of colours, not of image
  // files: they go through Named, and ButtonBackground draws the images from them.
  struct Look {
    const char* title;
    const char* normal;
    const char* over;
    const char* down;
    bool enabled;
  };
  // The look for a status the switch does not know: a "Stop" that can't be clicked.
  static const Look kNormal{"Stop", "TaskOperationNormalBGNor", "TaskOperationNormalBGNor", "TaskOperationNormalBGNor", false};
  Look look = kNormal;
  switch (s) {
    case 0:
    case 7: look = {"Modify", "TaskOperationNormalBGNor", "TaskOperationNormalBGNor", "TaskOperationNormalBGNor", true}; break;
    case 1: look = {"Stop", "TaskOperationCancelBGNor", "TaskOperationCancelBGOn", "TaskOperationCancelBGDown", true}; break;
    case 2:
    case 3:
    case 4:
    case 11: look = {"Pause", "TaskOperationStopBGNor", "TaskOperationStopBGOn", "TaskOperationStopBGDown", true}; break;
    case 5: look = {"Stop", "TaskOperationNormalBGNor", "TaskOperationNormalBGNor", "TaskOperationNormalBGNor", true}; break;
    case 6:
    case 9: look = {"Resume", "TaskOperationNormalBGNor", "TaskOperationNormalBGNor", "TaskOperationNormalBGNor", true}; break;
    case 8: look = {"Pause", "TaskOperationNormalBGNor", "TaskOperationNormalBGNor", "TaskOperationNormalBGNor", false}; break;
    case 10: look = {"Open", "TaskOperationOpenBGNor", "TaskOperationOpenBGOn", "TaskOperationOpenBGDown", true}; break;
    case 12: look = {"Apply", "TaskOperationNormalBGNor", "TaskOperationNormalBGNor", "TaskOperationNormalBGNor", true}; break;
    default: break;
  }
  taskOperationButton->setEnabled(look.enabled);
  // The images are drawn at the button's present size. ButtonBackground has the size in its key,
  // so rows with equal buttons share them.
  const QSizeF size = taskOperationButton->size();
  taskOperationButton->setNormalImage(ButtonBackground(Named(look.normal), size));
  taskOperationButton->setImage(ButtonBackground(Named(look.normal), size));
  taskOperationButton->setMouseoverImage(ButtonBackground(Named(look.over), size));
  taskOperationButton->setAlternateImage(ButtonBackground(Named(look.down), size));
  taskOperationButton->setupTitle(ZTLocalizedString(look.title), Named("ButtonTitleColorNor"));
}

// ---- hover and clicks ---------------------------------------------------------------------

void ZTVideoTaskView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  trashButton->show();
  // Puts the trash on top of the other children it may overlap, so it is drawn whole and gets the
  // click.
  trashButton->raise();
  // taskStatus is asked here, not the status the row displays. In its states 4 and 5 the status
  // line keeps its own colour; a row without a task counts as 0 and is recoloured.
  const qint64 engine = videoTask_ ? videoTask_->taskStatus() : 0;
  if (engine != 4 && engine != 5) SetLabelColour(taskProcessingInfoLabel, Qt::white);
}

void ZTVideoTaskView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  trashButton->hide();
  const qint64 engine = videoTask_ ? videoTask_->taskStatus() : 0;
  // The same two states are left out as on entering, so a line that hovering did not turn white is
  // not repainted in the default colour.
  if (engine != 4 && engine != 5) SetLabelColour(taskProcessingInfoLabel, Named("TaskInfoTextColor"));
}

void ZTVideoTaskView::mousePressEvent(QMouseEvent* event) {
  // Alt with any mouse button counts as a right click.
  if (event->button() == Qt::RightButton || (event->modifiers() & Qt::AltModifier)) rightMouseDown(event);
  // QWidget's handler ignores the press, which then goes on to the parent, so the list around the
  // row hears of it as well.
  QWidget::mousePressEvent(event);
}

void ZTVideoTaskView::rightMouseDown(QMouseEvent* event) {
  if (!menu_ && delegate_) menu_ = delegate_->menuForTaskCellView(this);
  eventView->setMenu(menu_);
  // The delayed call holds the menu weakly and does not use the row, so either may be gone when
  // the timer fires.
  QPointer<QMenu> menu = menu_;
  const QPoint at = event->globalPosition().toPoint();
  if (menu) {
    QTimer::singleShot(0, menu, [menu, at] {
      if (menu) menu->popup(at);
    });
  }
}

// ---- shake ------------------------------------------------------------------------------

void ZTVideoTaskView::startShakeAnimationWithTimes(qint64 times) {
  if (times <= 0) return;
  shakeCount_ = times;
  isShaking_ = true;
  // Every step is offset from this frame and not from where the row happens to be, so the shifts
  // do not add up and the last move ends where the shake began.
  originalFrame_ = geometry();
  doShakeAnimation();
}

void ZTVideoTaskView::animateTo(const QRect& frame, std::function<void()> done) {
  auto* animation = new QPropertyAnimation(this, "geometry", this);
  animation->setDuration(50);
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  // No start value is given, so Qt starts from the present geometry and each move continues from
  // where the one before it ended.
  animation->setEndValue(frame);
  // Runs when the move reaches its end. An empty function is allowed: the last move back passes
  // one.
  connect(animation, &QPropertyAnimation::finished, this, [done = std::move(done)] {
    if (done) done();
  });
  shakeAnimation_ = animation;
  // The animation deletes itself once it has finished or been stopped, so nothing else has to free
  // it.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// One shake goes 2 pixels left and then 2 right, each move started by the end of the one before.
// Three shakes make six moves and a return, 7 × 50 = 350 ms in all.
void ZTVideoTaskView::doShakeAnimation() {
  if (shakeCount_ < 1) {
    stopShakeAnimation();
    return;
  }
  animateTo(originalFrame_.translated(-2, 0), [this] {
    animateTo(originalFrame_.translated(2, 0), [this] {
      --shakeCount_;
      // isShaking_ is tested along with the count, so a shake that was called off goes home
      // instead of starting another round.
      if (isShaking_ && shakeCount_ > 0) doShakeAnimation();
      else animateTo(originalFrame_, {});
    });
  });
}

void ZTVideoTaskView::stopShakeAnimation() {
  // Both values are cleared before the animation is stopped, so a callback that still runs starts
  // no further shake.
  isShaking_ = false;
  shakeCount_ = 0;
  if (shakeAnimation_) shakeAnimation_->stop();
}

// ---- drawing ------------------------------------------------------------------------------

void ZTVideoTaskView::setProgress(double progress) {
  progress_ = progress;
  // update() only schedules a paint. A status that sets the progress to 0 and then to its real
  // value is therefore painted once, with the last one.
  update();
}

void ZTVideoTaskView::setBordered(bool bordered) {
  bordered_ = bordered;
  update();
}

QRectF ZTVideoTaskView::drawingRect() const {
  const double iw = innerShadowOffset.width(), ih = innerShadowOffset.height();
  const double ow = outerShadowOffset.width(), oh = outerShadowOffset.height();
  const double lw = std::max({0.0, -iw, -ow});
  const double rw = std::max({0.0, iw, ow});
  const double ph = std::max({0.0, ih, oh});
  const double nh = std::max({0.0, -ih, -oh});
  // Room is left on the sides the shadows fall to, plus a fixed 6 on the left only. With offsets
  // (-1, 1) and (0, -1), a row of 1000 by 90 gives x 7, y 1, width 993 and height 88.
  return QRectF(6 + lw, ph, width() - 6 - lw - rw, height() - ph - nh);
}

void ZTVideoTaskView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // From here on y counts upward, as in the layout: in a row 90 high, y = 10 is drawn 80 below the
  // top. d.y() is therefore the card's lower edge, and progressHeight is measured up from it.
  painter.translate(0, height());
  painter.scale(1, -1);
  const QRectF d = drawingRect();
  const double r = cornerRadius;
  QPainterPath card;
  card.addRoundedRect(d, r, r);
  // Each layer is painted over the one before, so the order from card to border matters. An
  // invalid colour switches its layer off.
  if (mainBackground.isValid()) painter.fillPath(card, mainBackground);
  ZTBandShape band;
  band.x = d.x();
  band.y = d.y();
  band.w = d.width();
  band.radius = r;
  band.height = progressHeight;
  band.back = backOffset;
  band.lower = lowerOffset;
  band.transition = transitionOffset;
  const double xs = band.slopeStart();
  if (progressBackground.isValid()) {
    const QPainterPath path = ZTBandBackgroundPath(band);
    painter.fillPath(path, progressBackground);
    // Darkens the band downward, from clear at its upper edge to 20 percent black (51 of 255) at
    // the card's lower edge.
    QLinearGradient shade(QPointF(0, d.y() + progressHeight), QPointF(0, d.y()));
    shade.setColorAt(0, Qt::transparent);
    shade.setColorAt(1, QColor(0, 0, 0, 51));
    painter.fillPath(path, shade);
  }
  // A dark and a light column side by side look like a groove that divides the card. Both begin
  // above the band and run to the card's top.
  painter.fillRect(QRectF(xs - 1, d.y() + progressHeight, 1, d.height() - progressHeight), QColor(0, 0, 0, 77));
  painter.fillRect(QRectF(xs, d.y() + progressHeight, 1, d.height() - progressHeight), QColor(255, 255, 255, 15));
  if (progressRectTintColor.isValid() && progress_ > 0) painter.fillPath(ZTBandFillPath(band, progress_), progressRectTintColor);
  if (progressInnerShadowColor.isValid() && progress_ > 0) {
    // Built for a progress of 1 whatever progress_ is, so this edge follows the whole band. The
    // vertical piece then carries it up along the divider.
    QPainterPath edge = ZTBandFillLinePath(band, 1);
    edge.moveTo(xs, d.y() + progressHeight);
    edge.lineTo(xs, d.y() + d.height());
    painter.strokePath(edge, QPen(progressInnerShadowColor, 1));
  }
  if (progressLineTintColor.isValid() && progress_ > 0) {
    painter.strokePath(ZTBandFillLinePath(band, progress_), QPen(progressLineTintColor, 1));
  }
  // Painted last so that no other layer covers it. The pen is centred on the card's outline, so
  // one of its 2 pixels lies outside the card.
  if (borderColor.isValid() && bordered_) painter.strokePath(card, QPen(borderColor, 2));
}
