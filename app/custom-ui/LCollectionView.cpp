#include "LCollectionView.h"

#include <QContextMenuEvent>
#include <QMenu>

LCollectionView::LCollectionView(QWidget* parent) : QListView(parent) {
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

void LCollectionView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (!delegate_) return;
  const QModelIndex item = indexAt(event->pos());
  QMenu* menu = delegate_->collectionViewMenuForItem(this, item);
  if (menu) menu->popup(event->globalPos());
}
