/*
 * Draws menu rows and runs their actions on a mouse press. Two separate bases, ZTMenuItemView and
 * ZEMenuItemView, share helpers that climb the parent chain to find the enclosing QMenu, so a row
 * works out its menu from where it sits. ZTMenuItemView decides at paint time whether it is
 * highlighted, while ZEMenuItemView stores a flag fed by the pointer, presses and the menu's
 * hovered signal. A ZEMenuItemView starts out invalid: it needs both setMenuItem() and
 * setValidate(true) before a press does anything.
 */
#include "ZTMenuItemView.h"

#include <QAction>
#include <QCheckBox>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

#include "LColorView.h"
#include "Utilities/ZTAssets.h"

namespace {

QFont PixelFont(int pixels) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(pixels);
  return font;
}

// Labels draw with WindowText and push buttons with ButtonText, so setting both lets one helper
// serve either kind.
void SetTextColour(QWidget* w, const QColor& colour) {
  QPalette colours = w->palette();
  colours.setColor(QPalette::WindowText, colour);
  colours.setColor(QPalette::ButtonText, colour);
  w->setPalette(colours);
}

// The menu stops tracking (every menu up the chain closes), then the item runs.
void PerformItem(QWidget* view, QAction* item) {
  // Submenus are closed along with their parents, since the walk goes on to the top. The item is
  // used after that, so it must outlive the closing.
  for (QWidget* w = view->parentWidget(); w; w = w->parentWidget())
    if (auto* menu = qobject_cast<QMenu*>(w)) menu->close();
  item->trigger();
}

// The nearest menu up the chain, or null when the row sits in something else, such as a pop-up's
// list.
QMenu* EnclosingMenu(const QWidget* view) {
  for (QWidget* w = view->parentWidget(); w; w = w->parentWidget())
    if (auto* menu = qobject_cast<QMenu*>(w)) return menu;
  return nullptr;
}

// False without a menu or an item, so a row outside a QMenu depends on setItemHighlighted()
// instead.
bool ItemHighlighted(const QWidget* view, const QAction* item) {
  const QMenu* menu = EnclosingMenu(view);
  return menu && item && menu->activeAction() == item;
}

QPainterPath Rounded(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

}  // namespace

// ---- ZTMenuItemView ----

double ZTMenuItemView::BadgeWidth() {
  // An empty text counts as 20 wide, giving a badge of 40; a text 104.5 wide gives 124.5.
  const QString text = ZTLocalizedString("Custom Resolution");
  const double w = text.isEmpty() ? 20 : QFontMetricsF(PixelFont(12)).horizontalAdvance(text);
  return w + 20;
}

ZTMenuItemView::ZTMenuItemView(const QRect& frame, QWidget* parent)
    : QWidget(parent), badge_(8, 1, BadgeWidth(), 20) {
  setGeometry(frame);
  setAttribute(Qt::WA_Hover);
  titleBGView_ = new LRoundCornerColorView(this);
  titleBGView_->cornerRadius = 3;
  titleBGView_->setBackgroundColor(ZTNamedColor(QStringLiteral("ApplicationThemeColorOrange")));
  // A child of the badge, not of the row, which is why Layout() places it at 0, 0.
  titleLabel_ = new QLabel(titleBGView_);
  titleLabel_->setAlignment(Qt::AlignCenter);
  titleLabel_->setFont(PixelFont(12));
  SetTextColour(titleLabel_, Qt::black);
  subtitleLabel_ = new QLabel(this);
  subtitleLabel_->setFont(PixelFont(12));
  SetTextColour(subtitleLabel_, ZTNamedColor(QStringLiteral("CommonMenuItemViewSubtitleColor")));
  Layout();
}

// The badge's frame is upward (from the bottom edge); the subtitle sits centred beside it.
void ZTMenuItemView::Layout() {
  // Qt measures y from the top, so the upward frame is flipped: in a row 30 high the default badge
  // gets y = 30 - 1 - 20 = 9, and the subtitle (30 - 20) / 2 = 5. Fractions of the badge's frame
  // are cut off.
  const QRect badge(int(badge_.x()), int(height() - badge_.y() - badge_.height()), int(badge_.width()),
                    int(badge_.height()));
  titleBGView_->setGeometry(badge);
  titleLabel_->setGeometry(0, 0, badge.width(), badge.height());
  subtitleLabel_->setGeometry(badge.x() + badge.width() + 2, (height() - 20) / 2, 200, 20);
}

void ZTMenuItemView::setBadgeFrame(const QRectF& upward) {
  badge_ = upward;
  Layout();
}

void ZTMenuItemView::setItemHighlighted(bool highlighted) {
  if (itemHighlighted_ == highlighted) return;
  itemHighlighted_ = highlighted;
  update();
}

void ZTMenuItemView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

void ZTMenuItemView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  // The pointer counts as inside only if the application was active when it entered.
  if (QGuiApplication::applicationState() != Qt::ApplicationActive) return;
  inside_ = true;
  update();
}

void ZTMenuItemView::leaveEvent(QEvent* event) {
  inside_ = false;
  update();
  QWidget::leaveEvent(event);
}

void ZTMenuItemView::paintEvent(QPaintEvent* event) {
  // Being the current item is not enough here: the pointer must be inside as well.
  if (!inside_ || !(itemHighlighted_ || ItemHighlighted(this, menuItem_))) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(Rounded(QRectF(event->rect()).adjusted(4, 0, -4, 0), 4), ZTSystemHighlightColor());
}

// Acts on the press, not the release. Without an item the press is still accepted, so it does not
// travel on to the parent widget.
void ZTMenuItemView::mousePressEvent(QMouseEvent* event) {
  if (menuItem_) PerformItem(this, menuItem_);
  event->accept();
}

// ---- ZEMenuItemView ----

ZEMenuItemView::ZEMenuItemView(const QRect& frame, QWidget* parent) : QWidget(parent) {
  setGeometry(frame);
  setAttribute(Qt::WA_Hover);
}

void ZEMenuItemView::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  update();
}

// The flag gates painting, pressing and becoming the menu's current item; highlighted_ is left as
// it is, so a row made valid under the pointer shows its highlight at once.
void ZEMenuItemView::setValidate(bool validate) {
  validate_ = validate;
  update();
}

// Goes through the virtual setter, so an icon row also refreshes its label and icon.
void ZEMenuItemView::makeMenuItemValidate(bool validate) { setValidate(validate); }

void ZEMenuItemView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (QGuiApplication::applicationState() != Qt::ApplicationActive) return;
  setHighlighted(true);
  // The menu does not see the pointer over an item view: tell it, so the arrow keys go on from here.
  if (QMenu* menu = EnclosingMenu(this); menu && menuItem_ && validate_ && menuItem_->isEnabled())
    menu->setActiveAction(menuItem_);
}

// The menu's current item moves with the arrow keys too: only that item is highlighted.
void ZEMenuItemView::FollowMenu() {
  // A row can be shown many times and under another menu, so the previous connection is dropped
  // first; otherwise each showing would add one more. Disconnecting the empty initial connection
  // does nothing.
  disconnect(menuHovered_);
  if (QMenu* menu = EnclosingMenu(this))
    menuHovered_ = connect(menu, &QMenu::hovered, this, [this](QAction* action) {
      // A row without an item cannot be matched and keeps its state.
      if (menuItem_) setHighlighted(action == menuItem_);
    });
}

void ZEMenuItemView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Done on showing rather than in the constructor, as the row may be put into its menu only after
  // it is made.
  FollowMenu();
}

void ZEMenuItemView::leaveEvent(QEvent* event) {
  setHighlighted(false);
  QWidget::leaveEvent(event);
}

// Inset 5 pixels at both sides: a row 250 wide is filled from 5 to 245.
QRectF ZEMenuItemView::HighlightRect() const { return QRectF(rect()).adjusted(5, 0, -5, 0); }

void ZEMenuItemView::paintEvent(QPaintEvent*) {
  if (!highlighted_ || !validate_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(Rounded(HighlightRect(), 5), ZTSystemHighlightColor());
}

// PerformItem() comes last, as triggering runs whatever is connected to the item; neither the view
// nor the event is touched after it.
void ZEMenuItemView::mousePressEvent(QMouseEvent* event) {
  setHighlighted(true);
  event->accept();  // a disabled item swallows the click and the menu stays open
  if (menuItem_ && validate_) PerformItem(this, menuItem_);
}

// ---- ZTIconMenuItemView ----

ZTIconMenuItemView::ZTIconMenuItemView(const QString& title, const QImage& enabled, const QImage& disabled,
                                       QWidget* parent)
    : ZEMenuItemView(QRect(0, 0, 250, 24), parent), enabledImage(enabled), disabledImage(disabled), title_(title) {
  setupSubviews();
}

void ZTIconMenuItemView::setupSubviews() {
  titleLabel_ = new QLabel(title_, this);
  titleLabel_->setFont(PixelFont(14));
  iconView_ = new QLabel(this);
  iconView_->setFixedSize(16, 16);
  iconView_->setScaledContents(false);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(12);
  // The stretch of 1 gives the title all spare width and so keeps the icon at the right edge.
  row->addWidget(titleLabel_, 1, Qt::AlignVCenter);
  row->addWidget(iconView_, 0, Qt::AlignVCenter);
  // Needs both labels to exist. The row is not yet valid at this point, so it starts with its
  // disabled look.
  updateState();
}

QColor ZTIconMenuItemView::TertiaryLabelColour() {
  QColor colour = ZTSystemTextColor();
  colour.setAlpha(64);
  return colour;
}

void ZTIconMenuItemView::SetLabelColour(const QColor& colour) { SetTextColour(titleLabel_, colour); }

// Brings label colour and icon in line with validate(). The public images are plain members, so
// call this after replacing one. The 16 by 16 limit is multiplied by the pixel ratio because
// scaled() works in raw pixels: at ratio 2 the box is 32 by 32, and an image of 64 by 48 pixels
// becomes 32 by 24.
void ZTIconMenuItemView::updateState() {
  QImage icon;
  if (validate()) {
    SetLabelColour(ZTSystemTextColor());
    icon = enabledImage;
  } else {
    SetLabelColour(TertiaryLabelColour());
    icon = disabledImage.isNull() ? enabledImage : disabledImage;
  }
  // Scaled down proportionally only.
  if (!icon.isNull() && (icon.deviceIndependentSize().width() > 16 || icon.deviceIndependentSize().height() > 16))
    icon = icon.scaled(QSize(16, 16) * icon.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  iconView_->setPixmap(QPixmap::fromImage(icon));
}

// Also takes away the filled background that drawBackgroundForHighlighted(true) switched on.
void ZTIconMenuItemView::refreshState() {
  setAutoFillBackground(false);
  updateState();
}

void ZTIconMenuItemView::drawBackgroundForHighlighted(bool highlighted) {
  if (!highlighted) {
    updateState();
    return;
  }
  QPalette colours = palette();
  colours.setColor(QPalette::Window, ZTSystemHighlightColor());
  setPalette(colours);
  setAutoFillBackground(true);
  // Lasts only until the next updateState(), which sets the colour from validate() again.
  SetLabelColour(palette().color(QPalette::HighlightedText));
}

void ZTIconMenuItemView::setMenuItem(QAction* item) {
  ZEMenuItemView::setMenuItem(item);
  updateState();
}

void ZTIconMenuItemView::setValidate(bool validate) {
  // The base stores the flag first, since refreshState() reads it back through validate().
  ZEMenuItemView::setValidate(validate);
  refreshState();
}

QSize ZTIconMenuItemView::sizeHint() const {
  const QSize laidOut = layout() ? layout()->sizeHint() : QSize();
  // Never narrower than 250, but a long title widens it: a layout asking for 310 gives 310 by 24,
  // one asking for 180 gives 250 by 24.
  return {std::max(250, laidOut.width()), 24};
}

// ---- VETrackItemView, VEToolItemView ----

VETrackItemView::VETrackItemView(const QRect& frame, QWidget* parent) : ZEMenuItemView(frame, parent) {
  // In a 200 by 24 row the box covers x 5 to 25 at y 2, and the label starts at 29, y 3, with 171
  // pixels left for it.
  const int h = frame.height(), w = frame.width();
  checkBtn_ = new QCheckBox(this);
  // A menu row never takes the keyboard from its menu.
  checkBtn_->setFocusPolicy(Qt::NoFocus);
  checkBtn_->setGeometry(5, (h - 20) / 2, 20, 20);
  const int right = checkBtn_->geometry().x() + checkBtn_->geometry().width();
  textLabel_ = new QLabel(this);
  textLabel_->setGeometry(right + 4, (h - 18) / 2, std::max(0, w - right - 4), 18);
}

void VETrackItemView::resizeEvent(QResizeEvent* event) {
  ZEMenuItemView::resizeEvent(event);
  // Read before the move, which is harmless because the box keeps its x of 5 and only its y
  // changes.
  const int right = checkBtn_->geometry().x() + checkBtn_->geometry().width();
  checkBtn_->move(5, (height() - 20) / 2);
  textLabel_->setGeometry(right + 4, (height() - 18) / 2, std::max(0, width() - right - 4), 18);
}

QRectF VETrackItemView::HighlightRect() const {
  // Starts where the label does and stops 5 short of the right edge: from 29 to 195 in a row 200
  // wide.
  const double left = checkBtn_->geometry().x() + checkBtn_->geometry().width() + 4;
  return QRectF(left, 0, width() - 5 - left, height());
}

QSize VETrackItemView::sizeHint() const {
  const int right = checkBtn_->geometry().x() + checkBtn_->geometry().width();
  // Measures the label's text at the time of the call, so the text should be set before the menu
  // asks.
  return {right + 4 + textLabel_->fontMetrics().horizontalAdvance(textLabel_->text()) + 5, height()};
}

namespace {
// Between "Select All" and "Reset", however narrow the row.
constexpr int kToolGap = 8;
}  // namespace

VEToolItemView::VEToolItemView(const QRect& frame, QWidget* parent) : ZEMenuItemView(frame, parent) {
  selectAllButton_ = new QCheckBox(ZTLocalizedString("Select All"), this);
  selectAllButton_->setTristate(true);
  selectAllButton_->setFocusPolicy(Qt::NoFocus);
  selectAllButton_->setFont(PixelFont(11));
  selectAllButton_->resize(50, 20);
  // Replaces the size just set with one that fits the translated title; sizeHint() and Layout()
  // rely on these widths.
  selectAllButton_->adjustSize();
  resetAudioTrackBtn_ = new QPushButton(ZTLocalizedString("Reset"), this);
  resetAudioTrackBtn_->setFont(PixelFont(11));
  resetAudioTrackBtn_->setFocusPolicy(Qt::NoFocus);
  resetAudioTrackBtn_->resize(50, 20);
  resetAudioTrackBtn_->adjustSize();
  FollowMenuTextColour();
  Layout();
}

QSize VEToolItemView::sizeHint() const {
  // The same sums as in Layout(): with buttons 80 and 60 wide the hint is 158, the least width at
  // which "Reset" keeps both its gap and its right margin.
  return {5 + selectAllButton_->width() + kToolGap + resetAudioTrackBtn_->width() + 5, height()};
}

// "Select All" keeps its distance from the left edge, "Reset" from the right; in a row too narrow
// for both, "Reset" stays after "Select All" rather than over it.
void VEToolItemView::Layout() {
  selectAllButton_->move(5, (height() - selectAllButton_->height()) / 2);
  // right() is the last pixel inside the box, hence the 1. With buttons 80 and 60 wide this is 93:
  // in a row of 200 "Reset" goes to 135, in a row of 140 it stays at 93 and runs past the edge.
  const int afterLabel = selectAllButton_->geometry().right() + 1 + kToolGap;
  resetAudioTrackBtn_->move(std::max(afterLabel, width() - resetAudioTrackBtn_->width() - 5),
                            (height() - resetAudioTrackBtn_->height()) / 2);
}

void VEToolItemView::resizeEvent(QResizeEvent* event) {
  ZEMenuItemView::resizeEvent(event);
  Layout();
}

// A check box writes its title in the window text colour, dark in the default palette; the menu
// sets only its text colour, which the track rows' labels take.
void VEToolItemView::FollowMenuTextColour() {
  // Only the check box's palette is written, not the row's own, so changeEvent() is not set off
  // again. Each group is copied by itself to keep the menu's disabled shade.
  QPalette colours = selectAllButton_->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    colours.setColor(group, QPalette::WindowText, palette().color(group, QPalette::Text));
  selectAllButton_->setPalette(colours);
}

void VEToolItemView::changeEvent(QEvent* event) {
  ZEMenuItemView::changeEvent(event);
  // The menu's colours can reach the row after it is built, or change later, so the copy is
  // renewed each time.
  if (event->type() == QEvent::PaletteChange) FollowMenuTextColour();
}
