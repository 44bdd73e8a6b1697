#include "options/ZTOptionPopup.h"

#include <QStandardItemModel>

ZTOptionPopup::ZTOptionPopup(QWidget* parent) : ZTCellPopUpButton(parent) {
  setCell(std::make_unique<ZTCustomPopupButtonCell>());
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { emit popupAction(); });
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
  ZTCellPopUpButton::showPopup();
}
