#include "model_mgr/ZTModelInfoWndController.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTOpenLink.h"

namespace {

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
  label->adjustSize();
  const int width = label->width();
  badge->setFixedSize(width + 13, 20);
  label->setGeometry(4, 2, width + 5, 16);
  badge->setAutoFillBackground(true);
  QPalette palette = badge->palette();
  palette.setColor(QPalette::Window, ZTThemeColor(QStringLiteral("OptionParamsBackground"), QColor(0x2A, 0x2A, 0x2E)));
  badge->setPalette(palette);
  return badge;
}

// Between the opener and the panel.
constexpr int kPanelGap = 6;
constexpr int kPointerCheckMs = 200;

QRect GlobalRect(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

}  // namespace

ZTModelInfoWndController::ZTModelInfoWndController(QWidget* parent) : ZTThemeWindowController(parent) { loadWindow(); }

void ZTModelInfoWndController::windowDidLoad() {
  ZTThemeWindowController::windowDidLoad();
  setWindowFlags(windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
  auto* layout = new QVBoxLayout(this);
  setWindowTitle(ZTLocalizedString("AI Model Information"));
  modelInfoTitleLabel = MakeLabel(this, ZTLocalizedString("AI Model Information"));
  layout->addWidget(modelInfoTitleLabel);

  auto section = [&](QLabel*& title, const QString& titleText, QLabel*& summary, const char* summaryText,
                     QLabel*& description, const QString& descriptionText) {
    auto* row = new QHBoxLayout;
    row->addWidget(Badge(this, title, titleText));
    summary = MakeLabel(this, ZTLocalizedString(summaryText));
    row->addWidget(summary, 1);
    layout->addLayout(row);
    description = MakeLabel(this, descriptionText, true);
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
  connect(x1LearnLinkButton, &QPushButton::clicked, this, &ZTModelInfoWndController::x1learnMoreButtonAction);
  hereLabel = MakeLabel(this, ZTLocalizedString("here."));
  guide->addWidget(x1LearnMoreLabel);
  guide->addWidget(x1LearnLinkButton);
  guide->addWidget(hereLabel);
  guide->addStretch();
  layout->addLayout(guide);
  setX1GuideURL(QString());
}

void ZTModelInfoWndController::showBeside(QWidget* opener) {
  opener_ = opener;
  if (!pointerCheck_) {
    setModal(false);
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    pointerCheck_ = new QTimer(this);
    pointerCheck_->setInterval(kPointerCheckMs);
    connect(pointerCheck_, &QTimer::timeout, this, &ZTModelInfoWndController::FollowPointer);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state != Qt::ApplicationActive) hide();
    });
  }
  adjustSize();
  const QRect anchor = opener ? GlobalRect(opener) : QRect(QCursor::pos(), QSize(1, 1));
  const QScreen* screen = opener ? opener->screen() : QGuiApplication::primaryScreen();
  const QRect room = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size());
  int x = anchor.left() - kPanelGap - width();
  if (x < room.left()) x = std::min(anchor.right() + 1 + kPanelGap, room.right() + 1 - width());
  const int y = std::clamp(anchor.center().y() - height() / 2, room.top(), std::max(room.top(), room.bottom() + 1 - height()));
  move(std::max(x, room.left()), y);
  if (opener && opener->window()->windowHandle()) {
    winId();
    windowHandle()->setTransientParent(opener->window()->windowHandle());
  }
  shownAt_ = QCursor::pos();
  show();
  raise();
  qApp->installEventFilter(this);
  pointerCheck_->start();
}

bool ZTModelInfoWndController::keepsPanel(const QPoint& global) const {
  const QRect panel = frameGeometry();
  if (panel.contains(global)) return true;
  if (!opener_ || !opener_->isVisible()) return false;
  const QRect anchor = GlobalRect(opener_);
  if (anchor.contains(global)) return true;
  // The way across the gap, as high as the opener where the two face each other.
  const int top = std::max(anchor.top(), panel.top()), bottom = std::min(anchor.bottom(), panel.bottom());
  const int left = std::min(anchor.right(), panel.right()), right = std::max(anchor.left(), panel.left());
  return top <= bottom && QRect(QPoint(left, top), QPoint(right, bottom)).contains(global);
}

void ZTModelInfoWndController::FollowPointer() {
  const QPoint pointer = QCursor::pos();
  if (shownAt_ && pointer == *shownAt_) return;
  shownAt_.reset();
  if (isVisible() && !keepsPanel(pointer)) hide();
}

bool ZTModelInfoWndController::eventFilter(QObject* watched, QEvent* event) {
  if (!isVisible()) return ZTThemeWindowController::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
      FollowPointer();
      break;
    case QEvent::MouseButtonPress: {
      // A click on the panel is its own (the guide link); one on the opener shows it again.
      const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      if (!frameGeometry().contains(at) && !(opener_ && GlobalRect(opener_).contains(at))) hide();
      break;
    }
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        hide();
        return true;
      }
      break;
    default:
      break;
  }
  return ZTThemeWindowController::eventFilter(watched, event);
}

void ZTModelInfoWndController::hideEvent(QHideEvent* event) {
  ZTThemeWindowController::hideEvent(event);
  if (pointerCheck_) pointerCheck_->stop();
  qApp->removeEventFilter(this);
}

// Frameless over a dark preview: an outline marks its edge.
void ZTModelInfoWndController::paintEvent(QPaintEvent* event) {
  ZTThemeWindowController::paintEvent(event);
  if (!pointerCheck_) return;
  QPainter painter(this);
  painter.setPen(ZTThemeColor(QStringLiteral("CommonMenuItemViewSubtitleColor"), QColor(0x5A, 0x5A, 0x60)));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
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
  if (!x1GuideURL_.isEmpty()) ZTOpenTrackedLinkClick(x1GuideURL_, QString());
}
