#pragma once
// ZTVideoTaskManager: the user interface's side of the engine's task queue. It keeps one
// ZTVideoTask per engine task in queue order (taskArray), builds the attributes of new tasks,
// turns every action on the queue into a call of the engine's EnhanceTaskManager, installs the
// callbacks engine tasks call while they run, and turns the engine's events into record changes
// and calls of its delegate.
//
// Delivery: the engine listener posts one job per event to the main queue, holding the event
// and a weak link to the bridge: order is kept, nothing else runs on the engine thread and
// nothing runs after the bridge is gone. Every change of taskArray is announced to the attached
// list model (ZTVideoTaskListModel) through begin/end insert, remove and move.
//
// Threads: main thread, except the export-file-name and export-folder callbacks, which engine
// tasks call on their worker thread: they read only the task's own block or attribute, the
// configuration store (locked) and the library snapshot the bridge keeps (ZTMediaLibrarySnapshot).

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Exporter/IExporter.h"
#include "model_mgr/ZTModelFileProblem.h"
#include "others/ZTTaskOutputName.h"

class Block;
class IEncoderConfig;
class CJsonConfigurations;
class CocoaModelKey;
class EnhanceTaskManager;
class EventParams;
class ModelSource;
class TaskAttribute;
class ZEBlockWrapper;
class ZTPreviewPlayerWrapper;
class ZTResourceFolder;
class ZTResourceNode;
class ZTResourceVideoNode;
class ZTVideoTask;
class ZTVideoTaskListModel;
class EnhanceTask;
class Resource;

using ZTVideoTaskPtr = std::shared_ptr<ZTVideoTask>;

// The type code of a model category: 1 super-resolution, 5 frame interpolation, 6 any other.
int64_t ZTModelTypeOfCategory(const std::string& category);

// Where the bridge learns whether a model is on disk and locks its file. The default asks the
// model manager (AIModelManager); tests give their own.
struct ZTTaskModelStore {
  std::function<bool(const CocoaModelKey&)> exists;
  // The source over the locked file; null when the lock fails.
  std::function<std::shared_ptr<ModelSource>(const CocoaModelKey&)> lock;
  // Whether a model not on disk can be downloaded; unset: the delegate is asked to download it.
  std::function<bool(const CocoaModelKey&)> downloadable;
  // Why a model not on disk cannot be used (missing, damaged, ...); unset: missing.
  std::function<ZTModelFileProblem(const CocoaModelKey&)> problem;
  static ZTTaskModelStore Default();
};

// The optional operations of the delegate, for its "responds to" answer.
enum class ZTVideoTaskManagerDelegateOp {
  UsedTimeEstimatedTime,
  AlreadyExist,
  StatusDidChange,
  Reordered,
  ThumbnailChanged,
  ParamChanged,
  DownloadModel,
  IntoCopyEditStatus,
  NumberReachedLimitation,
  TaskRefused,
};

class ZTVideoTaskManagerDelegate {
 public:
  virtual ~ZTVideoTaskManagerDelegate() = default;
  // Required.
  virtual void notifyVideoTaskInsertAtIndex(const ZTVideoTaskPtr& task, qint64 index, bool finished) = 0;
  virtual void notifyVideoTaskRemoveAtIndex(const ZTVideoTaskPtr& task, qint64 index, bool finished) = 0;
  // Called without a responds-to test: code 2 downloading or 3 loading with the fraction, 1 with
  // 100 once a model request was answered. The task may be null.
  virtual void notifyVideoTaskProcessingModelLoadingProgress(const ZTVideoTaskPtr&, qint64, double) {}
  // Which optional operations this delegate implements.
  virtual bool respondsTo(ZTVideoTaskManagerDelegateOp) const { return false; }
  // Optional.
  virtual void notifyVideoTaskUsedTimeEstimatedTime(const ZTVideoTaskPtr&, qint64, qint64) {}
  virtual void notifyVideoTaskAlreadyExist(const ZTVideoTaskPtr&) {}
  virtual void notifyVideoTaskStatusDidChange(const ZTVideoTaskPtr&, qint64, const QString&) {}
  virtual void notifyVideoTaskReordered(const ZTVideoTaskPtr&) {}
  virtual void notifyVideoTaskThumbnailChanged(const ZTVideoTaskPtr&) {}
  virtual void notifyVideoTaskParamChanged(const ZTVideoTaskPtr&) {}
  virtual void notifyVideoTaskDownloadModel(const ZTVideoTaskPtr&, const std::shared_ptr<CocoaModelKey>&) {}
  virtual void notifyVideoTaskIntoCopyEditStatus(const ZTVideoTaskPtr&) {}
  virtual void notifyVideoTaskNumberReachedLimitation() {}
  // An add or a start was refused before anything ran (an unusable output folder, a model that is
  // not installed): the title and text of what to tell the user.
  virtual void notifyVideoTaskRefused(const QString&, const QString&) {}
};

class ZTVideoTaskManager {
 public:
  // Registers with the engine manager and installs the three process-wide callbacks.
  explicit ZTVideoTaskManager(std::shared_ptr<EnhanceTaskManager> manager);
  ~ZTVideoTaskManager();
  ZTVideoTaskManager(const ZTVideoTaskManager&) = delete;
  ZTVideoTaskManager& operator=(const ZTVideoTaskManager&) = delete;

  std::shared_ptr<EnhanceTaskManager> c_manager() const { return manager_; }

  // Wiring.
  void setPlayer(ZTPreviewPlayerWrapper* player) { player_ = player; }
  ZTPreviewPlayerWrapper* player() const { return player_; }
  void setConfigure(std::shared_ptr<CJsonConfigurations> configure);
  std::shared_ptr<CJsonConfigurations> configure() const { return configure_; }
  void setDelegate(ZTVideoTaskManagerDelegate* delegate) { delegate_ = delegate; }
  ZTVideoTaskManagerDelegate* delegate() const { return delegate_; }
  // The media library's root folder (the application data wrapper's dataRootFolder).
  void setDataRootFolderProvider(std::function<std::shared_ptr<ZTResourceFolder>()> provider);
  std::shared_ptr<ZTResourceFolder> dataRootFolder() const;
  // Copies the library's nodes for the export-name callback; call after the library changed.
  void refreshLibrarySnapshot();
  const ZTMediaLibrarySnapshot& librarySnapshot() const;
  void setModelStore(ZTTaskModelStore store) { modelStore_ = std::move(store); }
  const ZTTaskModelStore& modelStore() const { return modelStore_; }
  // The list model told of every change of the array (null: none).
  void attachListModel(ZTVideoTaskListModel* model) { listModel_ = model; }
  ZTVideoTaskListModel* listModel() const { return listModel_; }

  // Queries on the list.
  const std::vector<ZTVideoTaskPtr>& taskArray() const { return taskArray_; }
  qint64 numberOfTasks() const { return qint64(taskArray_.size()); }
  qint64 numberOfTaskGroup() const { return numberOfTasks(); }
  qint64 numberOfUnstartTasks() const;
  qint64 numberOfProcessingTasks() const;
  qint64 numberOfFinishedTasks() const;
  ZTVideoTaskPtr taskAtIndex(qint64 index) const;
  qint64 taskIndex(const ZTVideoTaskPtr& task) const;  // -1 when absent
  std::vector<ZTVideoTaskPtr> taskWithResource(const std::shared_ptr<ZTResourceNode>& node) const;
  std::vector<ZTVideoTaskPtr> unfinishedTaskWithResource(const std::shared_ptr<ZTResourceNode>& node) const;
  ZTVideoTaskPtr findTaskInCurrent(const std::shared_ptr<EnhanceTask>& task) const;
  bool doesTaskIsExists(const ZTVideoTaskPtr& task) const;
  ZTVideoTaskPtr getCurrentTask() const;
  bool isLastRunningTask(const ZTVideoTask& task) const;
  bool isInModifyState() const { return modifyState_; }
  bool modifyState() const { return modifyState_; }
  bool doesEditTaskAnyAttributeChanged(const ZTVideoTask& task) const;
  const std::vector<std::shared_ptr<ZTResourceVideoNode>>& prepareToAddResources() const { return prepareToAddResources_; }
  bool cancelDealingTask() const { return cancelDealingTask_; }
  ZTVideoTaskPtr currentDealingTask() const { return currentDealingTask_; }

  // Adding.
  std::vector<std::shared_ptr<EnhanceTask>> taskVectorFromNodes(const std::vector<std::shared_ptr<ZTResourceVideoNode>>& nodes,
                                                                std::pair<qint64, qint64> range);
  bool addVideoTasks(const std::vector<std::shared_ptr<ZTResourceVideoNode>>& nodes, bool autoStart, bool isBatch);
  bool addVideoTask(const std::shared_ptr<ZTResourceVideoNode>& node, std::pair<qint64, qint64> range);
  void forceAddAlreadyExistsTask(const std::shared_ptr<ZTResourceVideoNode>& node, std::pair<qint64, qint64> range);
  void copyVideoTask(const ZTVideoTaskPtr& task);
  bool checkAddVideoTaskReachLimitation(const std::vector<std::shared_ptr<EnhanceTask>>& tasks) const;
  qint64 addTaskToManagement(const ZTVideoTaskPtr& task);
  // As above, with the engine's list order (enginePositions) read once for many records.
  qint64 addTaskToManagement(const ZTVideoTaskPtr& task, const std::unordered_map<const EnhanceTask*, size_t>& position);
  std::unordered_map<const EnhanceTask*, size_t> enginePositions() const;
  // The export settings as the window shows them, read from the configuration and its file.
  std::shared_ptr<IEncoderConfig> shownEncoderConfig() const;
  // shown: the export settings the task takes (shownEncoderConfig, read once for a batch).
  TaskAttribute generateTaskAttributeForNode(const std::shared_ptr<ZTResourceVideoNode>& node,
                                             std::pair<qint64, qint64> range,
                                             const std::shared_ptr<IEncoderConfig>& shown);
  TaskAttribute generateTaskAttributeForNode(const std::shared_ptr<ZTResourceVideoNode>& node,
                                             std::pair<qint64, qint64> range);
  // Adds engine tasks made elsewhere plainly (tests, recovery): the engine's own add.
  std::vector<std::shared_ptr<EnhanceTask>> addEngineTasks(const std::vector<std::shared_ptr<EnhanceTask>>& tasks,
                                                           bool force = false);

  // Removing.
  void removeSpecificTask(const ZTVideoTaskPtr& task);
  void removeTasks(const std::vector<ZTVideoTaskPtr>& tasks);
  void clearAllTasks();
  void removeFinishedTasks();
  void removeAllTasks();

  // Ordering: false (nothing moved) for an index outside the list.
  bool moveTaskAt(qint64 from, qint64 to);

  // Running.
  void startTask(const ZTVideoTaskPtr& task);
  void startAllTask();
  void restartTask(const ZTVideoTaskPtr& task);
  void skipTask(const ZTVideoTaskPtr& task);
  void stopAllTasks();
  // At quit: the running task is interrupted (Resume is offered at the next start) and the waiting
  // ones wait to start again.
  void stopAllTasksForQuit();
  void pauseCurrent();
  void pauseAllTasks();
  void resumeCurrent();
  void resumeAllTasks();

  // Edit mode.
  void editTask(const ZTVideoTaskPtr& task);
  void beginEditTask(const ZTVideoTask& task);
  void editTask(const ZTVideoTask& task, bool canceled);
  void editTask(const ZTVideoTaskPtr& task, bool canceled);

  // Output folder.
  void checkOutputTemraryPath();
  // Why exports cannot go to folder (it must be absolute, exist or be creatable, and be
  // writable); empty when they can. Creates the folder when missing.
  static QString outputFolderProblem(const QString& folder);
  // The export folder the settings name for a file in sourceFolder that sits in the library
  // folder libraryFolder (empty: at the library's root); with create, makes that per-folder
  // output folder when it is missing. Any thread: it reads only the settings store, which locks
  // itself.
  static QString exportFolderUnder(CJsonConfigurations* settings, const QString& sourceFolder,
                                   const QString& libraryFolder, bool create);

  // Checks made before tasks are added or started, so that no pass runs for a task that cannot
  // finish: every model type its enhancements need is installed and its output folder is
  // usable. A task about to start whose own folder is unusable takes the current one. False
  // (after telling the delegate why) when any task fails.
  bool checkTasksCanRun(const std::vector<std::shared_ptr<EnhanceTask>>& tasks);
  // The model types the task's enhancements need, in stage order.
  std::vector<int64_t> modelTypesOfTask(const std::shared_ptr<EnhanceTask>& task) const;

  // Events (main thread).
  void handleTaskEvent(const std::shared_ptr<EventParams>& event);

  // The output name of a task's block (any thread), and the texts of the error codes.
  QString generateExportFileNameWithExportBlock(const std::shared_ptr<Block>& block) const;
  static QString errorWithType(int code) { return ZTTaskErrorText(code); }
  // A failure message of the processing log (main thread): kept by the running task, whose error
  // text shows it next to the error code's text; a task that has failed already shows it at once.
  void noteProcessingFailure(const QString& text);
  // The error text of a failed task: the code's text, then the processing log's message.
  static QString ErrorTextWith(const QString& codeText, const QString& failure);
  // A processing-log message, written for a rich text view, as plain sentences for a row.
  static QString PlainSentences(const QString& message);

  struct Link;

 private:
  void handleTaskChangeEventParams(const std::shared_ptr<EventParams>& event);
  void handleTaskProgressParams(const std::shared_ptr<EventParams>& event);
  void handleModelProgressParams(const std::shared_ptr<EventParams>& event);
  void handleTaskErrorParams(const std::shared_ptr<EventParams>& event);
  void handleTaskStateParams(const std::shared_ptr<EventParams>& event);
  void handleTaskSnapshotParams(const std::shared_ptr<EventParams>& event);
  void handleTaskRequestModelParams(const std::shared_ptr<EventParams>& event);
  void handleTaskRequestModelResultParams(const std::shared_ptr<EventParams>& event);

  bool responds(ZTVideoTaskManagerDelegateOp op) const { return delegate_ && delegate_->respondsTo(op); }
  ZTVideoTaskPtr makeRecord(const std::shared_ptr<EnhanceTask>& task);
  std::shared_ptr<ZTResourceVideoNode> findLibraryNode(const std::shared_ptr<Resource>& resource) const;
  qint64 removeTask(const ZTVideoTaskPtr& task);
  void insertRecord(size_t index, const ZTVideoTaskPtr& task);
  void recordChanged(const ZTVideoTaskPtr& task);
  QString exportPathForNode(const std::shared_ptr<ZTResourceVideoNode>& node) const;
  void refuse(const QString& title, const QString& text);
  std::vector<std::shared_ptr<EnhanceTask>> engineTasksOf(const std::vector<ZTVideoTaskPtr>& records) const;

  std::shared_ptr<EnhanceTaskManager> manager_;
  ZTVideoTaskPtr currentDealingTask_;
  bool cancelDealingTask_ = false;
  bool modifyState_ = false;
  ZTPreviewPlayerWrapper* player_ = nullptr;
  std::shared_ptr<CJsonConfigurations> configure_;
  ZTVideoTaskManagerDelegate* delegate_ = nullptr;
  std::vector<ZTVideoTaskPtr> taskArray_;
  std::vector<std::shared_ptr<ZTResourceVideoNode>> prepareToAddResources_;
  std::function<std::shared_ptr<ZTResourceFolder>()> rootProvider_;
  ZTTaskModelStore modelStore_;
  ZTVideoTaskListModel* listModel_ = nullptr;
  std::shared_ptr<Link> link_;
  // The engine's listener entry for this bridge, taken back when the bridge goes.
  std::weak_ptr<Link>* listenerEntry_ = nullptr;
};
