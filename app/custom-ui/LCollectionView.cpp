/*
 * Hands context menus to the delegate and reports key presses that change the selection.
 */
#include "LCollectionView.h"

#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>

LCollectionView::LCollectionView(QWidget* parent) : QListView(parent) {
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

void LCollectionView::contextMenuEvent(QContextMenuEvent* event) {
  // Accepted even without a delegate, so the request does not travel on to the parent widget.
  event->accept();
  if (!delegate_) return;
  const QModelIndex item = indexAt(event->pos());
  QMenu* menu = delegate_->collectionViewMenuForItem(this, item);
  // popup returns at once, so the menu has to outlive this handler.
  if (menu) menu->popup(event->globalPos());
}

void LCollectionView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    setFocus(Qt::MouseFocusReason);
    event->accept();
    return;
  }
  QListView::mousePressEvent(event);
}

void LCollectionView::keyPressEvent(QKeyEvent* event) {
  // Taken before the base class acts, since a key that leaves the selection alone must emit
  // nothing.
  const QModelIndexList before = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
  QListView::keyPressEvent(event);
  if (selectionModel() && selectionModel()->selectedIndexes() != before) emit keyboardSelectionChanged();
}
