#pragma once
// ZTOptionPopup: the option panels' pop-up. Items carry a tag; when the menu opens the panel's
// validator sets each item's state, title background and subtitle. An item may have a view of
// its own, which draws the row in the menu: a ZTMenuItemView (the badge, its colour and the
// subtitle follow the item's roles) or a ZEMenuItemView, which is chosen only while valid. A
// click on a control inside a view (a row's check box) is the control's and leaves the menu open.
// Only a click or Return on an item chooses it: the closed button keeps its choice under the
// wheel (which scrolls the panel instead) and opens its list on an arrow key.
//
// Threads: main thread only.

#include <QString>

#include <functional>

#include "custom-ui/ZTButtonCells.h"

class ZTMenuItemView;

class ZTOptionPopup : public ZTCellPopUpButton {
  Q_OBJECT

 public:
  static constexpr int kTagRole = Qt::UserRole;
  static constexpr int kSubtitleRole = Qt::UserRole + 1;
  static constexpr int kBackgroundRole = Qt::UserRole + 2;  // asset colour name
  static constexpr int kViewTextRole = Qt::UserRole + 3;    // what the item's view shows, when not its title

  explicit ZTOptionPopup(QWidget* parent = nullptr);

  void addItemWithTag(const QString& title, int tag);
  int tagAt(int index) const;
  int selectedTag() const;
  int indexOfTag(int tag) const;
  // False when no item has the tag (the selection then stays).
  bool selectItemWithTag(int tag);
  bool isItemEnabled(int index) const;
  void setItemEnabled(int index, bool enabled);
  QString subtitleAt(int index) const;
  void setSubtitle(int index, const QString& subtitle);
  QString backgroundAt(int index) const;
  void setBackground(int index, const QString& colourName);
  QString viewTextAt(int index) const;
  void setViewText(int index, const QString& text);

  // Gives the item a ZTMenuItemView as wide as the menu and 22 points high.
  ZTMenuItemView* setMenuItemView(int index);
  // Gives the item a view of the caller's (the pop-up owns it, and drops it with the item).
  void setItemView(int index, QWidget* view);
  QWidget* itemView(int index) const;

  // Answers whether the item at that index is enabled; may set its colour and subtitle.
  void setValidator(std::function<bool(ZTOptionPopup*, int)> validator) { validator_ = std::move(validator); }
  void validateItems();
  void showPopup() override;
  // Runs just before the items are validated when the menu opens.
  void setMenuWillOpen(std::function<void()> hook) { menuWillOpen_ = std::move(hook); }

 signals:
  // A choice by the user, even of the selected item.
  void popupAction();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void SyncMenuItemView(int index);
  void ChooseRow(int row);
  void FollowCurrentRow();
  std::function<bool(ZTOptionPopup*, int)> validator_;
  std::function<void()> menuWillOpen_;
};
