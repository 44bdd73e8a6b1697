#pragma once
// ZTVideoTaskItemDelegate: paints the task table's rows (90 points each) through one reusable
// ZTVideoTaskView, as the table reuses cell views: 1000 tasks make no 1000 widget trees. The row
// under the pointer may carry a live view (the table's own business) for its buttons and menu.
//
// Threads: main thread.

#include <QStyledItemDelegate>

class ZTVideoTaskView;

class ZTVideoTaskItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 90;

  explicit ZTVideoTaskItemDelegate(QObject* parent = nullptr);
  ~ZTVideoTaskItemDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  ZTVideoTaskView* cellView() const { return view_; }
  // How many rows were painted (the bench).
  qint64 paintCount() const { return paints_; }

 private:
  ZTVideoTaskView* view_;
  mutable qint64 paints_ = 0;
};
