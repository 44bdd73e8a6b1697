/*
 * Shows one shared tooltip bubble with a title, a text and an optional link next to a control.
 * showTips has the view measure its content, picks a frame and an arrow side from the free room
 * around the control, then places and shows the window. Painting and clicks share EntryRects, so
 * the link is hit where it is drawn. The pointer leaving the bubble leads to hiddenTips after a
 * delay, while the timer, focus and application state changes and closing windows call
 * tipsOwnerLostFocus. Rectangles here are mostly upward, where top() of a QRectF is the lower
 * edge.
 */
#include "JTooltipController.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTOpenLink.h"
#include "ZTDrawing.h"
#include "ZTViewGeometry.h"

namespace {

constexpr double kSystemFontPx = 13;
constexpr double kEntryGap = 7;
constexpr double kTextMargin = 10;
constexpr double kArrowBase = 14;
constexpr double kArrowDepth = 10;
constexpr double kCornerRadius = 5;
constexpr double kCornerControl = 2.24;
constexpr int kHideCheckMs = 3000;
constexpr int kExitHideDelayMs = 500;

constexpr int kWrapFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

// The primary screen's height: global rectangles flip about it to the upward screen system.
double ScreenFlipHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 0;
  const QRect g = screen->geometry();
  return g.y() + g.height();
}

}  // namespace

// ---- JTooltipView ----

JTooltipView::JTooltipView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
}

// buildTips measures with this font and paintEvent draws with it; if the two differed, the text
// would no longer fit the measured size.
QFont JTooltipView::EntryFont(bool bold) const {
  QFont font = QApplication::font();
  font.setPixelSize(int(kSystemFontPx));
  font.setBold(bold);
  return font;
}

void JTooltipView::setTipsContent(const QJsonObject& tip) {
  tipsContent_ = tip;
  buildTips();
}

void JTooltipView::setPointer(int side, double position) {
  pointer_ = side;
  pointerPos_ = position;
  update();
}

void JTooltipView::buildTips() {
  entries_.clear();
  const QString title = tipsContent_.value(QStringLiteral("title")).toString();
  const QString content = tipsContent_.value(QStringLiteral("content")).toString();
  const QString link = tipsContent_.value(QStringLiteral("link_mac")).toString();
  const QString linkTitle = tipsContent_.value(QStringLiteral("link_title")).toString();
  const bool hasLink = !link.isEmpty() && !linkTitle.isEmpty();

  const QFontMetricsF bold(EntryFont(true)), regular(EntryFont(false));
  // The title and the link set the width; the content wraps to it.
  double t = bold.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, title).width();
  if (hasLink)
    t = std::max(t, regular.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, linkTitle).width());
  // A title 180 wide gives 240, and one 500 wide gives 300 and then wraps. The heights below must
  // be measured with this final width.
  t = std::max(std::min(t, 300.0), 240.0);
  textWidth_ = t;

  auto measure = [&](const QString& text, bool isBold) {
    const QFontMetricsF& metrics = isBold ? bold : regular;
    return QSizeF(t, metrics.boundingRect(QRectF(0, 0, t, 1e6), kWrapFlags, text).height());
  };
  entries_.append({title, true, measure(title, true), {}});
  entries_.append({content, false, measure(content, false), {}});
  const QUrl url(link, QUrl::StrictMode);
  // A link needs both its address and its title, and the address must parse strictly and name a
  // scheme. Otherwise the tip has just the title and the content, which are appended even when
  // empty.
  if (hasLink && url.isValid() && !url.scheme().isEmpty()) entries_.append({linkTitle, false, measure(linkTitle, false), url});

  double total = 0;
  for (const Entry& entry : entries_) total += entry.size.height();
  // Two entries are present at the least, so there is at least one gap. Heights of 16 and 48 give
  // 71, and with text 240 wide the best size is 260 x 91.
  total += kEntryGap * double(entries_.size() - 1);
  bestStrSize_ = QSizeF(t + 2 * kTextMargin, total + 2 * kTextMargin);
}

QRectF JTooltipView::getDisplayStrRect() const {
  // CalculatorTooltipWindowFrame makes the window 10 wider and 20 taller than the best size. With
  // the arrow at the top or bottom, 5 on each side and 10 for the arrow come off again, so a 270 x
  // 111 window leaves a 260 x 91 bubble.
  QRectF r = QRectF(0, 0, width(), height()).adjusted(5, 5, -5, -5);
  switch (pointer_) {
    case kTop:
      r.setBottom(r.bottom() - kArrowDepth);  // upward: the top edge is the larger y
      break;
    case kBottom:
      r.setTop(r.top() + kArrowDepth);
      break;
    case kLeft:
      r.setLeft(r.left() + kArrowDepth);
      break;
    default:
      r.setRight(r.right() - kArrowDepth);
      break;
  }
  return r;
}

// Stacks the entries downward from the bubble's upper edge, one rectangle per entry in the same
// order, so callers can index both lists with one i.
QList<QRectF> JTooltipView::EntryRects() const {
  QList<QRectF> rects;
  const QRectF bubble = getDisplayStrRect();
  double top = bubble.bottom() - kTextMargin;  // upward: bottom() is the top edge
  for (const Entry& entry : entries_) {
    rects.append(QRectF(bubble.x() + kTextMargin, top - entry.size.height(), entry.size.width(), entry.size.height()));
    top -= entry.size.height() + kEntryGap;
  }
  return rects;
}

void JTooltipView::paintEvent(QPaintEvent*) {
  const double h = height();
  const QRectF r = getDisplayStrRect();
  const double x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom();
  const double c = kCornerControl, rad = kCornerRadius, half = kArrowBase / 2, p = pointerPos_;
  // Clockwise from the top-left corner; the arrow side breaks its edge with a triangle.
  QPainterPath path;
  path.moveTo(x0, y1 - rad);
  path.cubicTo(x0, y1 - rad + c, x0 + rad - c, y1, x0 + rad, y1);
  if (pointer_ == kTop) {
    path.lineTo(p - half, y1);
    path.lineTo(p, y1 + kArrowDepth);
    path.lineTo(p + half, y1);
  }
  path.lineTo(x1 - rad, y1);
  path.cubicTo(x1 - rad + c, y1, x1, y1 - rad + c, x1, y1 - rad);
  if (pointer_ == kRight) {
    path.lineTo(x1, p + half);
    path.lineTo(x1 + kArrowDepth, p);
    path.lineTo(x1, p - half);
  }
  path.lineTo(x1, y0 + rad);
  path.cubicTo(x1, y0 + rad - c, x1 - rad + c, y0, x1 - rad, y0);
  if (pointer_ == kBottom) {
    path.lineTo(p + half, y0);
    path.lineTo(p, y0 - kArrowDepth);
    path.lineTo(p - half, y0);
  }
  path.lineTo(x0 + rad, y0);
  path.cubicTo(x0 + rad - c, y0, x0, y0 + rad - c, x0, y0 + rad);
  if (pointer_ == kLeft) {
    path.lineTo(x0, p - half);
    path.lineTo(x0 - kArrowDepth, p);
    path.lineTo(x0, p + half);
  }
  path.closeSubpath();

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Blending a transparent colour over old pixels would change nothing, so Source mode is used to
  // replace them.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  ZTFlip(painter, h);
  painter.setBrush(ZTNamedColor(QStringLiteral("CommonTooltipBG")));
  painter.setPen(QPen(ZTNamedColor(QStringLiteral("CommonTooltipBD")), 1));
  painter.drawPath(path);

  const QList<QRectF> rects = EntryRects();
  painter.setPen(ZTNamedColor(QStringLiteral("CommonTooltipFG")));
  for (int i = 0; i < entries_.size(); ++i) {
    QFont font = EntryFont(entries_[i].bold);
    font.setUnderline(!entries_[i].url.isEmpty());
    painter.setFont(font);
    ZTDrawTextUpward(painter, entries_[i].text, rects[i], h, kWrapFlags);
  }
}

void JTooltipView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  mouseEntered_ = true;
}

void JTooltipView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  mouseEntered_ = false;
  emit mouseExited();
}

void JTooltipView::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF p = ZTFromQtPoint(event->position(), height());
  const QList<QRectF> rects = EntryRects();
  for (int i = 0; i < entries_.size(); ++i) {
    if (entries_[i].url.isEmpty() || !ZTPointInRect(p, rects[i])) continue;
    ZTOpenTrackedLinkClick(entries_[i].url.toString(), QStringLiteral("tips"));
    return;
  }
}

// ---- JTooltipController ----

JTooltipController& JTooltipController::Instance() {
  // Never destroyed: its window must not outlive the application object's teardown order.
  static JTooltipController* controller = new JTooltipController;
  return *controller;
}

JTooltipController::JTooltipController() {
  view_ = new JTooltipView;
  view_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
  // Showing the tip must not take the focus from the owner's window, because a focus change calls
  // tipsOwnerLostFocus.
  view_->setAttribute(Qt::WA_ShowWithoutActivating);
  view_->setAttribute(Qt::WA_TranslucentBackground);
  view_->resize(200, 140);
  connect(view_, &JTooltipView::mouseExited, this, &JTooltipController::mouseExitNotification);

  autoHiddenTimer_ = new QTimer(this);
  autoHiddenTimer_->setInterval(kHideCheckMs);
  connect(autoHiddenTimer_, &QTimer::timeout, this, &JTooltipController::tipsOwnerLostFocus);

  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) tipsOwnerLostFocus();
  });
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
    // A null window means that no window of the application has the focus; leaving the application
    // is covered by the state handler above.
    if (window) tipsOwnerLostFocus();
  });
  qApp->installEventFilter(this);
}

// Installed on the application, so it sees the events of other objects too, and it returns false
// throughout so that none is consumed. Child widgets that close are passed over; only windows
// count.
bool JTooltipController::eventFilter(QObject* watched, QEvent* event) {
  // Any window closing may have owned the tip.
  if (event->type() == QEvent::Close && watched != view_ && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->isWindow())
    tipsOwnerLostFocus();
  return false;
}

// Prefers a place above the control, then below, then to the right, then to the left. Above or
// below needs more than 10 free on both sides of the control and more height than the tip takes. A
// 40 x 20 control at (500, 400) on a 1440 x 900 screen with a best size of 260 x 91 gives a 270 x
// 111 frame at (385, 420), with the arrow on its bottom edge at 135.
ZTTipPlacement JTooltipController::CalculatorTooltipWindowFrame(const QRectF& c, const QRectF& v,
                                                               const QSizeF& best) {
  // Upward terms: QRectF's top() is the lower edge and bottom() the upper one.
  const double w = best.width() + 10, h = best.height() + 20;
  const double needed = best.height() + 20;
  const bool sideRoom = c.left() - v.left() > 10 && v.right() - c.right() > 10;
  ZTTipPlacement placement;
  double x = 0, y = 0;
  if (sideRoom && (v.bottom() - c.bottom() > needed || c.top() - v.top() > needed)) {
    x = c.center().x() - w / 2;
    if (v.bottom() - c.bottom() > needed) {
      y = c.bottom();
      placement.pointer = JTooltipView::kBottom;
    } else {
      y = c.top() - h;
      placement.pointer = JTooltipView::kTop;
    }
    placement.pointerPos = w / 2;
    if (x < 0) {
      // The arrow moves against the frame's shift, so it still points at the control's centre.
      // With that centre at x = 60 and w = 270, x goes from -75 to 0 and the arrow from 135 to 60.
      placement.pointerPos += x;
      x = 0;
    }
    if (x + w > v.right()) {
      const double overflow = x + w - v.right();
      x -= overflow;
      placement.pointerPos += overflow;
    }
  } else {
    if (v.right() - c.right() > best.width()) {
      x = c.right();
      placement.pointer = JTooltipView::kLeft;
    } else {
      x = c.left() - w;
      placement.pointer = JTooltipView::kRight;
    }
    y = c.center().y() - h / 2;
    placement.pointerPos = h / 2;
  }
  placement.frame = QRectF(x, y, w, h);
  return placement;
}

void JTooltipController::showTips(const QJsonObject& entry, const QRect& screenFrame, QWidget* responder) {
  if (entry.isEmpty() || !view_) return;
  // The content goes first: bestStrSize() is computed from it, the placement depends on that size,
  // and the arrow and geometry depend on the placement.
  view_->setTipsContent(entry);
  const double flip = ScreenFlipHeight();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRectF visible = screen ? ZTFromQtRect(QRectF(screen->availableGeometry()), flip) : QRectF();
  const ZTTipPlacement placement =
      CalculatorTooltipWindowFrame(ZTFromQtRect(QRectF(screenFrame), flip), visible, view_->bestStrSize());
  view_->setPointer(placement.pointer, placement.pointerPos);
  view_->setGeometry(ZTToQtRect(placement.frame, flip).toRect());
  if (responder && responder->window()->windowHandle()) {
    // winId() forces the native window into being; before the first show windowHandle() could
    // still be null.
    view_->winId();
    view_->windowHandle()->setTransientParent(responder->window()->windowHandle());
  }
  view_->show();
  view_->raise();
  view_->update();
  autoHiddenTimer_->start();
}

bool JTooltipController::isShowing() const { return view_ && view_->isVisible(); }

void JTooltipController::mouseExitNotification() {
  // The half second lets the pointer come back: the flag is read when the delay ends, not when it
  // starts.
  QTimer::singleShot(kExitHideDelayMs, this, [this] {
    if (view_ && !view_->isMouseEntered()) hiddenTips();
  });
}

void JTooltipController::hiddenTips() {
  // While the pointer is over the tip or mouseInControl_ is set the tip stays, and the timer keeps
  // running because the stop below is not reached.
  if (!isShowing() || view_->isMouseEntered() || mouseInControl_) return;
  if (view_->windowHandle()) view_->windowHandle()->setTransientParent(nullptr);
  view_->hide();
  autoHiddenTimer_->stop();
}
