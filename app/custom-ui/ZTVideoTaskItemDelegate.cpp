#include "custom-ui/ZTVideoTaskItemDelegate.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QToolTip>

#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTVideoTaskView.h"
#include "others/ZTVideoTask.h"
#include "others/ZTVideoTaskListModel.h"

namespace {

// Hands a hover event straight to a widget of the painted row view. Sent through the
// application, a Leave stops the application's tooltip timer, and the row under the pointer is
// painted again and again: its tips would never show.
void Deliver(QWidget* widget, QEvent* event) { static_cast<QObject*>(widget)->event(event); }

ZTVideoTaskView* MakeView() {
  auto* view = new ZTVideoTaskView();
  view->setAttribute(Qt::WA_DontShowOnScreen);
  // The look every paint leaves it in, which the next paint starts from.
  view->prepareForReuse();
  // Drawn over whatever it overlaps while the pointer is on the row.
  view->trashButton->raise();
  return view;
}

}  // namespace

ZTVideoTaskItemDelegate::ZTVideoTaskItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent), view_(MakeView()), actionView_(MakeView()) {
  table_ = qobject_cast<QAbstractItemView*>(parent);
  if (table_) {
    viewport_ = table_->viewport();
    viewport_->setMouseTracking(true);
    viewport_->installEventFilter(this);
  }
}

ZTVideoTaskItemDelegate::~ZTVideoTaskItemDelegate() {
  delete view_;
  delete actionView_;
}

QSize ZTVideoTaskItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), kRowHeight);
}

void ZTVideoTaskItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  auto* model = qobject_cast<const ZTVideoTaskListModel*>(index.model());
  auto task = model ? model->taskAt(index.row()) : nullptr;
  if (!task) return;
  ++paints_;
  // Every question the row's drawing asks of the task's settings reads one copy of them.
  const ZTVideoTask::SharedBlock oneCopy(*task);
  if (view_->size() != option.rect.size()) view_->setFrame(QRect(QPoint(), option.rect.size()));
  view_->setupInterfaceWithTask(task);
  view_->setBordered(option.state & QStyle::State_Selected);
  // The reused view has no pointer of its own: the table's hover reaches it as its own entering
  // and leaving, around this paint, so the row under the pointer shows its trash button and its
  // hover colours, and the "View Clip" link under the pointer its own.
  const bool hovered = hovered_.isValid() && hovered_ == index;
  QAbstractButton* link = hovered && hoveredButton_ == OpenFileButton ? button(view_, OpenFileButton) : nullptr;
  if (hovered) {
    QEnterEvent enter{QPointF(), QPointF(), QPointF()};
    Deliver(view_, &enter);
  }
  if (link) {
    QEnterEvent enter{QPointF(), QPointF(), QPointF()};
    Deliver(link, &enter);
  }
  // The button under the pointer shows its mouse-over image, or its pressed image while the
  // press that began on it is held.
  if (hoveredButton_ >= 0 && hovered) {
    auto* b = qobject_cast<MouseOverButton*>(button(view_, static_cast<RowButton>(hoveredButton_)));
    if (b && b->isEnabled()) {
      const bool pressed = pressedButton_ == hoveredButton_ && pressedRow_ == index;
      const QImage image = pressed ? b->alternateImage() : b->mouseoverImage();
      if (!image.isNull()) b->TrackingButton::setImage(image);
    }
  }
  painter->save();
  painter->translate(option.rect.topLeft());
  view_->render(painter, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
  painter->restore();
  if (link) {
    QEvent leave(QEvent::Leave);
    Deliver(link, &leave);
  }
  if (hovered) {
    QEvent leave(QEvent::Leave);
    Deliver(view_, &leave);
  }
  // The reused view holds no task between paints.
  view_->trashButton->hide();
  view_->prepareForReuse();
}

ZTVideoTaskView* ZTVideoTaskItemDelegate::rowView(const QModelIndex& index) const {
  auto* model = qobject_cast<const ZTVideoTaskListModel*>(index.model());
  auto task = model ? model->taskAt(index.row()) : nullptr;
  if (!task || !table_) return nullptr;
  const QSize size = table_->visualRect(index).size();
  if (actionView_->size() != size) actionView_->setFrame(QRect(QPoint(), size));
  if (actionView_->videoTask() != task) {
    actionView_->prepareForReuse();
    actionView_->setupInterfaceWithTask(task);
  } else {
    actionView_->updateInterface();
  }
  return actionView_;
}

QAbstractButton* ZTVideoTaskItemDelegate::button(ZTVideoTaskView* row, RowButton which) const {
  switch (which) {
    case OperationButton:
      return row->taskOperationButton;
    case OpenFileButton:
      // Shown only for a task with output to look at.
      return row->taskTempFileOpenBtn->isVisibleTo(row) ? row->taskTempFileOpenBtn : nullptr;
    case TrashButton:
      // Shown under the pointer, so any press on it finds it showing.
      return row->trashButton;
  }
  return nullptr;
}

QRect ZTVideoTaskItemDelegate::buttonRect(const QModelIndex& index, RowButton which) const {
  ZTVideoTaskView* row = rowView(index);
  QAbstractButton* b = row ? button(row, which) : nullptr;
  if (!b) return QRect();
  return b->geometry().translated(table_->visualRect(index).topLeft());
}

bool ZTVideoTaskItemDelegate::buttonAt(const QPoint& pos, QModelIndex* index, RowButton* which) const {
  const QModelIndex at = table_->indexAt(pos);
  ZTVideoTaskView* row = at.isValid() ? rowView(at) : nullptr;
  if (!row) return false;
  const QPoint local = pos - table_->visualRect(at).topLeft();
  // The trash lies on top of the others.
  for (RowButton b : {TrashButton, OpenFileButton, OperationButton}) {
    QAbstractButton* candidate = button(row, b);
    if (candidate && candidate->geometry().contains(local)) {
      *index = at;
      *which = b;
      return true;
    }
  }
  return false;
}

void ZTVideoTaskItemDelegate::setHoveredButton(const QPoint& pos) {
  QModelIndex index;
  RowButton which;
  const int hovered = buttonAt(pos, &index, &which) ? static_cast<int>(which) : -1;
  if (hovered == hoveredButton_) return;
  hoveredButton_ = hovered;
  if (hovered_.isValid()) table_->update(hovered_);
}

void ZTVideoTaskItemDelegate::setHovered(const QModelIndex& index) {
  if (QModelIndex(hovered_) == index) return;
  const QModelIndex old = hovered_;
  hovered_ = index;
  hoveredButton_ = -1;
  if (old.isValid()) table_->update(old);
  if (index.isValid()) table_->update(index);
}

bool ZTVideoTaskItemDelegate::eventFilter(QObject* watched, QEvent* event) {
  // The viewport still has events while the table is being destroyed, when the table is no item
  // view any more and none of its members may be called: its parent, asked as a QObject, then
  // answers with the base class it is down to.
  if (!table_ || !viewport_ || watched != viewport_.data() ||
      qobject_cast<QAbstractItemView*>(watched->parent()) != table_)
    return QStyledItemDelegate::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* press = static_cast<QMouseEvent*>(event);
      const QPoint pos = press->position().toPoint();
      QModelIndex index;
      RowButton which;
      if (press->button() == Qt::LeftButton && buttonAt(pos, &index, &which)) {
        pressedRow_ = index;
        pressedButton_ = which;
        table_->update(index);
        return true;  // the button's, not the row's
      }
      pressedButton_ = -1;
      if (event->type() == QEvent::MouseButtonPress) {
        index = table_->indexAt(pos);
        if (ZTVideoTaskView* row = index.isValid() ? rowView(index) : nullptr; row && actionView_->delegate())
          actionView_->delegate()->makeTaskCellViewTaskAsSelected(row);
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* release = static_cast<QMouseEvent*>(event);
      if (release->button() != Qt::LeftButton || pressedButton_ < 0) break;
      const int pressed = pressedButton_;
      const QModelIndex pressedRow = pressedRow_;
      pressedButton_ = -1;
      if (pressedRow.isValid()) table_->update(pressedRow);
      QModelIndex index;
      RowButton which;
      // Released off the button it went down on: no click, as with a button of its own.
      if (buttonAt(release->position().toPoint(), &index, &which) && index == pressedRow && which == pressed) {
        if (ZTVideoTaskView* row = rowView(index)) {
          if (QAbstractButton* b = button(row, which)) b->click();
        }
      }
      return true;
    }
    case QEvent::MouseMove: {
      const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
      setHovered(table_->indexAt(pos));
      setHoveredButton(pos);
      break;
    }
    case QEvent::ToolTip: {
      // The buttons are drawn, not shown: their tips are the viewport's to show.
      auto* help = static_cast<QHelpEvent*>(event);
      QModelIndex index;
      RowButton which;
      ZTVideoTaskView* row = buttonAt(help->pos(), &index, &which) ? rowView(index) : nullptr;
      QAbstractButton* b = row ? button(row, which) : nullptr;
      if (b && !b->toolTip().isEmpty()) {
        QToolTip::showText(help->globalPos(), b->toolTip(), table_->viewport(), buttonRect(index, which));
        return true;
      }
      // A drawn text that may be cut (the error of a failed task) carries its whole text as a tip.
      const QModelIndex at = table_->indexAt(help->pos());
      if (ZTVideoTaskView* view = at.isValid() ? rowView(at) : nullptr) {
        // The row's event view lies over its labels: they are found by their frames.
        const QPoint rowOrigin = table_->visualRect(at).topLeft();
        for (QLabel* label : view->findChildren<QLabel*>()) {
          const QRect area(label->mapTo(view, QPoint()) + rowOrigin, label->size());
          if (label->toolTip().isEmpty() || !label->isVisibleTo(view) || !area.contains(help->pos())) continue;
          QToolTip::showText(help->globalPos(), label->toolTip(), table_->viewport(), area);
          return true;
        }
      }
      QToolTip::hideText();
      break;
    }
    case QEvent::Leave:
      setHovered(QModelIndex());
      break;
    default:
      break;
  }
  // Not an editor: the base's editor handling must not see the viewport.
  return false;
}
