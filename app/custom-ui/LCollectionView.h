#pragma once
// A list of items whose context menu (right button or the Menu key) comes from its delegate for
// the item under the pointer, or for none over empty space. A right press leaves the selection
// to the delegate's menu, so the item it highlights is never chosen behind the owner's back;
// a selection changed from the keyboard is reported like a click.
// Threads: main thread only.

#include <QListView>

class LCollectionView;
class QMenu;

class LCollectionViewDelegate {
 public:
  virtual ~LCollectionViewDelegate() = default;
  // A menu for the item (invalid: none under the pointer), or nullptr for no menu. The view
  // shows it; the delegate keeps owning it.
  virtual QMenu* collectionViewMenuForItem(LCollectionView* view, const QModelIndex& item) = 0;
};

class LCollectionView : public QListView {
  Q_OBJECT

 public:
  explicit LCollectionView(QWidget* parent = nullptr);
  // Not owned.
  LCollectionViewDelegate* delegate() const { return delegate_; }
  void setDelegate(LCollectionViewDelegate* delegate) { delegate_ = delegate; }

 signals:
  void keyboardSelectionChanged();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  LCollectionViewDelegate* delegate_ = nullptr;
};
