#pragma once
// ZTVideoTask: the user interface's record of one enhancement task, over the engine's task. It
// keeps what the task list shows and the engine does not keep in a usable form (status, step,
// progress, speed, thumbnails, error text, the media-library node, the AI operations the user
// interface provides) and reads everything else from a copy of the task's attribute and the
// effects of its block.
//
// ZTVideoTaskManager (ZTVideoTaskManager.h) makes the records when the engine reports new tasks
// and owns them in its task array.
//
// Threads: main thread.

#include <QImage>
#include <QSizeF>
#include <QString>

#include <map>
#include <memory>
#include <vector>

#include "Exporter/IExporter.h"

class Block;
class CocoaModelKey;
class EnhanceTask;
class Resource;
class ZEBlockWrapper;
class ZTResourceVideoNode;
class ZTVideoTaskManager;
class IEncoderConfig;

// The status codes shared by the engine's states (0-11) and the edit state of the list (12).
enum ZTVideoTaskStatus : qint64 {
  kZTTaskUnstart = 0,
  kZTTaskQueued = 1,
  kZTTaskDownloadingModels = 2,
  kZTTaskLoadingModels = 3,
  kZTTaskProcessing = 4,
  kZTTaskCreatingPartial = 5,
  kZTTaskStopped = 6,
  kZTTaskFailed = 7,
  kZTTaskMovingOutput = 8,
  kZTTaskPaused = 9,
  kZTTaskFinished = 10,
  kZTTaskStopping = 11,
  kZTTaskModifying = 12,
};

// The trim range: location = start, length = END (not the length), in milliseconds.
struct ZTTaskTimeRange {
  quint64 location = 0;
  quint64 length = 0;
};

// Where a stopped or failed task goes on when it is started again, as its last run left it.
struct ZTTaskResumePoint {
  bool known = false;       // false while the task runs or waits to
  QString stage;            // the stage it goes on with ("vsr", "vfi", "hdr", "null"); empty: only the move is left
  bool laterStage = false;  // the stages before that one are kept whole
  bool anyKept = false;     // some of that stage is kept
  qint64 sourceMs = 0;      // where that stage goes on, on the source timeline
  double keptFraction = 0;  // the share of the whole job kept, 0 to 1
};

class ZTVideoTask {
 public:
  // The record as the engine has it now: its state, its progress, whether it is stopped.
  ZTVideoTask(std::shared_ptr<EnhanceTask> task, std::shared_ptr<ZTResourceVideoNode> resource,
              ZTVideoTaskManager* manager);
  ~ZTVideoTask();

  // Texts of the tables.
  static QString statusString(qint64 status, qint64 step, double progress);
  // A finished task adds what its run noted (a source that ended early) and where its result
  // went when its own output folder could not be used.
  QString statusString() const;
  // What the engine noted of the last run's stop (an encoder left running); empty when nothing.
  QString stopNotice() const;
  static QString processingStepName(qint64 step, double progress);
  // The step's name alone, without a leading blank or the percentage the progress line shows.
  static QString processingStepTitle(qint64 step);
  // "Processing" and a step name, with a blank between them even where the name brings none.
  static QString processingText(const QString& stepName);
  QString processingStepName() const { return processingStepName(processingStep_, processingProgress_); }
  static QString scaleDisplay(qint64 scale);
  QString scaleDisplay() const { return scaleDisplay(srScale()); }

  // Identity.
  std::shared_ptr<EnhanceTask> c_task() const { return task_; }
  std::shared_ptr<Resource> c_task_block() const;
  QString taskUUID() const;
  qint64 taskStatus() const;  // the engine's state now
  bool isEqualToTask(const ZTVideoTask& other) const;
  QString description() const;

  // Engine questions.
  bool isFinished() const;
  bool isStopped() const;
  bool hasOutputFiles() const;
  bool hasOutputProcess() const;
  bool doesFramerateChanged() const;
  bool doesResolutionChanged() const;
  QString outputPath() const;

  // From the attribute and the block's effects.
  bool isEditing() const { return status_ == kZTTaskModifying; }
  bool doesOutputFormatChanged() const;
  bool doesDurationChanged() const;
  // The length of the result (ms): the trimmed range, ending where the source ran out when an
  // export of the task found it cut short, times the slow-motion factor.
  qint64 outputDuration() const;
  // How many times longer slow motion makes the result: 1 without it.
  int slowMotionFactor() const;
  // The engine's resume point of a stopped or failed task, read once per status; not known while
  // a run holds the task.
  const ZTTaskResumePoint& resumePoint() const;
  // The processing step a new run of the task begins with: where its last run left off when
  // that is known, else its first enabled stage (4, the plain pass, when none is).
  qint64 firstProcessingStep() const;
  QString destOutputFormat() const;
  double destOutputFPS() const;
  QString destOutputResolution() const;
  bool isSuperResolutionEnabled() const;
  bool isInterpolationEabled() const;
  bool isAudioDenoiseEnabled() const;
  // The task converts SDR to HDR: its export is HDR output.
  bool isHDREnabled() const;
  qint64 srScale() const;
  QSizeF customScaleSize() const;
  QString srStyle() const;

  // Changes pushed to the engine task.
  void updateTaskTrim(qint64 milliseconds, bool isEnd);
  void updateTaskBlock(const ZEBlockWrapper& block);
  void updateTaskBlock(const ZEBlockWrapper* block);
  void updateBlockConfigure(std::shared_ptr<IEncoderConfig> configuration);
  void refreshAttributes();

  // Thumbnails.
  void requestScreenshot();
  // Forgets the request in flight, so that the next paint asks again; the engine goes on with it.
  void forgetScreenshotRequest() { isCapturingThumbnail_ = false; }
  // Cancels any request in flight in the engine too: for a task whose row is gone.
  void cancelScreenshot();
  bool updateImage(const QImage& image, qint64 milliseconds);

  // Model provision.
  void setupOperationMap(const ExportModels& operations) { opMap_ = operations; }
  const ExportModels& operationMap() const { return opMap_; }
  void reloadOpeMap();
  void setModelDownloadFinished(bool finished);
  void setModelDownloadProgress(double percent);
  // The last download percent reported for the task's model (the row shows it).
  double modelDownloadPercent() const { return modelDownloadPercent_; }

  // Plain properties.
  ZTVideoTaskManager* manager() const { return manager_; }
  void setManager(ZTVideoTaskManager* manager) { manager_ = manager; }
  qint64 status() const { return status_; }
  void setStatus(qint64 status) {
    if (status != status_) resumeRead_ = false;
    status_ = status;
  }
  QString errorInfo() const { return errorInfo_; }
  // Also kept with the engine's task, which saves it: a restored failure says why.
  void setErrorInfo(const QString& text);
  // The processing log's last failure message of this run (empty when none); a failure's error
  // text carries it.
  QString processingFailure() const { return processingFailure_; }
  void setProcessingFailure(const QString& text) { processingFailure_ = text; }
  std::shared_ptr<ZTResourceVideoNode> resource() const { return resource_; }
  void setResource(std::shared_ptr<ZTResourceVideoNode> node) { resource_ = std::move(node); }
  qint64 processingStep() const { return processingStep_; }
  void setProcessingStep(qint64 step) { processingStep_ = step; }
  double processingProgress() const { return processingProgress_; }
  void setProcessingProgress(double progress) { processingProgress_ = progress; }
  double processingFPS() const { return processingFPS_; }
  void setProcessingFPS(double fps) { processingFPS_ = fps; }
  qint64 processingTime() const { return processingTime_; }
  void setProcessingTime(qint64 time) { processingTime_ = time; }
  // The last progress report's elapsed and estimated remaining times (ms): a row painted from
  // the record shows them.
  qint64 processingUsedTime() const { return processingUsedTime_; }
  qint64 processingEstimatedTime() const { return processingEstimatedTime_; }
  void setProcessingTimes(qint64 used, qint64 estimated) {
    processingUsedTime_ = used;
    processingEstimatedTime_ = estimated;
  }
  QImage startImage() const { return startImage_; }
  void setStartImage(const QImage& image) { startImage_ = image; }
  QImage endImage() const { return endImage_; }
  void setEndImage(const QImage& image) { endImage_ = image; }
  std::shared_ptr<CocoaModelKey> downloadingModelKey() const { return downloadingModelKey_; }
  void setDownloadingModelKey(std::shared_ptr<CocoaModelKey> key) { downloadingModelKey_ = std::move(key); }
  bool userCanceled() const { return userCanceled_; }
  void setUserCanceled(bool canceled) { userCanceled_ = canceled; }
  bool receivedProgress() const { return receivedProgress_; }
  void setReceivedProgress(bool received) { receivedProgress_ = received; }
  bool isCapturingThumbnail() const { return isCapturingThumbnail_; }
  ZTTaskTimeRange timeRange() const { return timeRange_; }

  // While one lives, the record's questions about its block (rates, scale, enhancements) share
  // one copy of the block, made at the first of them: a painted row asks a dozen, and each copy
  // clones the task's settings. Open one only around questions that change nothing.
  class SharedBlock {
   public:
    explicit SharedBlock(const ZTVideoTask& task);
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

   private:
    const ZTVideoTask& task_;
  };

 private:
  std::shared_ptr<EnhanceTask> task_;
  ExportModels opMap_;
  bool isCapturingThumbnail_ = false;
  bool userCanceled_ = false;
  bool receivedProgress_ = false;
  ZTVideoTaskManager* manager_ = nullptr;
  qint64 status_ = 0;
  QString errorInfo_;
  QString processingFailure_;
  std::shared_ptr<ZTResourceVideoNode> resource_;
  qint64 processingStep_ = 0;
  double processingProgress_ = 0;
  double processingFPS_ = 0;
  qint64 processingTime_ = 0;
  qint64 processingUsedTime_ = 0;
  qint64 processingEstimatedTime_ = 0;
  QImage startImage_, endImage_;
  std::shared_ptr<CocoaModelKey> downloadingModelKey_;
  double modelDownloadPercent_ = 0;
  ZTTaskTimeRange timeRange_;
  // The output size as last read while the task was idle: sizing a block may initialise its
  // super-resolution effect, which the running task's own block shares.
  mutable QString outputResolution_;
  mutable bool outputResolutionRead_ = false;
  // The task's block over a copy of its attribute: made afresh for each question, except while
  // a SharedBlock of the record lives.
  std::shared_ptr<Block> block() const;
  mutable int sharedBlockScopes_ = 0;
  mutable bool sharedBlockMade_ = false;
  mutable std::shared_ptr<Block> sharedBlock_;
  mutable ZTTaskResumePoint resume_;
  mutable bool resumeRead_ = false;
};

// The bridge, which the record's users reach through manager().
#include "others/ZTVideoTaskManager.h"
