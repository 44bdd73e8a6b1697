#include "options/ZTOptionPopup.h"

#include <QAbstractItemView>
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>

#include "Utilities/ZTAssets.h"
#include "custom-ui/LColorView.h"
#include "custom-ui/ZTMenuItemView.h"

namespace {

constexpr int kMenuItemHeight = 22;
// Space kept between an item's title and its subtitle.
constexpr int kSubtitleGap = 12;

// A row without a view of its own: its text, and its subtitle at the right. A row with a view
// is the view's to draw, at the view's height.
class ZTPlainItemDelegate : public QStyledItemDelegate {
 public:
  explicit ZTPlainItemDelegate(ZTOptionPopup* popup) : QStyledItemDelegate(popup), popup_(popup) {}

  // A plain row is wide enough for its title and its subtitle side by side.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int base = QStyledItemDelegate::sizeHint(option, index).width() + 16;
    // A row's view may ask for more room than its title takes (a check box beside it).
    if (const QWidget* view = popup_->itemView(index.row()))
      return QSize(std::max(base, view->sizeHint().width()), view->height());
    const QFontMetrics metrics(option.font);
    int width = 8 + metrics.horizontalAdvance(popup_->viewTextAt(index.row())) + 8;
    const QString subtitle = index.data(ZTOptionPopup::kSubtitleRole).toString();
    if (!subtitle.isEmpty()) width += kSubtitleGap + metrics.horizontalAdvance(subtitle);
    return QSize(std::max(width, base), kMenuItemHeight);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (popup_->itemView(index.row())) return;
    painter->save();
    const bool enabled = index.flags() & Qt::ItemIsEnabled;
    if ((option.state & QStyle::State_MouseOver) && enabled) painter->fillRect(option.rect, QColor(255, 255, 255, 24));
    const QString subtitle = index.data(ZTOptionPopup::kSubtitleRole).toString();
    const QFontMetrics metrics(option.font);
    // A list narrower than the row cuts the title short rather than writing the subtitle over it.
    const int subtitleWidth = subtitle.isEmpty() ? 0 : kSubtitleGap + metrics.horizontalAdvance(subtitle);
    const QRect titleRect = option.rect.adjusted(8, 0, -8 - subtitleWidth, 0);
    const QString title =
        metrics.elidedText(popup_->viewTextAt(index.row()), Qt::ElideRight, std::max(titleRect.width(), 0));
    painter->setPen(enabled ? QColor(Qt::white) : QColor(140, 140, 140));
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    if (!subtitle.isEmpty()) {
      const QColor colour = ZTNamedColor("CommonMenuItemViewSubtitleColor");
      painter->setPen(colour.isValid() ? colour : QColor(150, 150, 150));
      painter->drawText(option.rect.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, subtitle);
    }
    painter->restore();
  }

 private:
  ZTOptionPopup* popup_;
};

}  // namespace

ZTOptionPopup::ZTOptionPopup(QWidget* parent) : ZTCellPopUpButton(parent) {
  setCell(std::make_unique<ZTCustomPopupButtonCell>());
  setItemDelegate(new ZTPlainItemDelegate(this));
  // The items are drawn in light text for a dark menu, whatever the desktop's palette is.
  QPalette menu = view()->palette();
  const QColor background = ZTNamedColor("OptionParamsBackground");
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::AlternateBase})
    menu.setColor(role, background.isValid() ? background : QColor(0x2A, 0x2A, 0x2E));
  menu.setColor(QPalette::Text, Qt::white);
  view()->setPalette(menu);
  if (QWidget* container = view()->parentWidget()) container->setPalette(menu);
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { emit popupAction(); });
  FollowCurrentRow();
}

// The menu's highlighted row (the pointer's or the arrow keys') is the one its view lights up.
void ZTOptionPopup::FollowCurrentRow() {
  connect(view()->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    for (int i = 0; i < count(); ++i) {
      QWidget* v = itemView(i);
      if (auto* menuView = qobject_cast<ZTMenuItemView*>(v)) menuView->setItemHighlighted(i == current.row());
      else if (auto* itemView = qobject_cast<ZEMenuItemView*>(v)) itemView->setHighlighted(i == current.row());
    }
  });
}

void ZTOptionPopup::addItemWithTag(const QString& title, int tag) { addItem(title, tag); }

int ZTOptionPopup::tagAt(int index) const { return itemData(index, kTagRole).toInt(); }

int ZTOptionPopup::selectedTag() const { return currentIndex() < 0 ? -1 : tagAt(currentIndex()); }

int ZTOptionPopup::indexOfTag(int tag) const { return findData(tag, kTagRole); }

bool ZTOptionPopup::selectItemWithTag(int tag) {
  const int index = indexOfTag(tag);
  if (index < 0) return false;
  setCurrentIndex(index);
  return true;
}

bool ZTOptionPopup::isItemEnabled(int index) const {
  auto* items = qobject_cast<QStandardItemModel*>(model());
  return items && items->item(index) && items->item(index)->isEnabled();
}

void ZTOptionPopup::setItemEnabled(int index, bool enabled) {
  auto* items = qobject_cast<QStandardItemModel*>(model());
  if (items && items->item(index)) items->item(index)->setEnabled(enabled);
}

QString ZTOptionPopup::subtitleAt(int index) const { return itemData(index, kSubtitleRole).toString(); }

void ZTOptionPopup::setSubtitle(int index, const QString& subtitle) {
  setItemData(index, subtitle, kSubtitleRole);
  SyncMenuItemView(index);
}

QString ZTOptionPopup::backgroundAt(int index) const { return itemData(index, kBackgroundRole).toString(); }

void ZTOptionPopup::setBackground(int index, const QString& colourName) {
  setItemData(index, colourName, kBackgroundRole);
  SyncMenuItemView(index);
}

void ZTOptionPopup::setViewText(int index, const QString& text) {
  setItemData(index, text, kViewTextRole);
  SyncMenuItemView(index);
}

QString ZTOptionPopup::viewTextAt(int index) const {
  const QVariant text = itemData(index, kViewTextRole);
  return text.isValid() ? text.toString() : itemText(index);
}

QWidget* ZTOptionPopup::itemView(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return view()->indexWidget(model()->index(index, modelColumn()));
}

ZTMenuItemView* ZTOptionPopup::setMenuItemView(int index) {
  auto* menuView = new ZTMenuItemView(QRect(0, 0, width(), kMenuItemHeight));
  setItemView(index, menuView);
  SyncMenuItemView(index);
  return menuView;
}

void ZTOptionPopup::setItemView(int index, QWidget* itemView) {
  if (index < 0 || index >= count() || !itemView) return;
  // The view performs its item as it would in a menu: here the item chooses its row.
  auto* item = new QAction(itemView);
  const QPersistentModelIndex row = model()->index(index, modelColumn());
  connect(item, &QAction::triggered, this, [this, row] {
    if (row.isValid()) ChooseRow(row.row());
  });
  if (auto* menuView = qobject_cast<ZTMenuItemView*>(itemView)) menuView->setMenuItem(item);
  else if (auto* zeView = qobject_cast<ZEMenuItemView*>(itemView)) zeView->setMenuItem(item);
  itemView->installEventFilter(this);
  view()->setIndexWidget(row, itemView);
}

void ZTOptionPopup::SyncMenuItemView(int index) {
  auto* menuView = qobject_cast<ZTMenuItemView*>(itemView(index));
  if (!menuView) return;
  menuView->titleLabel()->setText(viewTextAt(index));
  const QString background = backgroundAt(index);
  menuView->titleBGView()->setBackgroundColor(ZTNamedColor(background.isEmpty() ? "ApplicationThemeColorOrange" : background));
  menuView->subtitleLabel()->setText(subtitleAt(index));
}

void ZTOptionPopup::ChooseRow(int row) {
  if (row < 0 || row >= count() || !isItemEnabled(row)) return;
  setCurrentIndex(row);
  hidePopup();
  emit activated(row);
}

bool ZTOptionPopup::eventFilter(QObject* watched, QEvent* event) {
  auto* rowView = qobject_cast<QWidget*>(watched);
  int row = -1;
  if (rowView && rowView->parentWidget() == view()->viewport())
    for (int i = 0; i < count() && row < 0; ++i)
      if (itemView(i) == rowView) row = i;
  if (row < 0) return ZTCellPopUpButton::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Enter:
      // The list does not see the pointer over a row's view: its highlighted row follows it here,
      // so the arrow keys go on from there. A row that cannot be chosen is not highlighted.
      view()->setCurrentIndex(isItemEnabled(row) ? model()->index(row, modelColumn()) : QModelIndex());
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // A disabled row swallows the click and the menu stays open.
      if (!isItemEnabled(row)) return true;
      break;
    default:
      break;
  }
  return false;
}

// A combo box steps its choice on the arrow keys, Home and End, a typed letter and the wheel,
// and reports each step as a choice: a panel's setting changed by a scroll through the panel, or
// by an arrow key after the list was closed with Escape. Here an arrow opens the list instead,
// the other keys go to the window and the wheel to the scrolling panel.
void ZTOptionPopup::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      if (isEnabled()) showPopup();
      event->accept();
      return;
    case Qt::Key_Home:
    case Qt::Key_End:
      event->ignore();
      return;
    case Qt::Key_Space:
    case Qt::Key_F4:
      break;
    default:
      if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        event->ignore();
        return;
      }
      break;
  }
  ZTCellPopUpButton::keyPressEvent(event);
}

void ZTOptionPopup::wheelEvent(QWheelEvent* event) { event->ignore(); }

void ZTOptionPopup::validateItems() {
  for (int i = 0; i < count(); ++i) {
    bool enabled = validator_ ? validator_(this, i) : true;
    // A view with an enable flag of its own is chosen only while valid.
    if (auto* zeView = qobject_cast<ZEMenuItemView*>(itemView(i))) enabled = enabled && zeView->validate();
    setItemEnabled(i, enabled);
  }
}

void ZTOptionPopup::showPopup() {
  if (menuWillOpen_) menuWillOpen_();
  validateItems();
  // The list may be wider than the button: every title and subtitle has to fit.
  QStyleOptionViewItem option;
  option.initFrom(view());
  int widest = 0;
  for (int i = 0; i < count(); ++i)
    widest = std::max(widest, view()->itemDelegate()->sizeHint(option, model()->index(i, modelColumn())).width());
  view()->setMinimumWidth(widest + 2 * view()->frameWidth());
  ZTCellPopUpButton::showPopup();
}
