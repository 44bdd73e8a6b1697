#pragma once
// EnhanceTask: one enhancement job: its TaskAttribute, its lifecycle state, progress, error and
// the working data of a partly done run (temporary folder, files per stage, the file being
// written), with its JSON form. The task list owns tasks (always behind shared pointers) and
// drives them; Start runs the job; the user interface watches the events of TaskEvents.h.
//
// A run makes one export pass per enabled stage, "vsr", "vfi", "hdr" in that order (or one plain
// pass "null"), resumes at the first stage whose ProcessState is false, and moves the last file
// to <ExportPath>/<ExportFile><extension>. Temporary files live in
// <common export path>/ZentiqVideoTemp/<uuid>/, never anywhere a saved task names.
//
// Threads: Start runs on the task list's worker and never throws. Stop, Pause, the model answers
// and the queries come from the user interface; the exporter's callbacks from its threads; the
// tick thread and the partial-file thread are the task's own. State and flags are atomics; the
// attribute, strings and maps have no lock: only the run writes them while it runs, the task list
// and the user interface only while it does not. Events are sent on the thread that changes the
// task. No callback runs with a task mutex held, except the tick's change callback (tick mutex)
// and the run's own callbacks and events, under the run mutex, which nobody else waits for.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "Base/EventManager.h"
#include "Base/PairF.h"
#include "Base/SerializationBase.h"
#include "Encoder/HwEncoderCap.h"
#include "EnhanceTask/TaskAttribute.h"
#include "Exporter/IExporter.h"

class Block;
class EventManager;
class IEncoderConfig;
class Resource;
class TaskErrorParams;
class TaskProgressParams;
struct ImageAIMemory;
struct ScreenshotResult;

enum EnhanceTaskState : int32_t {
  TASK_UNSTARTED = 0,
  TASK_QUEUED = 1,
  TASK_DOWNLOADING_MODELS = 2,
  TASK_LOADING_MODELS = 3,
  TASK_PROCESSING = 4,
  TASK_CREATING_PARTIAL = 5,
  TASK_STOPPED = 6,
  TASK_ERROR = 7,
  TASK_MOVING_OUTPUT = 8,
  TASK_PAUSED = 9,
  TASK_FINISHED = 10,
  TASK_STOPPING = 11,
};

// The user-interface text of an error code; empty for 8, 9 and codes above 30.
const char* EnhanceTaskErrorText(int32_t code);

// The stages a run of a task with this block makes: super resolution and HDR when their effect
// is enabled at the start, frame interpolation when its effect is on. None means one plain pass.
// The task list asks it too, to refuse a task whose stages lack their models.
struct EnhanceStages {
  bool sr = false;
  bool fi = false;
  bool hdr = false;
};
EnhanceStages EnabledStages(const Block& block);

// Where a new start picks a stopped or failed job up.
struct EnhanceResumePoint {
  // The stage that runs first: "vsr", "vfi", "hdr", or "null" for the plain pass; empty when
  // every stage is done and only the move into the output folder is left.
  std::string stage;
  // How many stages before that one are done and kept whole.
  int stagesDone = 0;
  // How far on the source timeline (ms) the files kept for that stage reach: where its pass goes
  // on. The range's start when nothing of it is kept.
  double sourceMs = 0;
  // The share of the whole job (0 to 1) the kept files hold, by the stages' weights in the
  // progress.
  double keptFraction = 0;
};

class EnhanceTask : public SerializationBase, public std::enable_shared_from_this<EnhanceTask> {
 public:
  using HardwareCapabilityCallback = std::function<HwEncoderCapMap()>;
  using AIMemoryCallback = std::function<ImageAIMemory()>;
  // The block of the run and the picture size its file was written at.
  using ExportFileNameCallback = std::function<std::string(std::shared_ptr<Block>, PairF)>;
  // The folder a run that starts now puts its result in, given the task's attribute as it
  // stands; empty keeps the attribute's own. Asked only when the task's own folder cannot be used.
  using ExportFolderCallback = std::function<std::string(const TaskAttribute&)>;
  using ExporterFactory = std::function<std::unique_ptr<IExporter>()>;

  EnhanceTask();
  explicit EnhanceTask(std::shared_ptr<Resource> resource);
  // Copies the attribute shallowly, the resource, flags, handle and event target; new uuid.
  EnhanceTask(const EnhanceTask& other);
  EnhanceTask& operator=(const EnhanceTask& other);
  ~EnhanceTask() override;

  // A new task around a deep copy of attribute.
  static std::shared_ptr<EnhanceTask> Create(const TaskAttribute& attribute, std::shared_ptr<EnhanceTask> source);
  static std::shared_ptr<EnhanceTask> Copy(const EnhanceTask& other);

  // Process-wide services, replaced together; empty ones make a run fail with its own code.
  static void SetCallbacks(HardwareCapabilityCallback hardware, AIMemoryCallback memory,
                           ExportFileNameCallback exportFileName);
  // Asked on the worker at a start, before the first pass, when the task's own output folder
  // cannot be used (missing and cannot be made, not a folder, not writable): the task keeps the
  // folder it was given while it can write there. Empty: each task keeps its own.
  static void SetExportFolderCallback(ExportFolderCallback callback);
  // Whether results can be written to folder: an absolute path naming a writable folder, or one
  // whose nearest existing folder above it is writable (the move makes the rest). Makes nothing.
  static bool IsUsableExportFolder(const std::string& folder);
  // The folder under which every task makes its temporary folder. Set fills it only while it is
  // empty; Reset empties it (start-up and tests).
  static void SetCommonExportPath(const std::string& path);
  static void ResetCommonExportPath();
  static std::string GetCommonExportPath();
  // Where runs get their exporters; CreateExporter unless replaced (an empty factory restores it).
  static void SetExporterFactory(ExporterFactory factory);
  // Pauses of the run: the tick interval (120000 ms), the wait after a failed move or copy
  // attempt (200 ms) and after a move across file systems (1000 ms). Tests shorten them.
  static void SetRunPauses(int64_t tickMs, int64_t retryMs, int64_t crossDeviceMs);
  // <common export path>/ZentiqVideoTemp/<uuid>/; empty when the common path is empty or relative.
  static std::string TempDirFor(const std::string& uuid);

  // State control.
  void SetState(EnhanceTaskState state);
  void Stop(bool partialOnStop);
  void Queue();
  void Pause();
  void Resume();
  void ClearStopRequest();
  // Logs message, sends the error payload with code, then enters TASK_ERROR (after a partial
  // file when partialAware and one can be made); drops the exporter when asked; joins the tick
  // and partial threads.
  void SetError(const std::string& message, int32_t code, bool dropExporter, bool partialAware);

  // Queries.
  EnhanceTaskState GetState() const { return state_.load(); }
  bool IsFinished() const { return state_.load() == TASK_FINISHED; }
  bool IsQueued() const { return state_.load() == TASK_QUEUED; }
  bool IsRunning() const;
  bool IsStopped() const { return stopRequest_.load(); }
  bool IsCreatingTmpVideoFile() const { return partialRunning_.load(); }
  std::string GetUuid() const { return uuid_; }
  float GetProgress() const { return progress_.load(); }
  int32_t GetErrorCode() const { return errorCode_; }
  // What the user should know of the last run beyond its state, as a plain sentence (a source
  // that ended early, and where); empty when nothing. Any thread.
  std::string GetNotice() const;
  // What the user should know of the last run's stop beyond its state, as a plain sentence (an
  // encoder that did not stop and was left running); empty when nothing. Any thread.
  std::string GetStopNotice() const;
  // Why the last run failed, in the words the window showed it with; saved with the task so that
  // a restored failure still says why. Empty when not failed or not told. Any thread.
  std::string GetFailureText() const;
  void SetFailureText(const std::string& text);
  // The folder the result goes to instead of the one the task was given, which could not be
  // used when a run started; empty while the task keeps its own. Any thread.
  std::string GetReplacedExportFolder() const;
  // Notes that the task's ExportPath was replaced by folder because its own could not be used
  // (the task list does so before a start; the run when the export-folder callback answers).
  void NoteExportFolderReplaced(const std::string& folder);
  int32_t GetGpuIndex() const { return gpuIndex_; }
  TaskAttribute& GetAttribute() { return attribute_; }
  // A copy of the attribute for another thread than the run's: taken under the lock the run sets
  // its export folder and file with.
  TaskAttribute AttributeCopy() const;
  // Names the exported file, under the lock the backup's save copies the attribute with.
  void SetExportFile(const std::string& name);
  std::shared_ptr<Resource> GetResource() const { return resource_; }
  bool IsEqual(const EnhanceTask& other) const { return TaskAttribute::IsEqual(attribute_, other.attribute_); }
  bool IsEditing() const { return editing_.load(); }
  std::shared_ptr<EnhanceTask> GetSourceTask() const { return sourceTask_; }

  // Wiring by the task list.
  void SetEventTargets(std::shared_ptr<EventManager> eventManager, std::shared_ptr<EnhanceTask> taskHandle,
                       std::function<void()> changeCallback);
  void ClearEventTargets();
  void SetEditing(bool editing);

  // User interface.
  // Replaces the attribute with a deep copy when the JSON of the two differs (an equal-looking
  // edit of the export file or bitrate counts); a changed range or block asks for new thumbnails.
  void UpdateAttribute(const TaskAttribute& attribute);
  // Asks the screenshot service for the start and end thumbnails (TaskShotcutParams events).
  void RequestScreenshot();
  // The service's completion routine; userData is the task.
  static void OnScreenshot(ScreenshotResult result, void* userData);
  void SetModelDownloadProgress(uint64_t downloaded, uint64_t total, bool downloading, const std::string& text);
  void SetModelDownloadFinished(bool success, const std::string& text, const ExportModels& operations,
                                int32_t reason);
  bool HasOutputFiles();
  bool HasOutputProcess();
  bool DoesFramerateChanged();
  bool DoesResolutionChanged();
  std::string GetOutputPath();
  // Where the source ran out of frames before the range's end (ms on the source timeline), as the
  // last pass that read it found: a cut file's result ends there. Below 0 when it did not. Any
  // thread.
  double GetSourceEndMs() const { return sourceEndMs_.load(); }
  // Reads what the last run kept (the segment cache of its unfinished stage). Only while no run
  // writes what it reads: on the run's own thread, or with runs held off (GetResumePoint).
  EnhanceResumePoint ComputeResumePoint();
  // Where a new start picks the task up. A run reads it on its own thread before it shows the
  // task stopped or failed; a task that has not run since it was made, restored or changed has
  // it read now, unless a run holds the task (false then). Any thread.
  bool GetResumePoint(EnhanceResumePoint& point);

  // The run.
  void Start();
  // pass: the effect whose models the pass loads; the others are checked only (TaskRequestModelParams).
  void RequestModels(const ExportModels& operations, std::shared_ptr<Effect> pass = nullptr);
  void WaitForModels();
  void WaitForEncoder();
  void SendMessage(const std::string& text);

  // Partial result file.
  bool CanCreateTmpVideoFile();
  void CreateTmpVideoFile(EnhanceTaskState after);
  void StopCreateTmpVideoFile();

  // Resume data, read by the task list and tests.
  const std::map<std::string, bool>& GetProcessState() const { return processState_; }
  const std::map<std::string, std::string>& GetProcessedFiles() const { return processedFiles_; }
  const std::string& GetLastTempFileName() const { return lastTempFileName_; }
  const std::string& GetTempDir() const { return tempDir_; }
  const std::string& GetExportFilePath() const { return exportFilePath_; }
  bool IsAudioEncoded() const { return audioEncoded_.load(); }
  bool IsPartialUpdated() const { return partialUpdated_.load(); }
  // Forgets everything produced with the old settings (a confirmed edit that changed them).
  void DiscardResults();
  // Stores a state without an event (restoring a saved list).
  void RestoreState(EnhanceTaskState state) { state_ = state; }

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Requires "uuid" in the 8-4-4-4-12 hexadecimal form and "TaskAttribute". Saved paths that do
  // not lie directly in this task's temporary folder are dropped and their stage runs again.
  void Unserialize(const rapidjson::Value& value) override;

 private:
  struct RunContext;

  static void TickThreadBody(EnhanceTask* task);
  void PartialWorker(EnhanceTaskState after);
  void RunStages(RunContext& run);
  void RunExportPass(RunContext& run, std::shared_ptr<Effect> effect, std::shared_ptr<Resource> input,
                     const std::string& stage, bool moreStagesFollow);
  // After a pass: true when the run must end (stopped or failed).
  bool AfterPassStops();
  // The models of the enabled stages after the first that are still to run, for the sizes they will
  // read; none for a stage whose models cannot be named yet.
  ExportModels LaterStagesModels(RunContext& run, const std::string& firstStage);
  void FinishRun(RunContext& run);
  void OnProgress(RunContext& run, const EncodeProgress& progress);
  void OnResult(RunContext& run, const EncoderResult& result);
  void StopExporter();
  void DropExporter();
  void EndTick();
  void Send(std::shared_ptr<EventParams> params);
  void CheckSavedPaths();
  // The run's thread, before it shows the task at rest: ComputeResumePoint for GetResumePoint.
  void KeepResumePoint();
  void ForgetResumePoint();

  std::shared_ptr<Resource> resource_;
  std::atomic<bool> finished_{false};  // read by the tick thread
  std::atomic<bool> stopRequest_{false};
  std::atomic<bool> pauseRequest_{false};
  // The event targets: set and cleared by the owner's thread, read on the run's, the tick's and the
  // screenshot's; through TaskHandle and EventTarget only.
  std::shared_ptr<EnhanceTask> TaskHandle() const;
  std::shared_ptr<EventManager> EventTarget() const;
  mutable std::mutex eventTargetsMutex_;
  std::shared_ptr<EnhanceTask> taskHandle_;
  std::shared_ptr<EventManager> eventTarget_;
  // Held where what Serialize writes is changed while the task may be saved (the attribute
  // replaced or its export folder and file set, the run's stages, files and temporary names), and
  // by Serialize, the backup thread's save, while it copies them: the attribute's copy keeps the
  // block it names alive.
  mutable std::mutex savedMutex_;
  template <typename Change>
  void ChangeSaved(Change change) {
    std::lock_guard<std::mutex> lock(savedMutex_);
    change();
  }
  TaskAttribute attribute_;
  std::string uuid_;

  std::atomic<bool> modelAnswered_{false};
  std::mutex modelMutex_;
  std::condition_variable modelCondition_;

  std::atomic<EnhanceTaskState> state_{TASK_UNSTARTED};

  std::atomic<bool> encoderFinished_{false};
  std::mutex encoderMutex_;
  std::condition_variable encoderCondition_;

  std::atomic<IExporter*> exporter_{nullptr};  // owned; the run's exporter
  std::shared_ptr<IEncoderConfig> passConfig_;
  ExportModels modelOperations_;
  std::string exportFilePath_;
  std::atomic<bool> editing_{false};
  std::shared_ptr<EnhanceTask> sourceTask_;
  std::set<std::string> passOutputs_;
  std::map<std::string, bool> processState_;
  std::map<std::string, std::string> processedFiles_;
  std::string lastTempFileName_;
  std::string tempDir_;
  // The whole export is in exportFilePath_ and only its move into the output folder is left: the
  // next start moves it (to the folder the attribute names then) instead of encoding again.
  // Cleared by a move that succeeds and by DiscardResults.
  bool outputAwaitingMove_ = false;
  std::atomic<bool> audioEncoded_{false};
  int32_t gpuIndex_ = -999;
  // Percent; written by the exporter's threads, read by the backup thread and the task list.
  std::atomic<float> progress_{0};
  std::atomic<double> sourceEndMs_{-1.0};  // see GetSourceEndMs; "SourceEndMs" in the JSON

  std::thread tickThread_;
  std::condition_variable tickCondition_;
  std::mutex tickMutex_;
  // Set by EndTick under tickMutex_ (so that the tick's wait cannot miss it), cleared as a run starts
  // its tick. The stop and the state are not enough: a start asked for as soon as the task shows
  // failed or stopped clears both while the run winds down, and EndTick's join would wait for good.
  std::atomic<bool> tickEnded_{false};

  // This run failed: the run goes by it, not by the state, which a start asked for as soon as the
  // task shows failed turns to queued while the run still winds down.
  std::atomic<bool> runFailed_{false};
  std::atomic<int32_t> errorCode_{0};  // set by the run's and the window's threads, saved by the backup's
  // Guards notice_, stopNotice_, failureText_ and replacedExportFolder_: written by the run (and
  // the task list before a start), read by the task list.
  mutable std::mutex noticeMutex_;
  std::string notice_;
  std::string stopNotice_;
  std::string failureText_;  // "ErrorText" in the JSON
  std::string replacedExportFolder_;

  // Held by Start from its beginning to its return, so that no run writes the resume data while
  // GetResumePoint reads it. GetResumePoint only tries it: nobody waits for a run to end.
  std::mutex runMutex_;
  // Guards resumePoint_ and resumeKnown_; taken alone, briefly.
  std::mutex resumeMutex_;
  EnhanceResumePoint resumePoint_;
  bool resumeKnown_ = false;
  std::function<void()> changeCallback_;

  std::atomic<bool> partialRunning_{false};
  std::atomic<bool> partialStopRequest_{false};
  std::mutex partialMutex_;
  std::condition_variable partialCondition_;
  std::atomic<IExporter*> partialExporter_{nullptr};  // owned by the partial worker
  std::atomic<bool> partialUpdated_{true};
  std::atomic<bool> queuedDuringPartial_{false};
  std::atomic<bool> partialOnStop_{true};
  std::thread partialThread_;

  // The running pass's failure reported by the exporter; turned into SetError on the run's
  // thread once the pass has returned, so a partial file is never made on an exporter thread.
  std::mutex passFailureMutex_;
  std::string passFailureText_;
  int32_t passFailureCode_ = 0;

  std::shared_ptr<TaskErrorParams> errorParams_;
  std::shared_ptr<TaskProgressParams> progressParams_;
};
