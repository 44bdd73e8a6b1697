/*
 * Presents the manager's task array to Qt views as a flat list, keeping no copy of the tasks.
 * Insertions, removals and moves come as begin/end pairs, and the array has to change between the
 * two calls. Content changes enter through taskChanged, which spaces out the repaints of each
 * record, and leave as dataChanged from repaint; both share throttle state keyed by the record's
 * address.
 */
#include "others/ZTVideoTaskListModel.h"

#include <QTimer>

#include "others/ZTVideoTask.h"

ZTVideoTaskListModel::ZTVideoTaskListModel(ZTVideoTaskManager* manager, QObject* parent)
    : QAbstractListModel(parent), manager_(manager) {
  if (manager_) manager_->attachListModel(this);
}

ZTVideoTaskListModel::~ZTVideoTaskListModel() {
  // Another model may have been attached since; its registration must survive this one's end.
  if (manager_ && manager_->listModel() == this) manager_->attachListModel(nullptr);
}

void ZTVideoTaskListModel::detachManager() {
  beginResetModel();
  // From here rowCount gives 0, and a repaint still waiting on its timer emits nothing.
  manager_ = nullptr;
  throttles_.clear();
  endResetModel();
}

int ZTVideoTaskListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !manager_) return 0;
  return int(manager_->taskArray().size());
}

std::shared_ptr<ZTVideoTask> ZTVideoTaskListModel::taskAt(int row) const {
  return manager_ ? manager_->taskAtIndex(row) : nullptr;
}

QVariant ZTVideoTaskListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.parent().isValid() || index.column() != 0) return {};
  auto task = taskAt(index.row());
  if (!task) return {};
  switch (role) {
    case Qt::DisplayRole:
      return task->statusString();
    case Qt::AccessibleTextRole:
      // What a screen reader hears of a running task's row: its stage and how far it got.
      if (task->status() == kZTTaskProcessing)
        return task->statusString() + QString::asprintf(" %.1f%%", task->processingProgress() * 100);
      return task->statusString();
    case TaskRole:
      // A bare pointer that keeps nothing alive: use it at once, don't store it.
      return QVariant::fromValue(static_cast<void*>(task.get()));
    case StatusRole:
      return task->status();
    case ProgressRole:
      return task->processingProgress();
    default:
      return {};
  }
}

void ZTVideoTaskListModel::beginInsertTask(int row) { beginInsertRows(QModelIndex(), row, row); }
void ZTVideoTaskListModel::endInsertTask() { endInsertRows(); }

void ZTVideoTaskListModel::beginRemoveTask(int row) {
  // Looked up by row, so this must run while the task is still in the array.
  if (auto task = taskAt(row)) throttles_.remove(task.get());
  beginRemoveRows(QModelIndex(), row, row);
}
void ZTVideoTaskListModel::endRemoveTask() { endRemoveRows(); }

void ZTVideoTaskListModel::beginMoveTask(int from, int to) {
  // Qt names the destination before the move: one past the target when moving down.
  beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
}
void ZTVideoTaskListModel::endMoveTask() { endMoveRows(); }

void ZTVideoTaskListModel::taskChanged(const std::shared_ptr<ZTVideoTask>& task) {
  if (!task) return;
  Throttle& throttle = throttles_[task.get()];
  // The repaint already waiting reads the record when it fires, so it shows this change too.
  if (throttle.pending) return;
  if (!throttle.last.isValid() || throttle.last.elapsed() >= kRepaintIntervalMs) {
    repaint(task.get());
    return;
  }
  throttle.pending = true;
  const int wait = int(kRepaintIntervalMs - throttle.last.elapsed());
  std::weak_ptr<ZTVideoTask> weak = task;
  // The weak pointer lets a task removed during the wait be freed.
  QTimer::singleShot(std::max(wait, 0), this, [this, weak] {
    if (auto alive = weak.lock()) repaint(alive.get());
  });
}

void ZTVideoTaskListModel::repaint(const ZTVideoTask* task) {
  Throttle& throttle = throttles_[task];
  throttle.pending = false;
  throttle.last.start();
  if (!manager_) return;
  const auto& tasks = manager_->taskArray();
  // The row is searched for now because it may have shifted during the wait; a task no longer
  // listed emits nothing.
  for (size_t row = 0; row < tasks.size(); ++row) {
    if (tasks[row].get() == task) {
      const QModelIndex index = this->index(int(row));
      ++repaints_;
      emit dataChanged(index, index);
      return;
    }
  }
}
