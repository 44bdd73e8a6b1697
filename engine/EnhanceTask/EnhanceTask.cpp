/*
 * Carries one enhancement task's state, the requests that steer it and its saved JSON form. Stop,
 * Queue and Pause set flags that a run's waits and checks read, and go through SetState, which
 * filters the transition, sends an event to the event target and then calls the change callback.
 * Model requests leave as events, and their answer comes back through SetModelDownloadFinished,
 * which wakes WaitForModels. What a save reads from the stage records, paths and attribute is
 * copied under savedMutex_, while callbacks, the common export path and the exporter factory are
 * shared by all tasks.
 */
#include "EnhanceTask/EnhanceTask.h"

#include <rapidjson/document.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/Effect.h"
#include "Base/BVException.h"
#include "Base/EventManager.h"
#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Base/StringUtils.h"
#include "Base/ThreadName.h"
#include "Base/ValueJson.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoStream.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/ScreenshotService.h"
#include "EnhanceTask/TaskEvents.h"
#include "common/ImageAI/ModelKey.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "fs/FileSystem.h"

namespace {

const char kSourceName[] = "enhancetask";

// Process-wide task state. The callbacks, the common export path and the factory are set on the
// main thread before runs start and only read afterwards; g_stateMutex guards them anyway since
// tests replace them between runs.
std::mutex g_stateMutex;
EnhanceTask::HardwareCapabilityCallback g_hardwareCallback;
EnhanceTask::AIMemoryCallback g_memoryCallback;
EnhanceTask::ExportFileNameCallback g_exportFileNameCallback;
EnhanceTask::ExportFolderCallback g_exportFolderCallback;
std::string g_commonExportPath;
EnhanceTask::ExporterFactory g_exporterFactory;

// Guards g_partialOwner: the uuid of the one task making a partial file, empty when none.
std::mutex g_partialMutex;
std::string g_partialOwner;

// Milliseconds: two minutes, a fifth of a second and one second unless SetRunPauses replaces them.
// They are atomic, so they need no g_stateMutex.
std::atomic<int64_t> g_tickMs{120000};
std::atomic<int64_t> g_retryMs{200};
std::atomic<int64_t> g_crossDeviceMs{1000};

// A failure's reason is a few sentences: more than this is no reason worth keeping whole.
constexpr size_t kMaxFailureTextBytes = 16 * 1024;

// text cut to at most limit bytes, at a character's start so that UTF-8 stays whole.
std::string CutAtCharacter(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte to be dropped, and it exists because the text is longer than
  // limit. While it is a UTF-8 continuation byte the cut would split a character, so it moves
  // back. With limit 4 and "abc" followed by a two-byte character, text[4] is a continuation byte,
  // end becomes 3 and "abc" is returned.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Admits only hex digits and hyphens in fixed places, so a matching id holds no slash or dot and
// can serve as a single folder name.
const std::regex kUuidForm("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$");

[[noreturn]] void ThrowMissing(const char* key) {
  throw BVException(StringFormat("<%s> not found in json", key), "Unserialize", kSourceName, __LINE__);
}

// The partial file lies in the final file's folder, with "_partial" put before the extension, so
// it keeps the extension of the final file.
std::string PartialName(const std::string& path) {
  return FileOperations::GetParentFolder(path) + "/" + FileOperations::GetBaseName(path) + "_partial." +
         FileOperations::GetExtension(path);
}

// A name that passes stays directly inside the folder it is appended to. Only the whole names "."
// and ".." are refused, so "a..b" passes.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

}  // namespace

// The code is the index into the table, so an entry must keep its place. A new text goes at the
// end and needs the upper bound below raised with it.
const char* EnhanceTaskErrorText(int32_t code) {
  static const char* const kTexts[] = {
      "No Error",
      "Failed to create exporter object",
      "Failed to create encoder configuration",
      "Failed to initialize encoder configuration",
      "Failed to create Enhance effect",
      "Failed to initialize Enhance effect",
      "Failed to generate AI models",
      "Model download failed with network error",
      "",
      "",
      "Model download failed with file operation error",
      "Exporter initialization failed",
      "Error loading model to display card",
      "An error occurred during video inference",
      "An error occurred during video encoding",
      "An error occurred during video data writing",
      "Error loading model to display card",
      "An error occurred during audio inference",
      "An error occurred during audio encoding",
      "An error occurred during audio data writing",
      "Failed to create temporary output path",
      "Hardware encode capability callback not registered",
      "AI memory callback not registered",
      "Failed to create output file path",
      "Failed to move temporary file to output directory",
      "Failed to create video frame interpolation effect",
      "Video frame interpolation initialization failed",
      "Failed to load resources for next process",
      "Video stream not found in block attributes",
      "Export file name callback is a null pointer",
      "No process enabled",
  };
  if (code < 0 || code > 30) return "";
  return kTexts[code];
}

// ---- construction -------------------------------------------------------------------------

EnhanceTask::EnhanceTask() : uuid_(GenerateUUID()) {}
EnhanceTask::EnhanceTask(std::shared_ptr<Resource> resource) : resource_(std::move(resource)), uuid_(GenerateUUID()) {}

// The copy is a task of its own: it gets a new uuid, and with it another temporary folder, and it
// does not take over the state, progress, stage records, output paths or exporter. The exporter
// must stay behind because each task deletes its own pointer. The handle and event target are read
// through their getters, which lock the other task.
EnhanceTask::EnhanceTask(const EnhanceTask& other)
    : SerializationBase(other),
      enable_shared_from_this(),
      resource_(other.resource_),
      finished_(other.finished_.load()),
      stopRequest_(other.stopRequest_.load()),
      pauseRequest_(other.pauseRequest_.load()),
      taskHandle_(other.TaskHandle()),
      eventTarget_(other.EventTarget()),
      uuid_(GenerateUUID()) {
  attribute_ = other.attribute_;
}

EnhanceTask& EnhanceTask::operator=(const EnhanceTask& other) {
  if (this == &other) return *this;
  attribute_ = other.attribute_;
  resource_ = other.resource_;
  finished_ = other.finished_.load();
  stopRequest_ = other.stopRequest_.load();
  pauseRequest_ = other.pauseRequest_.load();
  // Read before this task's lock is taken, so the two tasks' mutexes are not held together and two
  // opposite assignments cannot deadlock. The uuid of this task stays as it is.
  std::shared_ptr<EnhanceTask> handle = other.TaskHandle();
  std::shared_ptr<EventManager> target = other.EventTarget();
  std::lock_guard<std::mutex> lock(eventTargetsMutex_);
  taskHandle_ = std::move(handle);
  eventTarget_ = std::move(target);
  return *this;
}

EnhanceTask::~EnhanceTask() {
  // Destroying a std::thread that is still joinable ends the process, so both threads are joined
  // here, and the exporter is deleted only after them.
  if (partialRunning_) StopCreateTmpVideoFile();
  if (partialThread_.joinable()) partialThread_.join();
  // A run joins its tick thread before it returns; this only covers a run that never started one.
  if (tickThread_.joinable()) tickThread_.join();
  delete exporter_.exchange(nullptr);
}

// The source task is held by a strong reference until SetEditing(false) lets it go.
std::shared_ptr<EnhanceTask> EnhanceTask::Create(const TaskAttribute& attribute, std::shared_ptr<EnhanceTask> source) {
  auto task = std::make_shared<EnhanceTask>(attribute.resource);
  TaskAttribute copy(attribute);
  task->attribute_ = copy;
  task->sourceTask_ = std::move(source);
  return task;
}

std::shared_ptr<EnhanceTask> EnhanceTask::Copy(const EnhanceTask& other) { return std::make_shared<EnhanceTask>(other); }

// ---- process-wide state ---------------------------------------------------------------------

void EnhanceTask::SetCallbacks(HardwareCapabilityCallback hardware, AIMemoryCallback memory,
                               ExportFileNameCallback exportFileName) {
  std::lock_guard<std::mutex> guard(g_stateMutex);
  g_hardwareCallback = std::move(hardware);
  g_memoryCallback = std::move(memory);
  g_exportFileNameCallback = std::move(exportFileName);
}

void EnhanceTask::SetExportFolderCallback(ExportFolderCallback callback) {
  std::lock_guard<std::mutex> guard(g_stateMutex);
  g_exportFolderCallback = std::move(callback);
}

// The first path wins: later calls change nothing until ResetCommonExportPath has cleared it, so
// the tasks' temporary folders do not move in between.
void EnhanceTask::SetCommonExportPath(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_stateMutex);
  if (g_commonExportPath.empty()) g_commonExportPath = path;
}

void EnhanceTask::ResetCommonExportPath() {
  std::lock_guard<std::mutex> guard(g_stateMutex);
  g_commonExportPath.clear();
}

std::string EnhanceTask::GetCommonExportPath() {
  std::lock_guard<std::mutex> guard(g_stateMutex);
  return g_commonExportPath;
}

void EnhanceTask::SetExporterFactory(ExporterFactory factory) {
  std::lock_guard<std::mutex> guard(g_stateMutex);
  g_exporterFactory = std::move(factory);
}

void EnhanceTask::SetRunPauses(int64_t tickMs, int64_t retryMs, int64_t crossDeviceMs) {
  g_tickMs = tickMs;
  g_retryMs = retryMs;
  g_crossDeviceMs = crossDeviceMs;
}

std::string EnhanceTask::TempDirFor(const std::string& uuid) {
  const std::string common = GetCommonExportPath();
  // An empty result means there is no usable folder, and callers have to test for it. With the
  // common path "/Movies" the result is "/Movies/ZentiqVideoTemp/", the uuid and a closing slash.
  // CheckSavedPaths compares this text as a prefix, and the closing slash keeps a sibling folder
  // with a longer name from matching.
  if (common.empty() || common[0] != '/' || !std::regex_match(uuid, kUuidForm)) return std::string();
  return common + "/ZentiqVideoTemp/" + uuid + "/";
}

namespace enhancetask_detail {

// Returns null when creation throws, so the caller must check. The factory is copied under the
// lock and called after it, which lets it use the setters of this class without blocking on the
// mutex.
std::unique_ptr<IExporter> MakeExporter() {
  EnhanceTask::ExporterFactory factory;
  {
    std::lock_guard<std::mutex> guard(g_stateMutex);
    factory = g_exporterFactory;
  }
  try {
    return factory ? factory() : CreateExporter();
  } catch (const std::exception& e) {
    LogPrint(LOG_ERR, kSourceName, __LINE__, "Creating the exporter failed: %s", e.what());
  }
  return nullptr;
}

// Handed out as a copy, as are the two below, so that the caller runs it without holding
// g_stateMutex.
EnhanceTask::HardwareCapabilityCallback HardwareCallback() {
  std::lock_guard<std::mutex> guard(g_stateMutex);
  return g_hardwareCallback;
}

EnhanceTask::ExportFileNameCallback ExportFileNameCallback() {
  std::lock_guard<std::mutex> guard(g_stateMutex);
  return g_exportFileNameCallback;
}

EnhanceTask::ExportFolderCallback ExportFolderCallback() {
  std::lock_guard<std::mutex> guard(g_stateMutex);
  return g_exportFolderCallback;
}

int64_t TickMs() { return g_tickMs; }
int64_t RetryMs() { return g_retryMs; }
int64_t CrossDeviceMs() { return g_crossDeviceMs; }

// onlyTest: whether no task makes a partial file now. Otherwise records uuid as the one that does.
bool TakePartialOwner(const std::string& uuid, bool onlyTest) {
  std::lock_guard<std::mutex> guard(g_partialMutex);
  if (onlyTest) return g_partialOwner.empty();
  g_partialOwner = uuid;
  return true;
}

// Clears the owner without comparing uuids, so only the task that was recorded may call it.
void ReleasePartialOwner() {
  std::lock_guard<std::mutex> guard(g_partialMutex);
  g_partialOwner.clear();
}

}  // namespace enhancetask_detail

// ---- state control --------------------------------------------------------------------------

bool EnhanceTask::IsRunning() const {
  // Loaded once, so that all four comparisons see the same state. A paused or stopping task does
  // not count as running.
  EnhanceTaskState s = state_.load();
  return s == TASK_QUEUED || s == TASK_DOWNLOADING_MODELS || s == TASK_LOADING_MODELS || s == TASK_PROCESSING;
}

std::shared_ptr<EnhanceTask> EnhanceTask::TaskHandle() const {
  std::lock_guard<std::mutex> lock(eventTargetsMutex_);
  return taskHandle_;
}

std::shared_ptr<EventManager> EnhanceTask::EventTarget() const {
  std::lock_guard<std::mutex> lock(eventTargetsMutex_);
  return eventTarget_;
}

void EnhanceTask::Send(std::shared_ptr<EventParams> params) {
  // The local reference keeps the event manager alive through the call even if ClearEventTargets
  // runs meanwhile. Without a target the event is dropped.
  std::shared_ptr<EventManager> target = EventTarget();
  if (target) target->Send(std::move(params));
}

void EnhanceTask::SetState(EnhanceTaskState s) {
  EnhanceTaskState current = state_.load();
  // Finished is final: no later report, error or stop can move the task out of it.
  if (current == TASK_FINISHED) return;
  // A stop under way cannot be undone by queueing. It can still move on, for instance to
  // TASK_STOPPED or TASK_ERROR.
  if (current == TASK_STOPPING && (s == TASK_UNSTARTED || s == TASK_QUEUED)) return;
  // Setting the same state again sends no event and causes no save through the callback.
  if (current == s) return;
  state_ = s;
  auto params = std::make_shared<TaskStateParams>(TaskHandle());
  params->state = state_.load();
  Send(params);
  if (changeCallback_) changeCallback_();
}

void EnhanceTask::Stop(bool partialOnStop) {
  // A second Stop has no effect until Queue or ClearStopRequest has cleared the request, so the
  // first call's choice about the partial file stands.
  if (stopRequest_ || finished_ || state_ == TASK_UNSTARTED) return;
  LogPrint(LOG_INFO, kSourceName, __LINE__, "User call EnhanceTask::Stop");
  stopRequest_ = true;
  partialOnStop_ = partialOnStop;
  EnhanceTaskState s = state_.load();
  // A queued task goes to TASK_STOPPED at once, whereas an active one first shows TASK_STOPPING. A
  // task already stopped or failed keeps its state and only gets the request flag.
  if (s == TASK_QUEUED) {
    SetState(TASK_STOPPED);
  } else if (s != TASK_STOPPED && s != TASK_ERROR && s != TASK_FINISHED) {
    SetState(TASK_STOPPING);
  }
  queuedDuringPartial_ = false;
  { std::lock_guard<std::mutex> guard(encoderMutex_); }
  // The mutex is taken and released just before each notify. A waiter that has tested its
  // condition but is not asleep yet still holds it, so without this step the notify could fall
  // into that gap and the waiter would sleep on despite stopRequest_.
  encoderCondition_.notify_all();
  { std::lock_guard<std::mutex> guard(tickMutex_); }
  tickCondition_.notify_all();
  // A run waiting for its models would otherwise wait until the user interface answers.
  { std::lock_guard<std::mutex> guard(modelMutex_); }
  modelCondition_.notify_all();
}

void EnhanceTask::Queue() {
  if (finished_ || state_ == TASK_STOPPING) return;
  EnhanceTaskState s = state_.load();
  // Without a stop request, only a task at rest can be queued: unstarted, stopped, failed or
  // paused. A second call on a queued task therefore does nothing.
  if (!stopRequest_ && s != TASK_UNSTARTED && s != TASK_STOPPED && s != TASK_ERROR && s != TASK_PAUSED) return;
  // Undoes a Stop(false) from before, so that the next stop or failure may make a partial file
  // again.
  partialOnStop_ = true;
  stopRequest_ = false;
  // Remembers that the task was queued while its partial file was still being made. Stop takes
  // this back.
  if (partialRunning_) queuedDuringPartial_ = true;
  SetState(TASK_QUEUED);
}

void EnhanceTask::Pause() {
  pauseRequest_ = true;
  SetState(TASK_PAUSED);
}

// Clears only the request. The state stays TASK_PAUSED until something else sets it, and Queue
// accepts a task in that state.
void EnhanceTask::Resume() { pauseRequest_ = false; }

void EnhanceTask::ClearStopRequest() {
  if (finished_) return;
  partialOnStop_ = true;
  stopRequest_ = false;
}

void EnhanceTask::EndTick() {
  {
    std::lock_guard<std::mutex> guard(tickMutex_);
    tickEnded_ = true;
  }
  tickCondition_.notify_all();
  // The tick thread may arrive here itself, and a thread that joins itself gets an exception, so
  // only other threads wait for it.
  if (tickThread_.joinable() && tickThread_.get_id() != std::this_thread::get_id()) tickThread_.join();
}

void EnhanceTask::SetError(const std::string& message, int32_t code, bool dropExporter, bool partialAware) {
  // The message is passed as an argument, since a percent sign in it must not be taken for a
  // format.
  LogPrint(LOG_ERR, kSourceName, __LINE__, "%s", message.c_str());
  // Before the task is shown failed: the window reads it then.
  KeepResumePoint();
  // Outside a run a payload of its own: a kept one would hold the task's handle (and so the
  // task) for good.
  const std::shared_ptr<TaskErrorParams> params = errorParams_ ? errorParams_ : std::make_shared<TaskErrorParams>(TaskHandle());
  params->message = message;
  params->code = code;
  errorCode_ = code;
  runFailed_ = true;
  // Sent before the state changes, so a listener already has the message and code when it learns
  // that the task failed.
  Send(params);
  // When a partial file can be made, CreateTmpVideoFile is handed TASK_ERROR and the state is not
  // set here. A caller that is not partialAware, or an earlier Stop(false), leads straight to the
  // failed state.
  if (partialAware && partialOnStop_ && CanCreateTmpVideoFile()) {
    CreateTmpVideoFile(TASK_ERROR);
  } else {
    SetState(TASK_ERROR);
  }
  if (dropExporter) DropExporter();
  EndTick();
  // Makes the caller wait until the partial file's thread has ended, unless the error was raised
  // on that thread.
  if (partialThread_.joinable() && partialThread_.get_id() != std::this_thread::get_id()) partialThread_.join();
}

// The exchange gives the pointer to one caller only. A second caller gets null, and deleting null
// does nothing.
void EnhanceTask::DropExporter() { delete exporter_.exchange(nullptr); }

std::string EnhanceTask::GetNotice() const {
  std::lock_guard<std::mutex> guard(noticeMutex_);
  return notice_;
}

std::string EnhanceTask::GetFailureText() const {
  std::lock_guard<std::mutex> guard(noticeMutex_);
  return failureText_;
}

void EnhanceTask::SetFailureText(const std::string& text) {
  {
    // Held only while the text changes. The callback below runs after it is released, because a
    // save started from there reads the text through GetFailureText, which takes the same mutex.
    std::lock_guard<std::mutex> guard(noticeMutex_);
    // Compared after cutting, since an overlong text would otherwise differ from the stored one
    // each time and call for a save on every repeat.
    const std::string cut = CutAtCharacter(text, kMaxFailureTextBytes);
    if (cut == failureText_) return;
    failureText_ = cut;
  }
  // Saved with the failure it explains, not only at the next change.
  if (changeCallback_ && state_.load() == TASK_ERROR) changeCallback_();
}

std::string EnhanceTask::GetStopNotice() const {
  std::lock_guard<std::mutex> guard(noticeMutex_);
  return stopNotice_;
}

std::string EnhanceTask::GetReplacedExportFolder() const {
  std::lock_guard<std::mutex> guard(noticeMutex_);
  return replacedExportFolder_;
}

void EnhanceTask::NoteExportFolderReplaced(const std::string& folder) {
  std::lock_guard<std::mutex> guard(noticeMutex_);
  replacedExportFolder_ = folder;
}

// Accepts a folder that does not exist yet if its nearest existing ancestor can take it. For
// "/Volumes/A/new/sub" with only "/Volumes/A" present, the loop climbs two steps and then judges
// "/Volumes/A".
bool EnhanceTask::IsUsableExportFolder(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return false;
  std::filesystem::path at(folder);
  for (;;) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(at, error);
    if (status.type() == std::filesystem::file_type::not_found) {
      // The root is its own parent, so this ends the climb where nothing was found.
      if (at == at.parent_path()) return false;
      at = at.parent_path();
      continue;
    }
    // Creating an entry in a folder takes both write and search permission. A plain file in the
    // path, or a status that could not be read, is not a directory and gives false.
    return status.type() == std::filesystem::file_type::directory && ::access(at.c_str(), W_OK | X_OK) == 0;
  }
}

// ---- wiring -------------------------------------------------------------------------------

void EnhanceTask::SetEventTargets(std::shared_ptr<EventManager> eventManager, std::shared_ptr<EnhanceTask> taskHandle,
                                  std::function<void()> changeCallback) {
  {
    std::lock_guard<std::mutex> lock(eventTargetsMutex_);
    eventTarget_ = std::move(eventManager);
    taskHandle_ = std::move(taskHandle);
  }
  // Set outside the lock, and SetState calls it without one, so it has to be in place before other
  // threads drive the task.
  changeCallback_ = std::move(changeCallback);
}

// Later events are dropped for want of a target, but the change callback stays installed.
void EnhanceTask::ClearEventTargets() {
  // Let go of after the lock: the handle may be the task's last reference.
  std::shared_ptr<EventManager> target;
  std::shared_ptr<EnhanceTask> handle;
  {
    std::lock_guard<std::mutex> lock(eventTargetsMutex_);
    target = std::move(eventTarget_);
    handle = std::move(taskHandle_);
  }
}

void EnhanceTask::SetEditing(bool editing) {
  editing_ = editing;
  if (!editing) sourceTask_.reset();
}

// ---- user interface -----------------------------------------------------------------------

void EnhanceTask::UpdateAttribute(const TaskAttribute& attribute) {
  // Compare the whole JSON: IsEqual ignores the export file and the bitrate, which an edit may
  // change on their own. An attribute that cannot be written is always taken.
  try {
    TaskAttribute current(attribute_);
    TaskAttribute next(attribute);
    // Two empty texts say nothing about equality, so they count as a change.
    if (current.ToJsonString() == next.ToJsonString() && !current.ToJsonString().empty()) return;
  } catch (const std::exception&) {
  }
  // Decides only whether the preview picture is out of date: it is when the range or the block
  // attribute changed. A new export name alone still sends the attribute event but asks for no
  // picture.
  bool stale = attribute_.start != attribute.start || attribute_.end != attribute.end;
  if (!stale) {
    std::string before;
    std::string after;
    if (attribute_.blockAttribute) {
      rapidjson::Document doc;
      before = CompactJsonText(attribute_.blockAttribute->Serialize(doc));
    }
    if (attribute.blockAttribute) {
      rapidjson::Document doc;
      after = CompactJsonText(attribute.blockAttribute->Serialize(doc));
    }
    stale = before != after;
  }
  {
    TaskAttribute next(attribute);
    // The copy is made before locking, so a concurrent save waits for no more than the assignment.
    std::lock_guard<std::mutex> lock(savedMutex_);
    attribute_ = next;
  }
  resource_ = attribute_.resource;
  // A resume point recorded under the old attribute must not be carried over to the new one.
  ForgetResumePoint();
  if (stale && TaskHandle()) RequestScreenshot();
  Send(std::make_shared<TaskAttributeParams>(TaskHandle()));
}

TaskAttribute EnhanceTask::AttributeCopy() const {
  std::lock_guard<std::mutex> lock(savedMutex_);
  return attribute_;
}

void EnhanceTask::SetExportFile(const std::string& name) {
  std::lock_guard<std::mutex> lock(savedMutex_);
  attribute_.exportFile = name;
}

void EnhanceTask::RequestScreenshot() {
  TaskInfo info;
  // The task travels as a strong reference beside the raw pointer that OnScreenshot gets back as
  // its user data.
  info.task = TaskHandle();
  info.height = 100;
  info.callback = &EnhanceTask::OnScreenshot;
  DecodeManager::Instance()->addTask(info, info.task.get());
}

void EnhanceTask::OnScreenshot(ScreenshotResult result, void* userData) {
  auto* task = static_cast<EnhanceTask*>(userData);
  if (!task) return;
  auto params = std::make_shared<TaskShotcutParams>(task->TaskHandle());
  // A negative time becomes 0, because converting a negative double to an unsigned integer is
  // undefined.
  params->time = static_cast<uint64_t>(std::max(0.0, result.time.Value()));
  params->width = result.width;
  params->height = result.height;
  params->bytesPerRow = result.bytesPerRow;
  params->fourth = result.rotation;
  params->pixels = result.pixels;
  params->image = result.image;
  task->Send(params);
}

void EnhanceTask::SetModelDownloadProgress(uint64_t downloaded, uint64_t total, bool downloading,
                                           const std::string& text) {
  // SetState lets a stopping task change to the download or loading state, so a late report has to
  // be turned away here or it would hide the stop.
  if (stopRequest_) return;
  auto params = std::make_shared<TaskModelProgressParams>(TaskHandle(), 0);
  if (downloading) {
    SetState(TASK_DOWNLOADING_MODELS);
  } else {
    params->phase = 1;
    SetState(TASK_LOADING_MODELS);
  }
  params->downloaded = static_cast<float>(downloaded);
  params->total = static_cast<float>(total);
  params->text = text;
  Send(params);
}

void EnhanceTask::SetModelDownloadFinished(bool success, const std::string& text, const ExportModels& operations,
                                           int32_t reason) {
  auto result = std::make_shared<TaskRequestModelResultParams>(TaskHandle());
  result->success = success;
  if (stopRequest_) {
    result->message = "User canceled";
    Send(result);
  } else {
    result->message = text;
    Send(result);
    if (success) {
      // Stored only on success and before modelAnswered_ is set, so the waiting run finds the
      // operations when it wakes.
      modelOperations_ = operations;
      SendMessage("Model load done.");
    } else {
      int32_t code = 10;
      // While downloading, reason 1 gives code 8, reason 2 gives 9 and every other reason 7. A
      // failure in another state keeps code 10.
      if (state_ == TASK_DOWNLOADING_MODELS) code = reason == 1 ? 8 : reason == 2 ? 9 : 7;
      errorCode_ = code;
      runFailed_ = true;
      auto error = std::make_shared<TaskErrorParams>(TaskHandle());
      error->message = text;
      error->code = code;
      Send(error);
      SetState(TASK_ERROR);
    }
  }
  {
    std::lock_guard<std::mutex> guard(modelMutex_);
    // Set last and on every path, failure and stop included. By then the operations or the error
    // are stored, so whoever WaitForModels releases can read the outcome.
    modelAnswered_ = true;
  }
  modelCondition_.notify_all();
}

void EnhanceTask::RequestModels(const ExportModels& operations, std::shared_ptr<Effect> pass) {
  // Cleared before the request goes out, because a listener may answer from within Send. Clearing
  // it afterwards would erase that answer and leave WaitForModels asleep until a stop.
  modelAnswered_ = false;
  auto params = std::make_shared<TaskRequestModelParams>(TaskHandle());
  params->operations = operations;
  params->pass = std::move(pass);
  Send(params);
}

void EnhanceTask::WaitForModels() {
  std::unique_lock<std::mutex> lock(modelMutex_);
  // Also returns on a stop or a failed load, so waking does not mean that the models are there:
  // the caller has to look at stopRequest_ and runFailed_.
  modelCondition_.wait(lock, [this] { return modelAnswered_.load() || stopRequest_.load(); });
}

void EnhanceTask::WaitForEncoder() {
  if (stopRequest_) return;
  std::unique_lock<std::mutex> lock(encoderMutex_);
  // A stop ends this wait too, so on return the encoder need not have finished.
  encoderCondition_.wait(lock, [this] { return encoderFinished_.load() || stopRequest_.load(); });
}

void EnhanceTask::SendMessage(const std::string& text) {
  auto params = std::make_shared<TaskInfomationParams>(TaskHandle());
  params->message = text;
  Send(params);
}

std::string EnhanceTask::GetOutputPath() {
  if (finished_) return exportFilePath_;
  if (exportFilePath_.empty()) {
    // The first stage in this order that is marked done and whose file exists wins. If "vfi" and
    // "vsr" both qualify and "hdr" does not, the "vfi" file is returned.
    for (const char* stage : {"hdr", "vfi", "vsr"}) {
      auto done = processState_.find(stage);
      auto file = processedFiles_.find(stage);
      if (done != processState_.end() && done->second && file != processedFiles_.end() &&
          FileOperations::Exists(file->second)) {
        return file->second;
      }
    }
    return std::string();
  }
  // An unfinished task with an export path answers with the partial file's name without checking
  // that the file exists. HasOutputFiles makes that check.
  return PartialName(exportFilePath_);
}

bool EnhanceTask::HasOutputFiles() {
  if (finished_) return !exportFilePath_.empty() && FileOperations::Exists(exportFilePath_);
  // In this case GetOutputPath has already checked the file on disk, so a non-empty path is
  // enough.
  if (exportFilePath_.empty()) return !GetOutputPath().empty();
  return FileOperations::Exists(PartialName(exportFilePath_));
}

bool EnhanceTask::HasOutputProcess() {
  if (tempDir_.empty() || !FileExistsCocoa(tempDir_)) return false;
  std::vector<std::string> files;
  ListFolder(tempDir_, nullptr, &files, false);
  return !files.empty();
}

bool EnhanceTask::DoesFramerateChanged() {
  if (!attribute_.resource) return false;
  auto block = std::make_shared<Block>(attribute_.resource, attribute_.blockAttribute);
  std::shared_ptr<IVideoFrameInterpolation> fi = block->GetEffect<IVideoFrameInterpolation>();
  if (!fi || !fi->IsEnabled()) return false;
  std::shared_ptr<VideoStream> stream = resource_ ? resource_->GetVideoStream() : nullptr;
  if (!stream) return false;  // nothing to compare with
  float target = fi->GetTargetFps().ToValueKey().ToFloat();
  float source = stream->Framerate().ToValueKey().ToFloat();
  // The tolerance absorbs nearly equal rates: 29.97 against 30 differs by 0.03 and is no change,
  // while 30 against 60 is one.
  return static_cast<double>(std::fabs(target - source)) > 0.1;
}

bool EnhanceTask::DoesResolutionChanged() {
  if (!attribute_.resource) return false;
  auto block = std::make_shared<Block>(attribute_.resource, attribute_.blockAttribute);
  std::shared_ptr<IVideoEnhancerSREffect> sr = block->GetEffect<IVideoEnhancerSREffect>();
  std::shared_ptr<Effect> srEffect = std::dynamic_pointer_cast<Effect>(sr);
  if (!srEffect || !srEffect->IsEnabled(TimeKey(0.0))) return false;
  // Compared with the cropped size, not the source's, so cropping alone does not count as a change
  // of resolution.
  return block->EnhancedOutputSize() != block->CroppedSize();
}

void EnhanceTask::DiscardResults() {
  {
    // Serialize copies these three from another thread, and clearing a map while it is being
    // copied would corrupt the read.
    std::lock_guard<std::mutex> lock(savedMutex_);
    processState_.clear();
    processedFiles_.clear();
    lastTempFileName_.clear();
  }
  passOutputs_.clear();
  outputAwaitingMove_ = false;
  audioEncoded_ = false;
  progress_ = 0;
  ForgetResumePoint();
}

// ---- JSON ---------------------------------------------------------------------------------

rapidjson::Value EnhanceTask::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value value(rapidjson::kObjectType);
  value.AddMember("uuid", rapidjson::Value(uuid_.c_str(), allocator), allocator);
  std::map<std::string, bool> stagesDone;
  std::map<std::string, std::string> stageFiles;
  std::string lastTempFileName, tempDir, exportFilePath;
  TaskAttribute attribute;
  {
    // Everything the lock guards is copied in one go, so paths and stage records fit together. The
    // JSON is built from the copies afterwards, and a running task is not held up while the
    // attribute is written.
    std::lock_guard<std::mutex> lock(savedMutex_);
    stagesDone = processState_;
    stageFiles = processedFiles_;
    lastTempFileName = lastTempFileName_;
    tempDir = tempDir_;
    exportFilePath = exportFilePath_;
    attribute = attribute_;
  }
  rapidjson::Value states(rapidjson::kObjectType);
  for (const auto& [stage, done] : stagesDone) states.AddMember(rapidjson::Value(stage.c_str(), allocator), rapidjson::Value(done), allocator);
  value.AddMember("ProcessState", states, allocator);
  value.AddMember("LastTempFileName", rapidjson::Value(lastTempFileName.c_str(), allocator), allocator);
  value.AddMember("TempDir", rapidjson::Value(tempDir.c_str(), allocator), allocator);
  value.AddMember("ExportFilePath", rapidjson::Value(exportFilePath.c_str(), allocator), allocator);
  // The spelling belongs to the stored form: Unserialize looks for the same key, so changing it
  // would lose the flag of tasks already saved.
  value.AddMember("AidioEncoded", audioEncoded_.load(), allocator);
  rapidjson::Value files(rapidjson::kObjectType);
  for (const auto& [stage, file] : stageFiles) {
    files.AddMember(rapidjson::Value(stage.c_str(), allocator), rapidjson::Value(file.c_str(), allocator), allocator);
  }
  value.AddMember("ProcessedFiles", files, allocator);
  value.AddMember("TaskAttribute", attribute.Serialize(doc), allocator);
  value.AddMember("CurrentState", static_cast<int>(state_.load()), allocator);
  value.AddMember("Progress", static_cast<double>(progress_.load()), allocator);
  value.AddMember("Error", errorCode_.load(), allocator);
  value.AddMember("PartialUpdated", partialUpdated_.load(), allocator);
  // Ours, after the keys the saved list has always had.
  value.AddMember("OutputAwaitingMove", outputAwaitingMove_, allocator);
  // A negative value means that no end is known. The key is then left out, and Unserialize
  // likewise ignores a negative number.
  if (sourceEndMs_.load() >= 0) value.AddMember("SourceEndMs", sourceEndMs_.load(), allocator);
  if (const std::string failure = GetFailureText(); !failure.empty() && state_.load() == TASK_ERROR)
    value.AddMember("ErrorText", rapidjson::Value(failure.c_str(), allocator), allocator);
  return value;
}

void EnhanceTask::Unserialize(const rapidjson::Value& value) {
  // Only an object has members; the task list refuses anything else before it gets here.
  if (!value.IsObject()) ThrowMissing("uuid");
  // Only "uuid" and "TaskAttribute" are required. Any other key that is absent or of the wrong
  // kind is passed over and its field keeps its value.
  auto uuid = value.FindMember("uuid");
  if (uuid == value.MemberEnd() || !uuid->value.IsString()) ThrowMissing("uuid");
  const std::string uuidText = uuid->value.GetString();
  // The id names the temporary folder: anything but the plain form could point elsewhere.
  if (!std::regex_match(uuidText, kUuidForm)) {
    throw BVException(StringFormat("<uuid> is not a valid id: %s", uuidText.c_str()), "Unserialize", kSourceName,
                      __LINE__);
  }
  uuid_ = uuidText;
  auto states = value.FindMember("ProcessState");
  if (states != value.MemberEnd() && states->value.IsObject()) {
    for (const auto& m : states->value.GetObject()) {
      // emplace keeps an existing entry, so if a stage is listed twice the first one counts.
      if (m.value.IsBool()) processState_.emplace(m.name.GetString(), m.value.GetBool());
    }
  }
  auto readString = [&](const char* key, std::string& field) {
    auto it = value.FindMember(key);
    if (it != value.MemberEnd() && it->value.IsString()) field = it->value.GetString();
  };
  readString("LastTempFileName", lastTempFileName_);
  readString("TempDir", tempDir_);
  readString("ExportFilePath", exportFilePath_);
  auto awaiting = value.FindMember("OutputAwaitingMove");
  if (awaiting != value.MemberEnd() && awaiting->value.IsBool()) outputAwaitingMove_ = awaiting->value.GetBool();
  auto sourceEnd = value.FindMember("SourceEndMs");
  if (sourceEnd != value.MemberEnd() && sourceEnd->value.IsNumber() && sourceEnd->value.GetDouble() >= 0)
    sourceEndMs_ = sourceEnd->value.GetDouble();
  auto audio = value.FindMember("AidioEncoded");
  if (audio != value.MemberEnd() && audio->value.IsBool()) audioEncoded_ = audio->value.GetBool();
  auto files = value.FindMember("ProcessedFiles");
  if (files != value.MemberEnd() && files->value.IsObject()) {
    for (const auto& m : files->value.GetObject()) {
      if (m.value.IsString()) processedFiles_.emplace(m.name.GetString(), m.value.GetString());
    }
  }
  auto current = value.FindMember("CurrentState");
  if (current != value.MemberEnd() && current->value.IsInt()) {
    int saved = current->value.GetInt();
    EnhanceTaskState mapped = TASK_UNSTARTED;
    // No run outlives its process, so a saved state is mapped to one at rest: 4 comes back as
    // TASK_STOPPED, 7 as TASK_ERROR, and 8 as TASK_UNSTARTED, like any other number not named
    // here.
    if ((saved >= 2 && saved <= 6) || saved == 11) mapped = TASK_STOPPED;
    if (saved == 7) mapped = TASK_ERROR;
    // Assigned directly, since loading must send no state event. It has to come before "ErrorText"
    // is read, which is kept only for a task in TASK_ERROR.
    state_ = mapped;
  }
  auto progress = value.FindMember("Progress");
  if (progress != value.MemberEnd() && progress->value.IsNumber()) progress_ = static_cast<float>(progress->value.GetDouble());
  auto error = value.FindMember("Error");
  if (error != value.MemberEnd() && error->value.IsInt()) errorCode_ = error->value.GetInt();
  auto failure = value.FindMember("ErrorText");
  if (failure != value.MemberEnd() && failure->value.IsString() && state_.load() == TASK_ERROR)
    SetFailureText(failure->value.GetString());
  auto partial = value.FindMember("PartialUpdated");
  if (partial != value.MemberEnd() && partial->value.IsBool()) partialUpdated_ = partial->value.GetBool();
  // Runs once the uuid, the paths and the stage records are all read, since it checks each of them
  // against the folder derived from the uuid.
  CheckSavedPaths();
  auto attribute = value.FindMember("TaskAttribute");
  // Throwing here leaves the task partly filled, so the caller must discard it.
  if (attribute == value.MemberEnd()) ThrowMissing("TaskAttribute");
  attribute_.Unserialize(attribute->value);
  resource_ = attribute_.resource;
}

void EnhanceTask::CheckSavedPaths() {
  // The saved folder is never trusted: a task's files live in its own temporary folder only.
  const std::string folder = TempDirFor(uuid_);
  tempDir_ = folder;
  auto inFolder = [&folder](const std::string& path) {
    // The path must be longer than the folder, begin with it and continue with a plain name. The
    // folder followed by "a.mp4" passes, while the folder followed by "../b/a.mp4" is refused for
    // its slashes. With no folder every path is refused.
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    return IsPlainFileName(path.substr(folder.size()));
  };
  if (!lastTempFileName_.empty() && !IsPlainFileName(lastTempFileName_)) {
    LogPrint(LOG_WARN, kSourceName, __LINE__, "Dropping saved temporary file name <%s>", lastTempFileName_.c_str());
    lastTempFileName_.clear();
  }
  for (auto it = processedFiles_.begin(); it != processedFiles_.end();) {
    if (inFolder(it->second)) {
      ++it;
      continue;
    }
    LogPrint(LOG_WARN, kSourceName, __LINE__, "Dropping saved %s file <%s>", it->first.c_str(), it->second.c_str());
    auto done = processState_.find(it->first);
    // A stage whose file is dropped must not stay marked as done, or its missing result would be
    // counted on.
    if (done != processState_.end()) done->second = false;
    // erase returns the next entry, which is why the loop header does not advance the iterator
    // itself.
    it = processedFiles_.erase(it);
  }
  if (!exportFilePath_.empty() && !inFolder(exportFilePath_)) {
    LogPrint(LOG_WARN, kSourceName, __LINE__, "Dropping saved export file <%s>", exportFilePath_.c_str());
    // With the path empty, GetOutputPath looks at the finished stages' files instead.
    exportFilePath_.clear();
  }
}
