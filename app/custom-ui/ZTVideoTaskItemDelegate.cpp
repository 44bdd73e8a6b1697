#include "custom-ui/ZTVideoTaskItemDelegate.h"

#include <QPainter>

#include "custom-ui/ZTVideoTaskView.h"
#include "others/ZTVideoTask.h"
#include "others/ZTVideoTaskListModel.h"

ZTVideoTaskItemDelegate::ZTVideoTaskItemDelegate(QObject* parent) : QStyledItemDelegate(parent), view_(new ZTVideoTaskView()) {
  view_->setAttribute(Qt::WA_DontShowOnScreen);
}

ZTVideoTaskItemDelegate::~ZTVideoTaskItemDelegate() { delete view_; }

QSize ZTVideoTaskItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), kRowHeight);
}

void ZTVideoTaskItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  auto* model = qobject_cast<const ZTVideoTaskListModel*>(index.model());
  auto task = model ? model->taskAt(index.row()) : nullptr;
  if (!task) return;
  ++paints_;
  if (view_->size() != option.rect.size()) view_->setFrame(QRect(QPoint(), option.rect.size()));
  view_->prepareForReuse();
  view_->setupInterfaceWithTask(task);
  view_->setBordered(option.state & QStyle::State_Selected);
  painter->save();
  painter->translate(option.rect.topLeft());
  view_->render(painter, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
  painter->restore();
  // The reused view holds no task between paints.
  view_->prepareForReuse();
}
