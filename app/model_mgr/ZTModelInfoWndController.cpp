/*
 * Builds a dialog of fixed size from plain labels, one block per model style plus one for the x1
 * scale, then places it, shows it and lets its background be dragged. The widgets are created in
 * windowDidLoad, and setX1GuideURL uses three of them, so a guide address can be set only after
 * loading. showWindow returns at once and leaves a modal window behind. A drag is handed to the
 * window manager where it accepts one; otherwise dragOffset_ carries the grip from the press
 * through the moves to the release.
 */
#include "model_mgr/ZTModelInfoWndController.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTOpenLink.h"

namespace {

// Qt labels guess by default whether a text is rich text; fixing the format to plain shows any
// markup in a translation literally.
QLabel* MakeLabel(QWidget* parent, const QString& text, bool wrap = false) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  return label;
}

// The badge behind a style's title: the label's width + 13 by 20, the label at (4, 2).
QWidget* Badge(QWidget* parent, QLabel*& label, const QString& text) {
  auto* badge = new QWidget(parent);
  label = MakeLabel(badge, text);
  // A new label has no useful width until it is sized to its text, so this must precede the
  // reading of width. A text 80 wide gives a badge 93 wide and a label from x 4 to 89, which
  // leaves 4 free on the right.
  label->adjustSize();
  const int width = label->width();
  badge->setFixedSize(width + 13, 20);
  label->setGeometry(4, 2, width + 5, 16);
  // A plain child widget does not paint its palette's Window colour by itself; without this the
  // badge would have no background.
  badge->setAutoFillBackground(true);
  QPalette palette = badge->palette();
  palette.setColor(QPalette::Window, ZTThemeColor(QStringLiteral("OptionParamsBackground"), QColor(0x2A, 0x2A, 0x2E)));
  badge->setPalette(palette);
  return badge;
}

// The width the descriptions wrap to.
constexpr int kTextWidth = 440;

}  // namespace

// Called from this body, loadWindow reaches this class's overrides through virtual calls; from the
// base's constructor it would not.
ZTModelInfoWndController::ZTModelInfoWndController(QWidget* parent) : ZTThemeWindowController(parent) { loadWindow(); }

void ZTModelInfoWndController::windowDidLoad() {
  ZTThemeWindowController::windowDidLoad();
  // A title bar with the close button only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  // The window follows the layout's size hint and cannot be resized by hand, so it also shrinks or
  // grows when the guide line is hidden or shown.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  setWindowTitle(ZTLocalizedString("AI Model Information"));
  modelInfoTitleLabel = MakeLabel(this, ZTLocalizedString("AI Model Information"));
  layout->addWidget(modelInfoTitleLabel);

  // Adds one block: badge and summary in a row, the wrapped description below. The label pointers
  // are taken by reference because the lambda fills the members passed to it.
  auto section = [&](QLabel*& title, const QString& titleText, QLabel*& summary, const char* summaryText,
                     QLabel*& description, const QString& descriptionText) {
    auto* row = new QHBoxLayout;
    row->addWidget(Badge(this, title, titleText));
    summary = MakeLabel(this, ZTLocalizedString(summaryText));
    row->addWidget(summary, 1);
    layout->addLayout(row);
    description = MakeLabel(this, descriptionText, true);
    // The height of a wrapped label depends on its width, so the width is fixed for the layout to
    // find one definite size.
    description->setFixedWidth(kTextWidth);
    layout->addWidget(description);
  };
  section(moreDetailModelTitleLabel, ZTLocalizedString("vuVezoru-DA  v3"), moreDetailSummaryLabel, "Generate more details",
          moreDetailDescriptionLabel,
          ZTLocalizedString("Combines diffusion and GAN techniques to remove blur and noise, and is strongest on fine "
                            "textures such as hair, flowers and plants. Suits daylight outdoor scenes, nature and "
                            "portraits. Upscales 1x, 2x and 4x. [ Diffusion + GAN ]"));
  section(smoothModelTitleLabel, ZTLocalizedString("Dirozi-VO  v3"), smoothSummaryLabel, "Eliminate flaws for video",
          smoothDescriptionLabel,
          ZTLocalizedString("Pure diffusion for balanced, natural removal of blur and noise. Suits people, indoor light "
                            "and moderate flaws. Upscales 1x, 2x and 4x. [ Diffusion ]"));
  section(photoModelTitleLabel, ZTLocalizedString("rozavAderu vHQ"), photoSummaryLabel, "Optimized for low-light denoising",
          photoDescriptionLabel,
          ZTLocalizedString("Combines diffusion and GAN with a focus on removing noise from very dark scenes. Slower than "
                            "the other styles. Upscales 2x only. [ Diffusion + GAN ]"));
  section(x1ModelTitleLabel, QStringLiteral("x1"), x1SummaryLabel, "Instructions for using x1 scaling", x1DescriptionLabel,
          ZTLocalizedString("Enhance video quality without changing the original video resolution. Ideal for improving "
                            "low-quality videos that don't need upscaling."));

  auto* guide = new QHBoxLayout;
  guide->setSpacing(0);
  x1LearnMoreLabel = MakeLabel(this, ZTLocalizedString("To learn more, "));
  x1LearnLinkButton = new QPushButton(ZTLocalizedString("see guide"), this);
  x1LearnLinkButton->setFlat(true);
  // Push buttons in a dialog are auto-default and would answer the Enter key; this keeps Enter
  // from opening the guide.
  x1LearnLinkButton->setAutoDefault(false);
  connect(x1LearnLinkButton, &QPushButton::clicked, this, &ZTModelInfoWndController::x1learnMoreButtonAction);
  hereLabel = MakeLabel(this, ZTLocalizedString("here."));
  guide->addWidget(x1LearnMoreLabel);
  guide->addWidget(x1LearnLinkButton);
  guide->addWidget(hereLabel);
  guide->addStretch();
  layout->addLayout(guide);
  // Hides the guide line from the start. It must stay after the creation of the two labels and the
  // button, which it dereferences.
  setX1GuideURL(QString());
}

int ZTModelInfoWndController::showWindow() {
  loadWindow();
  const QWidget* holder = parentWidget();
  const QScreen* screen = holder ? holder->screen() : QGuiApplication::primaryScreen();
  // Read before show, which would make isVisible true. A window already on screen keeps the place
  // the user dragged it to and is only brought to the front.
  const bool place = !isVisible() && screen;
  // Works on the frame, title bar included, since move sets the frame's corner. In a free area of
  // 1920 by 1040 at the origin, a frame of 480 by 600 lands at (720, 220).
  auto centre = [&] {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  };
  if (place) {
    adjustSize();
    centre();
  }
  // Window modality, not a nested event loop: the loading's end that opens it must return.
  setWindowModality(Qt::ApplicationModal);
  show();
  // Shown, it has its frame.
  if (place) centre();
  raise();
  activateWindow();
  return 0;
}

void ZTModelInfoWndController::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    ZTThemeWindowController::mousePressEvent(event);
    return;
  }
  // The window manager moves it where it offers to (and keeps it on its screens).
  if (windowHandle() && windowHandle()->startSystemMove()) return;
  // Reached only when no system move began. With the pointer at (500, 400) and the window at (300,
  // 250) the grip is (200, 150); a pointer at (520, 410) then moves the window to (320, 260).
  dragOffset_ = event->globalPosition().toPoint() - pos();
}

void ZTModelInfoWndController::mouseMoveEvent(QMouseEvent* event) {
  // Testing the held button as well keeps a grip left over from an unseen release from moving the
  // window.
  if (dragOffset_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - *dragOffset_);
    return;
  }
  ZTThemeWindowController::mouseMoveEvent(event);
}

void ZTModelInfoWndController::mouseReleaseEvent(QMouseEvent* event) {
  dragOffset_.reset();
  ZTThemeWindowController::mouseReleaseEvent(event);
}

void ZTModelInfoWndController::setX1GuideURL(const QString& url) {
  x1GuideURL_ = url;
  // The product has no guide pages yet: the line shows only with one to open.
  const bool shown = !url.isEmpty();
  x1LearnMoreLabel->setVisible(shown);
  x1LearnLinkButton->setVisible(shown);
  hereLabel->setVisible(shown);
}

void ZTModelInfoWndController::x1learnMoreButtonAction() {
  // The action is public and can be called while its button is hidden, so the empty address is
  // checked here too.
  if (!x1GuideURL_.isEmpty()) ZTOpenTrackedLinkClick(x1GuideURL_, QString());
}
