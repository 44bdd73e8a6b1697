#include "others/ZTVideoTaskManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Base/CJsonConfigurations.h"
#include "Base/EventManager.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoStream.h"
#include "Encoder/HwEncoderCap.h"
#include "Encoder/HwEncoderCapProbe.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/EnhanceTaskManager.h"
#include "EnhanceTask/TaskAttribute.h"
#include "EnhanceTask/TaskEvents.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTEncoderConfigFromConfigure.h"
#include "Utilities/ZTFileNames.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTSleepPreventer.h"
#include "Utilities/ZTTextFormats.h"
#include "Utilities/ZTUtilities.h"
#include "common/ImageAI/ModelInfo.h"
#include "common/ImageAI/ModelKey.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "model_mgr/AIModelManager.h"
#include "model_mgr/CocoaModelKey.h"
#include "others/CocoaHostImage.h"
#include "others/ZEBlockWrapper.h"
#include "others/ZTPreviewPlayerWrapper.h"
#include "others/ZTResourceNode.h"
#include "others/ZTVideoTask.h"
#include "others/ZTVideoTaskListModel.h"
#include "plugin_base/EffectSetting.h"

namespace {

constexpr const char* kLogSource = "others/ZTVideoTaskManager";
const TimeKey kZero(0.0);
// The scene-cut sensitivity (0 to 100) a task is given while the user has set none: the
// frame-interpolation effect's own threshold of 0.6, transitions skipped.
constexpr double kDefaultSceneCutSensitivity = 60;
// A row draws its thumbnails at 84 x 48 points, and the screenshot comes at the clip's own size:
// kept so, two 4K frames a task are 66 MB, gigabytes over a few hundred tasks. They are kept at
// the height the task asks the screenshot for, enough for a screen of twice the density.
constexpr int kThumbnailHeight = 100;

uint64_t PhysicalMemory() {
  static const uint64_t bytes = [] {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : uint64_t(0);
  }();
  return bytes;
}

// Every video node of the library, a folder's contents one level deep, in library order.
template <typename Visit>
void WalkLibrary(const std::shared_ptr<ZTResourceFolder>& root, Visit visit) {
  if (!root) return;
  for (const auto& node : root->contents()) {
    if (auto folder = std::dynamic_pointer_cast<ZTResourceFolder>(node)) {
      for (const auto& inner : folder->contents()) {
        if (auto video = std::dynamic_pointer_cast<ZTResourceVideoNode>(inner)) visit(video);
      }
    } else if (auto video = std::dynamic_pointer_cast<ZTResourceVideoNode>(node)) {
      visit(video);
    }
  }
}

// The library's first video node of each media, made once for a pass over many tasks.
using LibraryIndex = std::unordered_map<const Resource*, std::shared_ptr<ZTResourceVideoNode>>;

LibraryIndex IndexLibrary(const std::shared_ptr<ZTResourceFolder>& root) {
  LibraryIndex index;
  WalkLibrary(root, [&](const std::shared_ptr<ZTResourceVideoNode>& node) {
    if (auto resource = node->getRealResource()) index.emplace(resource.get(), node);
  });
  return index;
}

std::shared_ptr<ZTResourceVideoNode> NodeOf(const LibraryIndex& index, const std::shared_ptr<Resource>& resource) {
  auto found = resource ? index.find(resource.get()) : index.end();
  return found == index.end() ? nullptr : found->second;
}

// The name of the library folder that holds node; empty for a node at the library's root.
QString LibraryFolderName(const std::shared_ptr<ZTResourceVideoNode>& node, const std::shared_ptr<ZTResourceFolder>& root) {
  auto parent = node->parent();
  return parent && parent != root ? QFileInfo(parent->path()).fileName() : QString();
}

// What a task's row says of a model the task cannot have, and what the user can do.
QString ModelRequestFailure(const CocoaModelKey& key, ZTModelFileProblem problem) {
  return ZTModelProblemText(key.type(), key.modelKey(), problem) + QLatin1Char(' ') + ZTModelUnusableAdvice(key.type()) +
         QLatin1Char(' ') + ZTLocalizedString("Then start the task again.");
}

// The answers to a model request that carry no words of their own: a stop, or a download the
// window did not make.
bool IsModelRequestFailureWords(const std::string& message) {
  return !message.empty() && message != "User Cancel" && message != "User canceled";
}

const char* StepLogName(int step) {
  switch (step) {
    case 0: return "Super resolution";
    case 1: return "Interpolation";
    case 2: return "HDR Inverse";
    case 3: return "CreateTmpVideoFile";
    case 4: return "None Process";
    default: return nullptr;
  }
}

}  // namespace

int64_t ZTModelTypeOfCategory(const std::string& category) {
  if (category == "video_super_resolution") return kZTModelTypeSuperResolution;
  if (category == "video_frame_interpolation") return kZTModelTypeInterpolation;
  return kZTModelTypeHDR;
}

ZTTaskModelStore ZTTaskModelStore::Default() {
  ZTTaskModelStore store;
  store.exists = [](const CocoaModelKey& key) { return AIModelManager::ins().modelExistInLocal(key); };
  store.downloadable = [](const CocoaModelKey& key) {
    return AIModelManager::ins().modelDownloaderURL(key, nullptr).has_value();
  };
  store.problem = [](const CocoaModelKey& key) { return AIModelManager::ins().modelFileProblem(key); };
  store.lock = [](const CocoaModelKey& key) -> std::shared_ptr<ModelSource> {
    auto info = AIModelManager::ins().modelInfoWithCateogry(key.categoryString());
    auto file = info ? info->OpenModelFile(key.modelKey()) : nullptr;
    if (!file || !key.c_modelkey()) return nullptr;
    try {
      return std::make_shared<ModelSource>(*key.c_modelkey(), file);
    } catch (...) {
      return nullptr;
    }
  };
  return store;
}

// What the engine's threads reach: the bridge (cleared when it goes) and what the export-name
// callback reads. Kept alive by the engine's listener list and the callbacks for as long as they
// may run.
struct ZTVideoTaskManager::Link {
  ZTVideoTaskManager* bridge = nullptr;  // main thread only
  ZTMediaLibrarySnapshot library;
  std::mutex configureMutex;
  std::shared_ptr<CJsonConfigurations> configure;

  static void Listen(void* userData, std::shared_ptr<EventParams> event) {
    // The listener's data is the bridge's entry, a weak pointer: the link may be gone first.
    std::shared_ptr<Link> link = static_cast<std::weak_ptr<Link>*>(userData)->lock();
    if (!link) return;
    std::weak_ptr<Link> weak = link;
    // A run sends its one progress payload and its one error payload again and again, changing
    // them in place: the job gets a copy, or it would read what a later report wrote.
    if (auto progress = std::dynamic_pointer_cast<TaskProgressParams>(event)) {
      event = std::make_shared<TaskProgressParams>(*progress);
    } else if (auto error = std::dynamic_pointer_cast<TaskErrorParams>(event)) {
      event = std::make_shared<TaskErrorParams>(*error);
    }
    ZTDispatchMainAsync([weak, event] {
      std::shared_ptr<Link> alive = weak.lock();
      if (alive && alive->bridge) alive->bridge->handleTaskEvent(event);
    });
  }

  std::shared_ptr<CJsonConfigurations> Configure() {
    std::lock_guard<std::mutex> guard(configureMutex);
    return configure;
  }

  // Where a task whose own folder cannot be used exports when it starts (the engine's worker
  // thread): the folder the export settings name now for its library node, or at the library's
  // root for a node the library no longer holds, when results can be written there. Empty keeps
  // its own.
  QString ExportFolderAtStart(const TaskAttribute& attribute) {
    const QString own = ZTPathFromBytes(attribute.exportPath);
    const std::shared_ptr<CJsonConfigurations> settings = Configure();
    ZTMediaLibrarySnapshot::Node node;
    const QString now =
        library.find(attribute.resource.get(), &node)
            ? ZTVideoTaskManager::exportFolderUnder(settings.get(), node.sourceFolder, node.libraryFolder, false)
            : ZTVideoTaskManager::exportFolderUnder(settings.get(), QString(), QString(), false);
    // Nothing is made here: the user may be changing folders while a task starts; the move
    // makes what is missing.
    if (now == own || !EnhanceTask::IsUsableExportFolder(ZTPathStdString(now))) return QString();
    return now;
  }
};

namespace {

// The name rule's view of one task's block: its own settings, and the node the library snapshot
// has for its resource. Runs on the engine's worker thread: no widget, player or node is read.
ZTOutputNameBlockInfo NameInfoOfBlock(const std::shared_ptr<Block>& block, const ZTMediaLibrarySnapshot& library) {
  ZTOutputNameBlockInfo info;
  if (!block) return info;
  ZTMediaLibrarySnapshot::Node node;
  if (library.find(block->GetResource().get(), &node)) {
    info.nodeName = node.name;
    info.nodeFrameRate = node.frameRate;
  } else if (auto stream = block->GetResource() ? block->GetResource()->GetVideoStream() : nullptr) {
    info.nodeFrameRate = stream->Framerate().ToValueKey().Value();
  }
  if (auto sr = block->GetEffect<IVideoEnhancerSREffect>()) {
    auto effect = std::dynamic_pointer_cast<Effect>(sr);
    info.enhancerEnabled = !effect || effect->IsEnabled(kZero);
    std::string style;
    SRSScale scale;
    bool turbo = false, step = false;
    sr->GetSRParams(style, scale, turbo, step);
    info.styleName = ZTPreviewPlayerWrapper::displayNameOfStyleParam(QString::fromStdString(style));
    if (scale.IsCustomSize()) {
      info.customWidth = scale.CustomSize().x.Value();
      info.customHeight = scale.CustomSize().y.Value();
    } else if (scale.IsPredefinedRes()) {
      info.resolutionCode = scale.PredefinedRes();
    } else {
      info.scaleFactor = scale.ScaleFactor();
    }
  } else {
    info.enhancerEnabled = true;
    info.styleName = ZTPreviewPlayerWrapper::displayNameOfStyleParam(QStringLiteral("VIDEO-MoDetail"));
  }
  try {
    const PairF size = block->EnhancedOutputSize();
    info.outputWidth = size.x.Value();
    info.outputHeight = size.y.Value();
  } catch (...) {
  }
  if (auto fi = block->GetEffect<IVideoFrameInterpolation>()) {
    info.interpolationEnabled = fi->IsEnabled();
    info.slowMotionEnabled = fi->IsSlowMotion();
    info.slowMotionValue = fi->GetSlowMotionRatio();
    info.targetFPS = fi->GetTargetFps().ToValueKey().Value();
  }
  if (auto inverse = block->GetEffect<IInverseTM>()) {
    auto enable = inverse->GetEnableSetting();
    info.hdrEnabled = enable && enable->GetValue(kZero);
  }
  if (auto denoise = block->GetEffect<AudioDenoiseEffect>()) info.audioDenoiseEnabled = denoise->IsDenoising();
  if (auto audio = block->GetAudioAttribute()) info.audioStreamCount = int(audio->GetStreams().size());
  return info;
}

}  // namespace

ZTVideoTaskManager::ZTVideoTaskManager(std::shared_ptr<EnhanceTaskManager> manager)
    : manager_(std::move(manager)), modelStore_(ZTTaskModelStore::Default()), link_(std::make_shared<Link>()) {
  link_->bridge = this;
  if (manager_) {
    listenerEntry_ = new std::weak_ptr<Link>(link_);
    manager_->AddTaskChangeListener(listenerEntry_, &Link::Listen);
  }
  std::weak_ptr<Link> weak = link_;
  EnhanceTask::SetCallbacks(
      [] {
        // The encoders that really open on this machine; probing takes a while with drivers
        // present, so the first run's answer is kept.
        static const HwEncoderCapMap capabilities = HwEncoderCapProbe::Probe();
        return capabilities;
      },
      [] {
        ImageAIMemory memory;
        memory.hostTotal = PhysicalMemory();
        return memory;
      },
      [weak](std::shared_ptr<Block> block, PairF written) -> std::string {
        std::shared_ptr<Link> link = weak.lock();
        if (!link) return std::string();
        const ZTOutputNameConfig config = ZTReadOutputNameConfig(link->Configure().get());
        ZTOutputNameBlockInfo info = NameInfoOfBlock(block, link->library);
        // The size the file has: the encoder may have cut an odd line the block still counts.
        if (written.x > 0 && written.y > 0) {
          info.outputWidth = written.x.Value();
          info.outputHeight = written.y.Value();
        }
        return ZTPathStdString(ZTGenerateTaskOutputName(info, config, QDateTime::currentDateTime()));
      });
  EnhanceTask::SetExportFolderCallback([weak](const TaskAttribute& attribute) -> std::string {
    std::shared_ptr<Link> link = weak.lock();
    if (!link) return std::string();
    return ZTPathStdString(link->ExportFolderAtStart(attribute));
  });
  modifyState_ = false;
}

ZTVideoTaskManager::~ZTVideoTaskManager() {
  if (listModel_) listModel_->detachManager();
  // Listeners run under the sender's lock: once removed, none is using the entry.
  if (listenerEntry_) manager_->RemoveTaskChangeListener(listenerEntry_, &Link::Listen);
  delete listenerEntry_;
  link_->bridge = nullptr;
  std::lock_guard<std::mutex> guard(link_->configureMutex);
  link_->configure.reset();
}

void ZTVideoTaskManager::setConfigure(std::shared_ptr<CJsonConfigurations> configure) {
  configure_ = configure;
  std::lock_guard<std::mutex> guard(link_->configureMutex);
  link_->configure = std::move(configure);
}

void ZTVideoTaskManager::setDataRootFolderProvider(std::function<std::shared_ptr<ZTResourceFolder>()> provider) {
  rootProvider_ = std::move(provider);
  refreshLibrarySnapshot();
}

std::shared_ptr<ZTResourceFolder> ZTVideoTaskManager::dataRootFolder() const {
  return rootProvider_ ? rootProvider_() : nullptr;
}

void ZTVideoTaskManager::refreshLibrarySnapshot() {
  QHash<const void*, ZTMediaLibrarySnapshot::Node> nodes;
  // The last node of a resource wins, as the name rule's walk had it.
  const std::shared_ptr<ZTResourceFolder> root = dataRootFolder();
  WalkLibrary(root, [&](const std::shared_ptr<ZTResourceVideoNode>& node) {
    auto resource = node->getRealResource();
    if (!resource) return;
    nodes.insert(resource.get(), {node->name(), node->framerate(), QFileInfo(node->path()).absolutePath(),
                                  LibraryFolderName(node, root)});
  });
  link_->library.replace(std::move(nodes));
}

const ZTMediaLibrarySnapshot& ZTVideoTaskManager::librarySnapshot() const { return link_->library; }

QString ZTVideoTaskManager::generateExportFileNameWithExportBlock(const std::shared_ptr<Block>& block) const {
  const ZTOutputNameConfig config = ZTReadOutputNameConfig(link_->Configure().get());
  return ZTGenerateTaskOutputName(NameInfoOfBlock(block, link_->library), config, QDateTime::currentDateTime());
}

// ---- queries ------------------------------------------------------------------------------

qint64 ZTVideoTaskManager::numberOfUnstartTasks() const {
  return std::count_if(taskArray_.begin(), taskArray_.end(), [](const ZTVideoTaskPtr& t) {
    const qint64 s = t->status();
    return s == 0 || s == 6 || s == 7 || s == 12;
  });
}

qint64 ZTVideoTaskManager::numberOfProcessingTasks() const {
  return std::count_if(taskArray_.begin(), taskArray_.end(),
                       [](const ZTVideoTaskPtr& t) { return t->status() >= 0 && t->status() <= 7; });
}

qint64 ZTVideoTaskManager::numberOfFinishedTasks() const {
  return std::count_if(taskArray_.begin(), taskArray_.end(), [](const ZTVideoTaskPtr& t) { return t->status() == 10; });
}

ZTVideoTaskPtr ZTVideoTaskManager::taskAtIndex(qint64 index) const {
  return index >= 0 && index < qint64(taskArray_.size()) ? taskArray_[size_t(index)] : nullptr;
}

qint64 ZTVideoTaskManager::taskIndex(const ZTVideoTaskPtr& task) const {
  auto it = std::find(taskArray_.begin(), taskArray_.end(), task);
  return it == taskArray_.end() ? -1 : qint64(it - taskArray_.begin());
}

std::vector<ZTVideoTaskPtr> ZTVideoTaskManager::taskWithResource(const std::shared_ptr<ZTResourceNode>& node) const {
  std::vector<ZTVideoTaskPtr> result;
  for (const auto& t : taskArray_) {
    if (t->resource() && t->resource() == node) result.push_back(t);
  }
  return result;
}

std::vector<ZTVideoTaskPtr> ZTVideoTaskManager::unfinishedTaskWithResource(const std::shared_ptr<ZTResourceNode>& node) const {
  std::vector<ZTVideoTaskPtr> result;
  for (const auto& t : taskWithResource(node)) {
    if (t->status() != 10) result.push_back(t);
  }
  return result;
}

ZTVideoTaskPtr ZTVideoTaskManager::findTaskInCurrent(const std::shared_ptr<EnhanceTask>& task) const {
  if (!task) return nullptr;
  for (const auto& t : taskArray_) {
    if (t->c_task() == task) return t;
  }
  return nullptr;
}

bool ZTVideoTaskManager::doesTaskIsExists(const ZTVideoTaskPtr& task) const {
  return task && findTaskInCurrent(task->c_task()) != nullptr;
}

ZTVideoTaskPtr ZTVideoTaskManager::getCurrentTask() const {
  return manager_ ? findTaskInCurrent(manager_->GetCurrentTask()) : nullptr;
}

bool ZTVideoTaskManager::isLastRunningTask(const ZTVideoTask& task) const {
  return manager_ && task.taskUUID() == QString::fromStdString(manager_->GetRunningTaskId());
}

bool ZTVideoTaskManager::doesEditTaskAnyAttributeChanged(const ZTVideoTask& task) const {
  if (!manager_ || !task.c_task() || manager_->GetEditTask() != task.c_task()) return false;
  return !TaskAttribute::IsEqual(manager_->GetSavedEditAttribute(), task.c_task()->GetAttribute());
}

// ---- adding -------------------------------------------------------------------------------

void ZTVideoTaskManager::checkOutputTemraryPath() {
  if (!EnhanceTask::GetCommonExportPath().empty() || !configure_) return;
  EnhanceTask::SetCommonExportPath(configure_->GetString("STORAGED_IMAGE_PATH", ""));
}

QString ZTVideoTaskManager::exportPathForNode(const std::shared_ptr<ZTResourceVideoNode>& node) const {
  return exportFolderUnder(configure_.get(), QFileInfo(node->path()).absolutePath(),
                           LibraryFolderName(node, dataRootFolder()), true);
}

QString ZTVideoTaskManager::exportFolderUnder(CJsonConfigurations* settings, const QString& sourceFolder,
                                              const QString& libraryFolder, bool create) {
  const bool toOriginal = settings && settings->GetBool("ExportParamOutputToOrignal", false);
  if (toOriginal) return sourceFolder;
  const QString outPath = settings ? ZTPathFromBytes(settings->GetString("OutPath", "")) : QString();
  // Nothing is built on an empty or relative folder (it would land in the working directory):
  // the check before adding refuses it as it stands.
  if (!outPath.startsWith(QLatin1Char('/'))) return outPath;
  if (libraryFolder.isEmpty()) return outPath;
  const QString folder = QDir(outPath).filePath(libraryFolder);
  bool isFolder = false;
  if (!ZTPathExists(folder, &isFolder)) {
    if (create) ZTMakeFolders(folder);
  } else if (!isFolder) {
    // A file of the user stands where the folder would go: it stays, the task exports beside it.
    ZTLogPrint(2, kLogSource, __LINE__, "Output folder %s is a file; exporting to %s", qPrintable(folder),
               qPrintable(outPath));
    return outPath;
  }
  return folder;
}

QString ZTVideoTaskManager::outputFolderProblem(const QString& folder) {
  if (folder.isEmpty()) return ZTLocalizedString("No output folder is set.");
  const QString quoted = QStringLiteral("\"%1\"").arg(ZTShownPath(folder));
  if (!folder.startsWith(QLatin1Char('/')))
    return ZTLocalizedString("The output folder %1 is not an absolute path.").arg(quoted);
  bool isFolder = false;
  if (!ZTPathExists(folder, &isFolder) && !(ZTMakeFolders(folder) && ZTPathExists(folder, &isFolder)))
    return ZTLocalizedString("The output folder %1 cannot be created.").arg(quoted);
  if (!isFolder) return ZTLocalizedString("The output folder %1 is not a folder.").arg(quoted);
  if (::access(ZTPathBytes(folder).constData(), W_OK | X_OK) != 0)
    return ZTLocalizedString("The output folder %1 is not writable.").arg(quoted);
  return QString();
}

std::vector<int64_t> ZTVideoTaskManager::modelTypesOfTask(const std::shared_ptr<EnhanceTask>& task) const {
  std::vector<int64_t> types;
  if (!task) return types;
  const TaskAttribute& attribute = task->GetAttribute();
  if (!attribute.resource || !attribute.blockAttribute) return types;
  // The same block the run makes to choose its stages.
  const EnhanceStages stages = EnabledStages(Block(attribute.resource, attribute.blockAttribute));
  if (stages.sr) types.push_back(kZTModelTypeSuperResolution);
  if (stages.fi) types.push_back(kZTModelTypeInterpolation);
  if (stages.hdr) types.push_back(kZTModelTypeHDR);
  return types;
}

void ZTVideoTaskManager::refuse(const QString& title, const QString& text) {
  ZTLogPrint(2, kLogSource, __LINE__, "Task refused: %s", qPrintable(text));
  if (responds(ZTVideoTaskManagerDelegateOp::TaskRefused)) delegate_->notifyVideoTaskRefused(title, text);
}

bool ZTVideoTaskManager::checkTasksCanRun(const std::vector<std::shared_ptr<EnhanceTask>>& tasks) {
  // Each type is asked once: every answer looks for the model files on disk.
  std::unordered_map<int64_t, bool> installed;
  for (const auto& task : tasks) {
    QStringList missing, unusable;
    for (int64_t type : modelTypesOfTask(task)) {
      auto known = installed.find(type);
      if (known == installed.end()) known = installed.emplace(type, ZTIsModelTypeInstalled(type)).first;
      if (known->second) continue;
      // Models on disk that cannot be used are there: told as such, not as missing.
      (ZTModelTypeProblem(type) == ZTModelFileProblem::kMissing ? missing : unusable) << ZTModelTypeTitle(type);
    }
    if (missing.isEmpty() && unusable.isEmpty()) continue;
    QStringList sentences;
    if (!missing.isEmpty())
      sentences << ZTLocalizedString("This task needs models that are not installed: %1.")
                       .arg(missing.join(QStringLiteral(", ")));
    if (!unusable.isEmpty())
      sentences << ZTLocalizedString("This task needs models that are there but cannot be used (damaged, or set up for "
                                     "another installation): %1.")
                       .arg(unusable.join(QStringLiteral(", ")));
    sentences << ZTLocalizedString("Switch these enhancements off, or quit Zentiq, then install the models again and "
                                   "start it (scripts/run does both): a start puts back the models that ship with "
                                   "Zentiq.");
    refuse(missing.isEmpty() ? ZTLocalizedString("Models Cannot Be Used") : ZTLocalizedString("Models Not Installed"),
           sentences.join(QLatin1Char(' ')));
    return false;
  }
  std::optional<LibraryIndex> library;
  for (const auto& task : tasks) {
    if (!task) continue;
    // A task keeps the folder it was given (a new task's is the one set now). Only when that one
    // cannot be used does it take the folder the export settings name now; without its library
    // node a task exporting beside its source has no other.
    const QString own = ZTPathFromBytes(task->GetAttribute().exportPath);
    if (outputFolderProblem(own).isEmpty()) continue;
    if (!library) library = IndexLibrary(dataRootFolder());
    const std::shared_ptr<ZTResourceVideoNode> node = NodeOf(*library, task->GetAttribute().resource);
    const bool toOriginal = configure_ && configure_->GetBool("ExportParamOutputToOrignal", false);
    const QString current = node         ? exportPathForNode(node)
                            : toOriginal ? own
                                         : ZTPathFromBytes(configure_ ? configure_->GetString("OutPath", "") : std::string());
    const QString problem = outputFolderProblem(current);
    if (!problem.isEmpty()) {
      refuse(ZTLocalizedString("Output Folder Unavailable"),
             problem + QLatin1Char(' ') + ZTLocalizedString("Choose another output folder in the export settings."));
      return false;
    }
    TaskAttribute attribute(task->GetAttribute());
    attribute.exportPath = ZTPathStdString(current);
    task->UpdateAttribute(attribute);
    task->NoteExportFolderReplaced(attribute.exportPath);
    ZTLogPrint(1, kLogSource, __LINE__, "Task %s exports to %s instead of %s", task->GetUuid().c_str(),
               qPrintable(current), qPrintable(own));
  }
  return true;
}

std::vector<std::shared_ptr<EnhanceTask>> ZTVideoTaskManager::engineTasksOf(const std::vector<ZTVideoTaskPtr>& records) const {
  std::vector<std::shared_ptr<EnhanceTask>> tasks;
  for (const auto& record : records) {
    if (!record || !record->c_task()) continue;
    // Only tasks at rest: a queued one may be taken by the engine's thread at any moment, and a
    // running or finished one keeps what it has.
    const qint64 s = record->status();
    if (s == kZTTaskUnstart || s == kZTTaskStopped || s == kZTTaskFailed) tasks.push_back(record->c_task());
  }
  return tasks;
}

std::shared_ptr<IEncoderConfig> ZTVideoTaskManager::shownEncoderConfig() const {
  return ZTEncoderConfigFromConfigure(configure_.get(), false);
}

TaskAttribute ZTVideoTaskManager::generateTaskAttributeForNode(const std::shared_ptr<ZTResourceVideoNode>& node,
                                                               std::pair<qint64, qint64> range) {
  return generateTaskAttributeForNode(node, range, shownEncoderConfig());
}

TaskAttribute ZTVideoTaskManager::generateTaskAttributeForNode(const std::shared_ptr<ZTResourceVideoNode>& node,
                                                               std::pair<qint64, qint64> range,
                                                               const std::shared_ptr<IEncoderConfig>& shown) {
  checkOutputTemraryPath();
  TaskAttribute attribute(node ? node->getRealResource() : nullptr);
  if (!node) return attribute;
  const bool whole = range.first == 0 && range.second == 0;
  attribute.start = TimeKey(whole ? 0.0 : double(range.first));
  attribute.end = TimeKey(whole ? double(node->duration()) : double(range.second));
  if (player_) {
    if (auto wrapper = player_->findBlockWithResource(node)) {
      auto block = wrapper->c_block();
      std::string style;
      if (auto sr = block ? block->GetEffect<IVideoEnhancerSREffect>() : nullptr) {
        SRSScale scale;
        bool turbo = false, step = false;
        sr->GetSRParams(style, scale, turbo, step);
      }
      if (auto fi = block ? block->GetEffect<IVideoFrameInterpolation>() : nullptr) {
        // Unset, the effect's own scene test holds: blending across a hard cut smears both
        // scenes into the frames between them.
        const double sensitivity = configure_ ? configure_->GetDouble("InterpolationSKipScensitivity", kDefaultSceneCutSensitivity)
                                              : kDefaultSceneCutSensitivity;
        fi->SetSSIMThreshold(float(sensitivity / 100.0));
        fi->SetSkipTransitions(sensitivity != 0);
      }
      bool hdr = false;
      if (auto inverse = block ? block->GetEffect<IInverseTM>() : nullptr) {
        auto enable = inverse->GetEnableSetting();
        hdr = enable && enable->GetValue(kZero);
      }
      attribute.modelName = ZTPreviewPlayerWrapper::displayNameOfStyleParam(QString::fromStdString(style)).toStdString();
      // The export settings as the window shows them, in a configuration of the task's own (the
      // window's is bound to its settings file), then HDR.
      attribute.encoderConfig = CreateEncoderConfig(false);
      if (shown && attribute.encoderConfig) CopyTaskEncoderSettings(*shown, *attribute.encoderConfig);
      if (attribute.encoderConfig && hdr) attribute.encoderConfig->SetHDR(true);
      attribute.blockAttribute = wrapper->blockAttribute();
    }
  }
  attribute.exportPath = ZTPathStdString(exportPathForNode(node));
  return attribute;
}

std::vector<std::shared_ptr<EnhanceTask>> ZTVideoTaskManager::taskVectorFromNodes(
    const std::vector<std::shared_ptr<ZTResourceVideoNode>>& nodes, std::pair<qint64, qint64> range) {
  prepareToAddResources_.clear();
  std::vector<std::shared_ptr<EnhanceTask>> tasks;
  // The export settings are read from the configuration (and its file) once for all the nodes.
  const std::shared_ptr<IEncoderConfig> shown = shownEncoderConfig();
  for (const auto& node : nodes) {
    if (!node) continue;
    std::pair<qint64, qint64> r = range;
    if (r.second == 0) r = {0, node->duration()};
    std::shared_ptr<ZEBlockWrapper> wrapper = player_ ? player_->findBlockWithResource(node) : nullptr;
    if (!wrapper && player_ && player_->cppPlayerInstance()) {
      wrapper = std::make_shared<ZEBlockWrapper>(player_->cppPlayerInstance()->CreateBlock(node->getRealResource()));
    }
    if (wrapper && player_) player_->copyBlockAttributeTo(*wrapper);
    TaskAttribute attribute = generateTaskAttributeForNode(node, r, shown);
    if (wrapper) attribute.blockAttribute = wrapper->blockAttribute();
    tasks.push_back(EnhanceTask::Create(attribute, nullptr));
    prepareToAddResources_.push_back(node);
  }
  return tasks;
}

bool ZTVideoTaskManager::checkAddVideoTaskReachLimitation(const std::vector<std::shared_ptr<EnhanceTask>>& tasks) const {
  return manager_ && manager_->CheckAddTaskReachLimitation(tasks);
}

bool ZTVideoTaskManager::addVideoTasks(const std::vector<std::shared_ptr<ZTResourceVideoNode>>& nodes, bool autoStart,
                                       bool isBatch) {
  if (!manager_) return false;
  auto tasks = taskVectorFromNodes(nodes, {0, 0});
  if (!checkTasksCanRun(tasks)) return false;
  if (checkAddVideoTaskReachLimitation(tasks)) {
    if (delegate_ && responds(ZTVideoTaskManagerDelegateOp::NumberReachedLimitation)) {
      delegate_->notifyVideoTaskNumberReachedLimitation();
    }
    return false;
  }
  cancelDealingTask_ = false;
  // What the list left out once full; duplicates of listed tasks are skipped on purpose.
  size_t overLimit = 0;
  std::vector<std::shared_ptr<EnhanceTask>> added;
  if (isBatch) {
    bool start = autoStart;
    added = manager_->AddTasksAutoStart(tasks, start, &overLimit);
  } else {
    added = manager_->AddTasks(tasks, false, false, &overLimit);
  }
  if (overLimit > 0) {
    refuse(ZTLocalizedString("The task list is full"),
           ZTLocalizedString("The task list holds at most %1 tasks: %2. Remove finished tasks, then add the others again.")
               .arg(static_cast<qint64>(EnhanceTaskManager::kMaxTasks))
               .arg(ZTAddedOfOfferedText(static_cast<qint64>(added.size()),
                                         static_cast<qint64>(added.size() + overLimit))));
  }
  if (player_) {
    // Each added task's file, the first node of its media (one look-up each, not a pass over
    // the nodes per task).
    std::unordered_map<const Resource*, std::shared_ptr<ZTResourceVideoNode>> byMedia;
    for (const auto& node : nodes)
      if (node) byMedia.emplace(node->getRealResource().get(), node);
    std::vector<std::shared_ptr<ZTResourceVideoNode>> applied;
    for (const auto& task : added) {
      auto found = byMedia.find(task->GetAttribute().resource.get());
      if (found != byMedia.end() && found->first) applied.push_back(found->second);
    }
    player_->applyCurrentBlockAttributeToNodes(applied);
  }
  if (autoStart) {
    for (const auto& task : added) manager_->StartTask(task);
  }
  return false;
}

bool ZTVideoTaskManager::addVideoTask(const std::shared_ptr<ZTResourceVideoNode>& node, std::pair<qint64, qint64> range) {
  if (!manager_ || !node) return false;
  prepareToAddResources_.clear();
  if (player_) player_->applyCurrentBlockAttributeTo(node);
  auto task = EnhanceTask::Create(generateTaskAttributeForNode(node, range), nullptr);
  if (!checkTasksCanRun({task})) return false;
  if (checkAddVideoTaskReachLimitation({task})) {
    if (delegate_ && responds(ZTVideoTaskManagerDelegateOp::NumberReachedLimitation)) {
      delegate_->notifyVideoTaskNumberReachedLimitation();
    }
    return false;
  }
  prepareToAddResources_.push_back(node);
  cancelDealingTask_ = false;
  return manager_->AddTasks({task}, false, false).empty();
}

void ZTVideoTaskManager::forceAddAlreadyExistsTask(const std::shared_ptr<ZTResourceVideoNode>& node,
                                                   std::pair<qint64, qint64> range) {
  if (!manager_ || !node) return;
  if (player_) player_->applyCurrentBlockAttributeTo(node);
  auto task = EnhanceTask::Create(generateTaskAttributeForNode(node, range), nullptr);
  if (!checkTasksCanRun({task})) return;
  prepareToAddResources_.push_back(node);
  cancelDealingTask_ = false;
  manager_->AddTasks({task}, false, true);
}

std::vector<std::shared_ptr<EnhanceTask>> ZTVideoTaskManager::addEngineTasks(
    const std::vector<std::shared_ptr<EnhanceTask>>& tasks, bool force) {
  if (!manager_) return {};
  if (checkAddVideoTaskReachLimitation(tasks)) {
    if (delegate_ && responds(ZTVideoTaskManagerDelegateOp::NumberReachedLimitation)) {
      delegate_->notifyVideoTaskNumberReachedLimitation();
    }
    return {};
  }
  cancelDealingTask_ = false;
  return manager_->AddTasks(tasks, false, force);
}

void ZTVideoTaskManager::copyVideoTask(const ZTVideoTaskPtr& record) {
  if (!manager_ || !record || !record->c_task()) return;
  TaskAttribute attribute(record->c_task()->GetAttribute());
  if (record->resource()) prepareToAddResources_.push_back(record->resource());
  auto task = EnhanceTask::Create(attribute, record->c_task());
  manager_->AddTasks({task}, true, false);
}

void ZTVideoTaskManager::insertRecord(size_t index, const ZTVideoTaskPtr& task) {
  index = std::min(index, taskArray_.size());
  if (listModel_) listModel_->beginInsertTask(int(index));
  taskArray_.insert(taskArray_.begin() + std::ptrdiff_t(index), task);
  if (listModel_) listModel_->endInsertTask();
}

std::unordered_map<const EnhanceTask*, size_t> ZTVideoTaskManager::enginePositions() const {
  const auto tasks = manager_ ? manager_->GetTasks() : TaskList();
  std::unordered_map<const EnhanceTask*, size_t> position;
  for (size_t i = 0; i < tasks.size(); ++i) position.emplace(tasks[i].get(), i);
  return position;
}

qint64 ZTVideoTaskManager::addTaskToManagement(const ZTVideoTaskPtr& task) {
  return addTaskToManagement(task, enginePositions());
}

qint64 ZTVideoTaskManager::addTaskToManagement(const ZTVideoTaskPtr& task,
                                               const std::unordered_map<const EnhanceTask*, size_t>& position) {
  // The engine's list is the order to keep: the record goes before the first record that stands
  // after it there (the engine adds new tasks at its front, so its index alone would not do).
  auto mine = position.find(task->c_task().get());
  size_t index = taskArray_.size();
  if (mine != position.end()) {
    for (size_t i = 0; i < taskArray_.size(); ++i) {
      auto other = position.find(taskArray_[i]->c_task().get());
      if (other != position.end() && other->second > mine->second) {
        index = i;
        break;
      }
    }
  } else {
    ZTLogPrint(1, kLogSource, __LINE__, "No task exist in task list");
  }
  insertRecord(index, task);
  return qint64(index);
}

// ---- removing and ordering ----------------------------------------------------------------

void ZTVideoTaskManager::removeSpecificTask(const ZTVideoTaskPtr& task) { removeTasks({task}); }

void ZTVideoTaskManager::removeTasks(const std::vector<ZTVideoTaskPtr>& records) {
  if (!manager_) return;
  TaskList tasks;
  for (const auto& r : records) {
    if (r && r->c_task()) tasks.push_back(r->c_task());
  }
  if (!tasks.empty()) manager_->RemoveTasks(tasks);
}

void ZTVideoTaskManager::clearAllTasks() { removeTasks(taskArray_); }

void ZTVideoTaskManager::removeFinishedTasks() {
  if (manager_) manager_->RemoveFinishedTasks();
}

void ZTVideoTaskManager::removeAllTasks() {
  if (manager_) manager_->RemoveAllTasks();
}

qint64 ZTVideoTaskManager::removeTask(const ZTVideoTaskPtr& task) {
  const qint64 index = taskIndex(task);
  if (index < 0) return -1;
  // Nothing will show this task's thumbnails any more: the work still queued for them stops.
  task->cancelScreenshot();
  if (listModel_) listModel_->beginRemoveTask(int(index));
  taskArray_.erase(taskArray_.begin() + index);
  if (listModel_) listModel_->endRemoveTask();
  return index;
}

bool ZTVideoTaskManager::moveTaskAt(qint64 from, qint64 to) {
  const qint64 n = qint64(taskArray_.size());
  if (from < 0 || from >= n || to < 0 || to >= n) return false;
  if (from != to) {
    if (listModel_) listModel_->beginMoveTask(int(from), int(to));
    ZTVideoTaskPtr task = taskArray_[size_t(from)];
    taskArray_.erase(taskArray_.begin() + from);
    taskArray_.insert(taskArray_.begin() + to, task);
    if (listModel_) listModel_->endMoveTask();
  }
  if (manager_) {
    TaskList order;
    for (const auto& r : taskArray_) order.push_back(r->c_task());
    manager_->MoveTask(nullptr, order);
  }
  return true;
}

// ---- running ------------------------------------------------------------------------------

void ZTVideoTaskManager::startTask(const ZTVideoTaskPtr& task) {
  cancelDealingTask_ = false;
  if (!task) return;
  if (!checkTasksCanRun(engineTasksOf({task}))) return;
  task->setUserCanceled(false);
  task->setReceivedProgress(false);
  if (manager_) manager_->StartTask(task->c_task());
}

void ZTVideoTaskManager::startAllTask() {
  if (!checkTasksCanRun(engineTasksOf(taskArray_))) return;
  cancelDealingTask_ = false;
  TaskList tasks;
  for (const auto& t : taskArray_) {
    t->setUserCanceled(false);
    t->setReceivedProgress(false);
    tasks.push_back(t->c_task());
  }
  if (manager_) manager_->StartTasks(tasks);
}

void ZTVideoTaskManager::restartTask(const ZTVideoTaskPtr& task) {
  if (task) {
    if (!checkTasksCanRun(engineTasksOf({task}))) return;
    task->setUserCanceled(false);
    task->setReceivedProgress(false);
    if (manager_) manager_->RestartTask(task->c_task());
  }
  cancelDealingTask_ = false;
}

void ZTVideoTaskManager::skipTask(const ZTVideoTaskPtr& task) {
  if (!task) return;
  const qint64 status = task->status();
  const bool waitsForModels = status == kZTTaskDownloadingModels || status == kZTTaskLoadingModels;
  if (status == kZTTaskProcessing || waitsForModels) {
    // Shown at once; the engine is told at once too (waiting for a first progress report could
    // take minutes: the engine honours a stop at any point of its run).
    task->setStatus(kZTTaskStopping);
    if (responds(ZTVideoTaskManagerDelegateOp::StatusDidChange)) {
      delegate_->notifyVideoTaskStatusDidChange(task, kZTTaskStopping, QString());
    }
    recordChanged(task);
  }
  task->setUserCanceled(false);
  if (manager_) manager_->SkipTask(task->c_task());
  // Answered after the stop, the model request ends as the user's cancel; before it, the engine
  // took it for a failed download and the stopped task for a failed one.
  if (waitsForModels) task->setModelDownloadFinished(false);
}

void ZTVideoTaskManager::stopAllTasks() {
  cancelDealingTask_ = true;
  if (manager_) manager_->StopAllTasks();
}

void ZTVideoTaskManager::stopAllTasksForQuit() {
  cancelDealingTask_ = true;
  if (manager_) manager_->StopAllTasksForQuit();
}

void ZTVideoTaskManager::pauseCurrent() {
  if (manager_) manager_->Pause();
}
void ZTVideoTaskManager::pauseAllTasks() { pauseCurrent(); }
void ZTVideoTaskManager::resumeCurrent() {
  if (manager_) manager_->Resume();
}
void ZTVideoTaskManager::resumeAllTasks() { resumeCurrent(); }

// ---- edit mode ----------------------------------------------------------------------------

void ZTVideoTaskManager::editTask(const ZTVideoTaskPtr& task) {
  if (!task) return;
  beginEditTask(*task);
}

void ZTVideoTaskManager::beginEditTask(const ZTVideoTask& task) {
  modifyState_ = true;
  if (manager_ && task.c_task()) manager_->EditTask(task.c_task());
}

void ZTVideoTaskManager::editTask(const ZTVideoTaskPtr& task, bool canceled) {
  if (!task) return;
  editTask(*task, canceled);
  if (!canceled) {
    task->setStartImage(QImage());
    task->setEndImage(QImage());
    task->requestScreenshot();
    task->setProcessingProgress(0);
  }
}

void ZTVideoTaskManager::editTask(const ZTVideoTask& task, bool canceled) {
  if (!manager_ || !task.c_task()) return;
  const_cast<ZTVideoTask&>(task).setStatus(kZTTaskUnstart);
  TaskAttribute attribute(task.c_task()->GetAttribute());
  bool cancel = canceled;
  bool isCopy = false;
  manager_->EndEditTask(task.c_task(), cancel, attribute, isCopy);
  modifyState_ = false;
}

// ---- events -------------------------------------------------------------------------------

void ZTVideoTaskManager::recordChanged(const ZTVideoTaskPtr& task) {
  if (listModel_ && task) listModel_->taskChanged(task);
}

ZTVideoTaskPtr ZTVideoTaskManager::makeRecord(const std::shared_ptr<EnhanceTask>& task) {
  return std::make_shared<ZTVideoTask>(task, nullptr, this);
}

std::shared_ptr<ZTResourceVideoNode> ZTVideoTaskManager::findLibraryNode(const std::shared_ptr<Resource>& resource) const {
  std::shared_ptr<ZTResourceVideoNode> found;
  if (!resource) return found;
  WalkLibrary(dataRootFolder(), [&](const std::shared_ptr<ZTResourceVideoNode>& node) {
    if (!found && node->getRealResource() == resource) found = node;
  });
  return found;
}

void ZTVideoTaskManager::handleTaskEvent(const std::shared_ptr<EventParams>& event) {
  if (!event) return;
  if (std::dynamic_pointer_cast<TaskChangeEvent>(event)) {
    handleTaskChangeEventParams(event);
  } else if (std::dynamic_pointer_cast<TaskManagerStateEvent>(event)) {
    // Nothing shows the manager's state.
  } else if (std::dynamic_pointer_cast<TaskProgressParams>(event)) {
    handleTaskProgressParams(event);
  } else if (std::dynamic_pointer_cast<TaskModelProgressParams>(event)) {
    handleModelProgressParams(event);
  } else if (std::dynamic_pointer_cast<TaskErrorParams>(event)) {
    handleTaskErrorParams(event);
  } else if (std::dynamic_pointer_cast<TaskStateParams>(event)) {
    handleTaskStateParams(event);
  } else if (std::dynamic_pointer_cast<TaskShotcutParams>(event)) {
    handleTaskSnapshotParams(event);
  } else if (std::dynamic_pointer_cast<TaskRequestModelParams>(event)) {
    handleTaskRequestModelParams(event);
  } else if (std::dynamic_pointer_cast<TaskRequestModelResultParams>(event)) {
    handleTaskRequestModelResultParams(event);
  }
}

void ZTVideoTaskManager::handleTaskChangeEventParams(const std::shared_ptr<EventParams>& event) {
  auto change = std::static_pointer_cast<TaskChangeEvent>(event);
  const TaskList& tasks = change->tasks;
  switch (change->kind) {
    case 0: {
      // Made once for the whole batch: a thousand tasks are one event.
      const LibraryIndex library = IndexLibrary(dataRootFolder());
      std::unordered_set<const EnhanceTask*> listed;
      for (const auto& record : taskArray_) listed.insert(record->c_task().get());
      const std::unordered_map<const EnhanceTask*, size_t> position = enginePositions();
      for (size_t i = 0; i < tasks.size(); ++i) {
        // A record made silently by an early progress report is not made twice.
        if (!tasks[i] || listed.count(tasks[i].get())) continue;
        listed.insert(tasks[i].get());
        ZTVideoTaskPtr record = makeRecord(tasks[i]);
        record->setManager(this);
        record->setResource(NodeOf(library, tasks[i]->GetAttribute().resource));
        const qint64 index = addTaskToManagement(record, position);
        if (delegate_) delegate_->notifyVideoTaskInsertAtIndex(record, index, i + 1 == tasks.size());
      }
      prepareToAddResources_.clear();
      break;
    }
    case 1:
      for (size_t i = 0; i < tasks.size(); ++i) {
        ZTVideoTaskPtr record = findTaskInCurrent(tasks[i]);
        if (!record) {
          ZTLogPrint(1, kLogSource, __LINE__, "Task to be removed not found.");
          continue;
        }
        const qint64 index = removeTask(record);
        if (index >= 0 && delegate_) delegate_->notifyVideoTaskRemoveAtIndex(record, index, i + 1 == tasks.size());
      }
      break;
    case 2: {
      ZTLogPrint(1, kLogSource, __LINE__, "Task reordered.");
      ZTVideoTaskPtr record = tasks.empty() ? nullptr : findTaskInCurrent(tasks.front());
      if (record && responds(ZTVideoTaskManagerDelegateOp::Reordered)) delegate_->notifyVideoTaskReordered(record);
      break;
    }
    case 3: {
      ZTVideoTaskPtr record = tasks.empty() ? nullptr : findTaskInCurrent(tasks.front());
      if (record && responds(ZTVideoTaskManagerDelegateOp::AlreadyExist)) delegate_->notifyVideoTaskAlreadyExist(record);
      break;
    }
    case 4: {
      ZTVideoTaskPtr record = tasks.empty() ? nullptr : findTaskInCurrent(tasks.front());
      if (record && responds(ZTVideoTaskManagerDelegateOp::StatusDidChange)) {
        delegate_->notifyVideoTaskStatusDidChange(record, kZTTaskModifying, QString());
      }
      recordChanged(record);
      break;
    }
    case 5: {
      ZTVideoTaskPtr record = tasks.empty() ? nullptr : findTaskInCurrent(tasks.front());
      if (!record) break;
      record->refreshAttributes();
      if (responds(ZTVideoTaskManagerDelegateOp::ParamChanged)) delegate_->notifyVideoTaskParamChanged(record);
      recordChanged(record);
      break;
    }
    case 7: {
      for (const auto& task : tasks) {
        if (findTaskInCurrent(task)) continue;
        ZTVideoTaskPtr record = makeRecord(task);
        record->setManager(this);
        for (const auto& node : prepareToAddResources_) {
          if (node && node->getRealResource() == task->GetAttribute().resource) {
            record->setResource(node);
            break;
          }
        }
        const qint64 index = addTaskToManagement(record);
        if (responds(ZTVideoTaskManagerDelegateOp::IntoCopyEditStatus)) {
          record->setStatus(kZTTaskModifying);
          delegate_->notifyVideoTaskIntoCopyEditStatus(record);
        }
        if (delegate_) delegate_->notifyVideoTaskInsertAtIndex(record, index, false);
      }
      prepareToAddResources_.clear();
      break;
    }
    default:
      break;
  }
}

void ZTVideoTaskManager::handleTaskStateParams(const std::shared_ptr<EventParams>& event) {
  auto params = std::static_pointer_cast<TaskStateParams>(event);
  if (!responds(ZTVideoTaskManagerDelegateOp::StatusDidChange)) return;
  ZTVideoTaskPtr record = findTaskInCurrent(params->task);
  if (!record) return;
  const int state = params->state;
  switch (state) {
    case 6:
      record->setProcessingProgress(params->task->GetProgress() * 0.01);
      delegate_->notifyVideoTaskStatusDidChange(record, 6, QString());
      ZTSleepPreventer::stopPreventingSleep();
      break;
    case 7:
      delegate_->notifyVideoTaskStatusDidChange(record, 7, errorWithType(params->task->GetErrorCode()));
      ZTSleepPreventer::stopPreventingSleep();
      break;
    case 9:
      delegate_->notifyVideoTaskStatusDidChange(record, 6, QString());
      break;
    case 10:
      delegate_->notifyVideoTaskStatusDidChange(record, 10, QString());
      if (numberOfFinishedTasks() == numberOfTasks()) ZTSleepPreventer::stopPreventingSleep();
      break;
    default:
      if (state < 0 || state > 11) return;
      // A new run: the last run's failure message is history.
      if (state == kZTTaskQueued) {
        record->setProcessingFailure(QString());
        // The run names its stage with its first progress report, which comes after the models
        // are ready: until then the row names the stage it begins with, not the last one shown.
        record->setProcessingStep(record->firstProcessingStep());
      }
      delegate_->notifyVideoTaskStatusDidChange(record, state, QString());
      break;
  }
  recordChanged(record);
}

void ZTVideoTaskManager::handleTaskErrorParams(const std::shared_ptr<EventParams>& event) {
  auto params = std::static_pointer_cast<TaskErrorParams>(event);
  if (params->code == 0) return;
  if (!responds(ZTVideoTaskManagerDelegateOp::StatusDidChange)) return;
  ZTVideoTaskPtr record = findTaskInCurrent(params->task);
  if (!record) return;
  const QString message = QString::fromStdString(params->message);
  QString shown = ErrorTextWith(errorWithType(params->code), record->processingFailure());
  if ((params->code == 24 && !message.isEmpty()) || (params->code == 10 && IsModelRequestFailureWords(params->message))) {
    // A finished export that could not be moved, or a model the task could not have, says what
    // and what to do in sentences of its own: the user's to mend (code 10's text names a
    // download there was none of).
    shown = PlainSentences(message);
  } else if ((params->code == 15 || params->code == 19) && !message.isEmpty()) {
    // A pass whose writing failed says what failed in the writer's own words (an encoder that
    // stopped answering, a segment that could not be written), not the exporter's summary.
    shown = ErrorTextWith(errorWithType(params->code), message);
  } else if ((params->code == 12 || params->code == 13) && !message.isEmpty()) {
    // A stage's model that failed says which, in its own words, instead of the exporter's
    // summary of its states.
    QString failure = ErrorTextWith(errorWithType(params->code), message);
    if (!failure.endsWith(QLatin1Char('.'))) failure += QLatin1Char('.');
    shown = failure + QLatin1Char(' ') +
            ZTLocalizedString("Choose another model, or quit Zentiq, then install the models again and start it "
                              "(scripts/run does both): a start puts back the models that ship with Zentiq. Then "
                              "start the task again.");
  }
  record->setErrorInfo(shown);
  delegate_->notifyVideoTaskStatusDidChange(record, 7, shown);
  recordChanged(record);
}

QString ZTVideoTaskManager::PlainSentences(const QString& message) {
  QString text = message;
  // Its lines are broken with "<br>" and each new one starts right after the last full stop.
  text.replace(QRegularExpression(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption),
               QStringLiteral(" "));
  text.replace(QRegularExpression(QStringLiteral("(?<=[a-z]{2})\\.(?=[A-Z][a-z])")), QStringLiteral(". "));
  // A state text that ends in a stop gets a second one from the line around it.
  text.replace(QRegularExpression(QStringLiteral("\\.\\.(?=\\s|$)")), QStringLiteral("."));
  text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return text.simplified();
}

QString ZTVideoTaskManager::ErrorTextWith(const QString& codeText, const QString& message) {
  const QString failure = PlainSentences(message);
  if (failure.isEmpty()) return codeText;
  if (codeText.isEmpty()) return failure;
  return codeText + QStringLiteral(": ") + failure;
}

void ZTVideoTaskManager::noteProcessingFailure(const QString& text) {
  ZTVideoTaskPtr record = getCurrentTask();
  if (!record || text.isEmpty()) return;
  record->setProcessingFailure(text);
  if (record->status() != kZTTaskFailed) return;
  // A failure told in words of its own needs no summary of the exporter's states.
  const QString codeText = record->errorInfo();
  if (!record->c_task() || codeText != errorWithType(record->c_task()->GetErrorCode())) return;
  // The failure event came first: its text gets the message now.
  record->setErrorInfo(codeText.contains(PlainSentences(text)) ? codeText : ErrorTextWith(codeText, text));
  if (delegate_ && responds(ZTVideoTaskManagerDelegateOp::StatusDidChange))
    delegate_->notifyVideoTaskStatusDidChange(record, kZTTaskFailed, record->errorInfo());
  recordChanged(record);
}

void ZTVideoTaskManager::handleTaskProgressParams(const std::shared_ptr<EventParams>& event) {
  auto params = std::static_pointer_cast<TaskProgressParams>(event);
  ZTVideoTaskPtr record = findTaskInCurrent(params->task);
  if (!record) {
    if (!params->task) return;
    // Made silently for the delegate, but announced to the list model like every other row.
    record = makeRecord(params->task);
    addTaskToManagement(record);
  }
  const int step = params->stage;
  if (step >= 0 && step <= 4) record->setProcessingStep(step);
  if (!record->receivedProgress() && params->progress > 0) record->setReceivedProgress(true);
  const double total = params->total != 0 ? params->total : 100.0;
  record->setProcessingProgress(params->progress / total);
  if (step == 3) record->setProcessingProgress(params->partialProgress / total);
  record->setProcessingFPS(params->fps);
  record->setProcessingTime(qint64(params->time.Value()));
  record->setProcessingTimes(qint64(params->elapsed.Value()), qint64(params->remaining.Value()));
  if (const char* name = StepLogName(step)) {
    ZTLogPrint(1, kLogSource, __LINE__, "[%s]%.2lf", name, record->processingProgress());
  }
  if (responds(ZTVideoTaskManagerDelegateOp::UsedTimeEstimatedTime)) {
    delegate_->notifyVideoTaskUsedTimeEstimatedTime(record, qint64(params->elapsed.Value()),
                                                    qint64(params->remaining.Value()));
    if (record->userCanceled() && record->receivedProgress()) {
      if (manager_) manager_->SkipTask(record->c_task());
      record->setUserCanceled(false);
    }
  }
  recordChanged(record);
}

void ZTVideoTaskManager::handleModelProgressParams(const std::shared_ptr<EventParams>& event) {
  auto params = std::static_pointer_cast<TaskModelProgressParams>(event);
  ZTVideoTaskPtr record = findTaskInCurrent(params->task);
  const double fraction = params->total != 0 ? params->downloaded / params->total : 0.0;
  if (!delegate_) return;
  if (params->phase == 1) {
    delegate_->notifyVideoTaskProcessingModelLoadingProgress(record, kZTTaskLoadingModels, fraction);
  } else if (params->phase == 0) {
    delegate_->notifyVideoTaskProcessingModelLoadingProgress(record, kZTTaskDownloadingModels, fraction);
  }
  recordChanged(record);
}

void ZTVideoTaskManager::handleTaskSnapshotParams(const std::shared_ptr<EventParams>& event) {
  auto params = std::static_pointer_cast<TaskShotcutParams>(event);
  if (params->type != 4) return;
  ZTVideoTaskPtr record = findTaskInCurrent(params->task);
  if (!record || !params->image) return;
  const QImage image = CocoaHostImage::Create(params->image, kThumbnailHeight)->getImage();
  if (record->updateImage(image, qint64(params->time))) {
    if (responds(ZTVideoTaskManagerDelegateOp::ThumbnailChanged)) delegate_->notifyVideoTaskThumbnailChanged(record);
    recordChanged(record);
  }
}

void ZTVideoTaskManager::handleTaskRequestModelParams(const std::shared_ptr<EventParams>& event) {
  auto params = std::static_pointer_cast<TaskRequestModelParams>(event);
  if (!params->task) return;
  currentDealingTask_ = findTaskInCurrent(params->task);
  ExportModels operations = params->operations;
  bool allReady = true;
  bool lockFailed = false;
  std::shared_ptr<CocoaModelKey> lockFailedKey;
  // A model neither on disk nor to be downloaded: what the task is told, naming it.
  QString unavailable;
  for (auto& [effect, list] : operations) {
    if (!unavailable.isEmpty()) break;
    // A later pass's models are only looked for now, so that the task fails before its first pass
    // when one of them cannot be had; that pass loads (or downloads) them itself.
    const bool later = params->pass && effect != params->pass;
    for (auto& operation : list) {
      if (!operation.key) continue;
      auto key = std::make_shared<CocoaModelKey>(operation.key, operation.key->Catgory());
      const int64_t type = ZTModelTypeOfCategory(key->categoryString());
      key->setType(type);
      if (later) {
        if (modelStore_.exists && modelStore_.exists(*key)) continue;
        if (!modelStore_.downloadable || modelStore_.downloadable(*key)) continue;
        const ZTModelFileProblem problem = modelStore_.problem ? modelStore_.problem(*key) : ZTModelFileProblem::kMissing;
        unavailable = ModelRequestFailure(*key, problem == ZTModelFileProblem::kNone ? ZTModelFileProblem::kMissing : problem);
        allReady = false;
        if (currentDealingTask_) currentDealingTask_->setProcessingStep(type == 1 ? 0 : type == 6 ? 2 : 1);
        break;
      }
      if (currentDealingTask_) currentDealingTask_->setProcessingStep(type == 1 ? 0 : type == 6 ? 2 : 1);
      if (modelStore_.exists && modelStore_.exists(*key)) {
        params->task->SetModelDownloadProgress(100, 100, false, key->categoryString());
        std::shared_ptr<ModelSource> source = modelStore_.lock ? modelStore_.lock(*key) : nullptr;
        if (source) {
          operation.source = source;
          if (allReady && !cancelDealingTask_) continue;
          break;
        }
        allReady = false;
        lockFailed = true;
        lockFailedKey = key;
        break;
      }
      if (modelStore_.downloadable && !modelStore_.downloadable(*key)) {
        const ZTModelFileProblem problem = modelStore_.problem ? modelStore_.problem(*key) : ZTModelFileProblem::kMissing;
        unavailable = ModelRequestFailure(*key, problem == ZTModelFileProblem::kNone ? ZTModelFileProblem::kMissing : problem);
        allReady = false;
        break;
      }
      if (responds(ZTVideoTaskManagerDelegateOp::DownloadModel)) {
        if (currentDealingTask_) {
          currentDealingTask_->setDownloadingModelKey(key);
          delegate_->notifyVideoTaskDownloadModel(currentDealingTask_, key);
          currentDealingTask_->setupOperationMap(operations);
        }
        allReady = false;
      }
    }
  }
  if (cancelDealingTask_) {
    params->task->SetModelDownloadFinished(false, "User canceled", operations, 0);
  } else if (!unavailable.isEmpty()) {
    ZTLogPrint(3, kLogSource, __LINE__, "[TASK] %s", qPrintable(unavailable));
    params->task->SetModelDownloadFinished(false, unavailable.toStdString(), operations, 0);
  } else if (allReady) {
    params->task->SetModelDownloadFinished(true, "", operations, 0);
  } else if (lockFailed) {
    // A model on disk that cannot be opened: the task fails at once, its row naming the model and
    // its stage. An alert here would hold the task in "Loading AI models" until answered.
    const QString failure = ModelRequestFailure(*lockFailedKey, ZTModelFileProblem::kUnopenable);
    ZTLogPrint(3, kLogSource, __LINE__, "[TASK] Load model Failed. %s", qPrintable(failure));
    params->task->SetModelDownloadFinished(false, failure.toStdString(), operations, 0);
  }
}

void ZTVideoTaskManager::handleTaskRequestModelResultParams(const std::shared_ptr<EventParams>& event) {
  auto params = std::static_pointer_cast<TaskRequestModelResultParams>(event);
  // The event's own task: with two requests in flight the last one handled is not this one.
  ZTVideoTaskPtr record = findTaskInCurrent(params->task);
  if (delegate_) delegate_->notifyVideoTaskProcessingModelLoadingProgress(record, kZTTaskQueued, 100);
  ZTLogPrint(1, kLogSource, __LINE__, "request model for task %s result : %s",
             params->task ? params->task->GetUuid().c_str() : "", params->success ? "Success" : "Failed");
  recordChanged(record);
}
