#pragma once
// ZTVideoTaskItemDelegate: paints the task table's rows (90 points each) through one reusable
// ZTVideoTaskView, as the table reuses cell views: 1000 tasks make no 1000 widget trees.
//
// The painted buttons are made live by watching the table's viewport: a press and release on the
// same button of the same row clicks that button on the action view, a second ZTVideoTaskView set
// up with the row's task, so its receivers get a row view whose videoTask is the row's task, as
// from a row of their own. Any other press tells the row view delegate the row was clicked first;
// the row under the pointer hears of the pointer entering and leaving as it is painted.
//
// Threads: main thread.

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>

class QAbstractButton;
class QAbstractItemView;
class ZTVideoTask;
class ZTVideoTaskView;
class ZTVideoTaskViewDelegate;

class ZTVideoTaskItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 90;
  enum RowButton { OperationButton, OpenFileButton, TrashButton };

  // With a view as parent its viewport is watched for clicks and hover.
  explicit ZTVideoTaskItemDelegate(QObject* parent = nullptr);
  ~ZTVideoTaskItemDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  ZTVideoTaskView* cellView() const { return view_; }
  // The sender of the row buttons' clicks; its delegate hears of row clicks.
  ZTVideoTaskView* actionView() const { return actionView_; }
  // The action view set up as the row is drawn (size and task), or null for a row without a task.
  ZTVideoTaskView* rowView(const QModelIndex& index) const;
  // Where a row's button is drawn, in viewport coordinates; empty when the row does not show it.
  QRect buttonRect(const QModelIndex& index, RowButton button) const;
  // The row under the pointer (-1: none).
  int hoveredRow() const { return hovered_.isValid() ? hovered_.row() : -1; }
  // The button under the pointer (-1: none); drawn with its mouse-over image, or its pressed one
  // while a press that began on it is held.
  int hoveredButton() const { return hoveredButton_; }
  // How many rows were painted (the bench).
  qint64 paintCount() const { return paints_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractButton* button(ZTVideoTaskView* row, RowButton which) const;
  // The button of the row at pos the pointer is on, if any.
  bool buttonAt(const QPoint& pos, QModelIndex* index, RowButton* which) const;
  void setHovered(const QModelIndex& index);
  void setHoveredButton(const QPoint& pos);

  ZTVideoTaskView* view_;
  ZTVideoTaskView* actionView_;
  QAbstractItemView* table_ = nullptr;
  QPointer<QWidget> viewport_;  // the table's, watched
  QPersistentModelIndex hovered_;
  QPersistentModelIndex pressedRow_;
  int pressedButton_ = -1;
  int hoveredButton_ = -1;  // of the row hovered_
  mutable qint64 paints_ = 0;
};
