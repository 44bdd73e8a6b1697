#pragma once
// ZTVideoTaskListModel: the task list as a Qt list model, one row per record of the bridge's
// taskArray, in that order. The bridge announces every change of the array through the
// begin/end calls below (inserts, removals, moves, and the record an early progress report makes
// silently), so a view never sees the row count change unannounced. Status, progress and model
// reports become dataChanged of that one row, at most once per 40 ms per row however often they
// come; what arrives in between is shown by the one deferred repaint.
//
// Threads: main thread.

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QHash>

#include <memory>

class ZTVideoTask;
class ZTVideoTaskManager;

class ZTVideoTaskListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kRepaintIntervalMs = 40;
  enum Roles { TaskRole = Qt::UserRole + 1, StatusRole, ProgressRole };

  explicit ZTVideoTaskListModel(ZTVideoTaskManager* manager, QObject* parent = nullptr);
  ~ZTVideoTaskListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  std::shared_ptr<ZTVideoTask> taskAt(int row) const;

  // Called by the bridge around each change of its array.
  void beginInsertTask(int row);
  void endInsertTask();
  void beginRemoveTask(int row);
  void endRemoveTask();
  void beginMoveTask(int from, int to);
  void endMoveTask();
  // A report changed what the task's row shows.
  void taskChanged(const std::shared_ptr<ZTVideoTask>& task);
  // The bridge is going: the model empties and forgets it.
  void detachManager();
  // How many dataChanged the model has sent (tests and the bench).
  qint64 repaintCount() const { return repaints_; }

 private:
  struct Throttle {
    QElapsedTimer last;
    bool pending = false;
  };
  void repaint(const ZTVideoTask* task);

  ZTVideoTaskManager* manager_;
  QHash<const ZTVideoTask*, Throttle> throttles_;
  qint64 repaints_ = 0;
};
