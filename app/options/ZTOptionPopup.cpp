#include "options/ZTOptionPopup.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <algorithm>

#include "Utilities/ZTAssets.h"

namespace {

// The column at an item's left where the delegate draws a check box.
constexpr int kCheckColumnWidth = 26;
// Space kept between an item's title pill and its subtitle.
constexpr int kSubtitleGap = 12;

// An item as the panels' menus show it: 22 points high, its text on a pill of the item's title
// background colour, its subtitle at the right.
class ZTMenuItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Wide enough for the check box, the title's pill and the subtitle side by side.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QFontMetrics metrics(option.font);
    int width = 8 + metrics.horizontalAdvance(Title(index)) + 10 + 8;
    if (index.data(Qt::CheckStateRole).isValid()) width += 18;
    const QString subtitle = index.data(ZTOptionPopup::kSubtitleRole).toString();
    if (!subtitle.isEmpty()) width += kSubtitleGap + metrics.horizontalAdvance(subtitle);
    return QSize(std::max(width, QStyledItemDelegate::sizeHint(option, index).width() + 16), 22);
  }

  static QString Title(const QModelIndex& index) {
    const QVariant text = index.data(ZTOptionPopup::kViewTextRole);
    return text.isValid() ? text.toString() : index.data(Qt::DisplayRole).toString();
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool enabled = index.flags() & Qt::ItemIsEnabled;
    if ((option.state & QStyle::State_MouseOver) && enabled) painter->fillRect(option.rect, QColor(255, 255, 255, 24));
    QString title = Title(index);
    const QFontMetrics metrics(option.font);
    int x = option.rect.x() + 8;
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid()) {
      const QRect box(x, option.rect.y() + 5, 12, 12);
      painter->setPen(QColor(160, 160, 160));
      painter->drawRoundedRect(box, 2, 2);
      const auto state = Qt::CheckState(check.toInt());
      if (state == Qt::Checked) painter->fillRect(box.adjusted(3, 3, -2, -2), ZTNamedColor("ApplicationThemeColorOrange"));
      if (state == Qt::PartiallyChecked) painter->fillRect(box.adjusted(3, 5, -2, -5), ZTNamedColor("ApplicationThemeColorOrange"));
      x += 18;
    }
    const QColor pill = ZTNamedColor(index.data(ZTOptionPopup::kBackgroundRole).toString());
    const QString subtitle = index.data(ZTOptionPopup::kSubtitleRole).toString();
    // A list narrower than the item cuts the title short rather than writing the subtitle over it.
    const int subtitleWidth = subtitle.isEmpty() ? 0 : kSubtitleGap + metrics.horizontalAdvance(subtitle);
    const int room = option.rect.right() - 8 - subtitleWidth - x - 10;
    if (metrics.horizontalAdvance(title) > room) title = metrics.elidedText(title, Qt::ElideRight, std::max(room, 0));
    const QRect textRect(x, option.rect.y() + 2, metrics.horizontalAdvance(title) + 10, 18);
    if (pill.isValid()) {
      QPainterPath path;
      path.addRoundedRect(textRect, 3, 3);
      painter->fillPath(path, pill);
    }
    painter->setPen(enabled ? QColor(Qt::white) : QColor(140, 140, 140));
    painter->drawText(textRect, Qt::AlignCenter, title);
    if (!subtitle.isEmpty()) {
      const QColor colour = ZTNamedColor("CommonMenuItemViewSubtitleColor");
      painter->setPen(colour.isValid() ? colour : QColor(150, 150, 150));
      painter->drawText(option.rect.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, subtitle);
    }
    painter->restore();
  }
};

}  // namespace

ZTOptionPopup::ZTOptionPopup(QWidget* parent) : ZTCellPopUpButton(parent) {
  setCell(std::make_unique<ZTCustomPopupButtonCell>());
  setItemDelegate(new ZTMenuItemDelegate(this));
  // The items are drawn in light text for a dark menu, whatever the desktop's palette is.
  QPalette menu = view()->palette();
  const QColor background = ZTNamedColor("OptionParamsBackground");
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::AlternateBase})
    menu.setColor(role, background.isValid() ? background : QColor(0x2A, 0x2A, 0x2E));
  menu.setColor(QPalette::Text, Qt::white);
  view()->setPalette(menu);
  if (QWidget* container = view()->parentWidget()) container->setPalette(menu);
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { emit popupAction(); });
  // Installed after the menu's own filter, so it sees a click on a check box first: the menu
  // would take the release as a choice, close, and never turn the box.
  view()->viewport()->installEventFilter(this);
}

bool ZTOptionPopup::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == view()->viewport() &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick)) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = view()->indexAt(at);
    const Qt::ItemFlags flags = index.flags();
    const bool onBox = index.isValid() && (flags & Qt::ItemIsUserCheckable) && (flags & Qt::ItemIsEnabled) &&
                       index.data(Qt::CheckStateRole).isValid() && at.x() < view()->visualRect(index).x() + kCheckColumnWidth;
    if (onBox) {
      if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        // A mixed box turns on, as the whole group is then chosen.
        const auto state = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
        model()->setData(index, state == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
      }
      return true;
    }
  }
  return ZTCellPopUpButton::eventFilter(watched, event);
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

void ZTOptionPopup::setSubtitle(int index, const QString& subtitle) { setItemData(index, subtitle, kSubtitleRole); }

QString ZTOptionPopup::backgroundAt(int index) const { return itemData(index, kBackgroundRole).toString(); }

void ZTOptionPopup::setBackground(int index, const QString& colourName) { setItemData(index, colourName, kBackgroundRole); }

void ZTOptionPopup::validateItems() {
  for (int i = 0; i < count(); ++i) setItemEnabled(i, validator_ ? validator_(this, i) : true);
}

QString ZTOptionPopup::viewTextAt(int index) const {
  const QVariant text = itemData(index, kViewTextRole);
  return text.isValid() ? text.toString() : itemText(index);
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
