#include "others/ZTVideoTask.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "Attribute/BlockAttribute/Block.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoStream.h"
#include "Encoder/EncoderEnums.h"
#include "Encoder/EncoderSelection.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/ScreenshotService.h"
#include "EnhanceTask/TaskAttribute.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTFileNames.h"
#include "Utilities/ZTImageUtilities.h"
#include "Utilities/ZTUtilities.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "common/ImageAIEffects/SuperResolution/SRSScale.h"
#include "custom-ui/ZTTimeText.h"
#include "model_mgr/CocoaModelKey.h"
#include "others/ZEBlockWrapper.h"
#include "others/ZTResourceNode.h"
#include "others/ZTVideoTaskManager.h"
#include "plugin_base/EffectSetting.h"

namespace {

constexpr const char* kLogSource = "others/ZTVideoTaskManager";
const TimeKey kZero(0.0);

QString CreatingMediaFilesText(double progress) {
  return QString::asprintf(ZTLocalizedString("Creating media files… (stop anytime without affecting the export)  %.2lf%%")
                               .toUtf8()
                               .constData(),
                           progress * 100);
}

// The task's block, made afresh over a copy of its attribute, as the engine's own questions do.
std::shared_ptr<Block> BlockOf(const std::shared_ptr<EnhanceTask>& task) {
  if (!task) return nullptr;
  const TaskAttribute attribute = task->AttributeCopy();
  if (!attribute.resource) return nullptr;
  try {
    return std::make_shared<Block>(attribute.resource, attribute.blockAttribute);
  } catch (...) {
    return nullptr;
  }
}

struct SrState {
  bool present = false;
  std::string style;
  SRSScale scale;
};

SrState SrOf(const std::shared_ptr<Block>& block) {
  SrState state;
  auto sr = block ? block->GetEffect<IVideoEnhancerSREffect>() : nullptr;
  if (!sr) return state;
  state.present = true;
  bool turbo = false, step = false;
  sr->GetSRParams(state.style, state.scale, turbo, step);
  return state;
}

double ResourceFrameRate(const std::shared_ptr<Resource>& resource) {
  auto stream = resource ? resource->GetVideoStream() : nullptr;
  return stream ? stream->Framerate().ToValueKey().Value() : 0.0;
}

}  // namespace

ZTVideoTask::ZTVideoTask(std::shared_ptr<EnhanceTask> task, std::shared_ptr<ZTResourceVideoNode> resource,
                         ZTVideoTaskManager* manager)
    : task_(std::move(task)), manager_(manager), resource_(std::move(resource)) {
  if (!task_) return;
  refreshAttributes();
  status_ = task_->GetState();
  destOutputResolution();  // read while the task is idle
  userCanceled_ = status_ == kZTTaskStopped;
  if (status_ == kZTTaskFailed) errorInfo_ = QString::fromStdString(task_->GetFailureText());
  processingProgress_ = task_->GetProgress() * 0.01;
  receivedProgress_ = task_->GetProgress() > 0;
  const std::string exportFile = task_->AttributeCopy().exportFile;
  if (!exportFile.empty()) ZTLogPrint(1, kLogSource, __LINE__, "Export name : %s", exportFile.c_str());
}

ZTVideoTask::~ZTVideoTask() = default;

void ZTVideoTask::setErrorInfo(const QString& text) {
  errorInfo_ = text;
  if (task_) task_->SetFailureText(text.toStdString());
}

QString ZTVideoTask::statusString(qint64 status, qint64 step, double progress) {
  switch (status) {
    case kZTTaskUnstart:
      return ZTLocalizedString("Waiting to start");
    case kZTTaskQueued:
      return ZTLocalizedString("Waiting for process");
    case kZTTaskDownloadingModels:
      return ZTLocalizedString("Downloading AI models");
    case kZTTaskLoadingModels:
      return ZTLocalizedString("Loading AI models");
    case kZTTaskProcessing:
      return processingText(processingStepName(step, progress));
    case kZTTaskCreatingPartial:
      return CreatingMediaFilesText(progress);
    case kZTTaskStopped:
      return ZTLocalizedString("Stopped");
    case kZTTaskFinished:
      return ZTLocalizedString("Finished");
    case kZTTaskModifying:
      return ZTLocalizedString("Status: Modifying");
    default:  // 7, 8, 9, 11 and unknown codes
      return ZTLocalizedString("Errors occured");
  }
}

QString ZTVideoTask::statusString() const {
  QString text = statusString(status_, processingStep_, processingProgress_);
  if (status_ != kZTTaskFinished || !task_) return text;
  const std::string notice = task_->GetNotice();
  if (!notice.empty()) text += QStringLiteral(". ") + QString::fromStdString(notice);
  const std::string replaced = task_->GetReplacedExportFolder();
  if (!replaced.empty()) {
    text += (notice.empty() ? QStringLiteral(". ") : QStringLiteral(" ")) +
            ZTLocalizedString("Its output folder could not be used: saved in \"%1\".").arg(QString::fromStdString(replaced));
  }
  return text;
}

QString ZTVideoTask::stopNotice() const {
  return task_ ? QString::fromStdString(task_->GetStopNotice()) : QString();
}

QString ZTVideoTask::processingText(const QString& stepName) {
  const QString processing = ZTLocalizedString("Processing");
  if (stepName.isEmpty() || stepName.front().isSpace()) return processing + stepName;
  return processing + QLatin1Char(' ') + stepName;
}

QString ZTVideoTask::processingStepName(qint64 step, double progress) {
  switch (step) {
    case 0:
      return ZTLocalizedString(" Super Resolution");
    case 1:
      return ZTLocalizedString(" Frame Interpolation");
    case 2:
      return ZTLocalizedString(" HDR Inverse");
    case 4:
      return CreatingMediaFilesText(progress);
    default:
      return QString();
  }
}

QString ZTVideoTask::processingStepTitle(qint64 step) {
  if (step == 4) return ZTLocalizedString("Creating media files… (stop anytime without affecting the export)");
  return processingStepName(step, 0).trimmed();
}

QString ZTVideoTask::scaleDisplay(qint64 scale) {
  switch (scale) {
    case 0:
      return ZTLocalizedString("Custom");
    case 1:
      return QStringLiteral("x1");
    case 2:
      return QStringLiteral("x2");
    case 4:
      return QStringLiteral("x4");
    case 101:
      return QStringLiteral("720P");
    case 102:
      return QStringLiteral("1080P");
    case 103:
      return QStringLiteral("2K");
    case 104:
      return QStringLiteral("4K");
    default:
      return QStringLiteral(" x2 ");
  }
}

std::shared_ptr<Resource> ZTVideoTask::c_task_block() const { return task_ ? task_->GetAttribute().resource : nullptr; }

QString ZTVideoTask::taskUUID() const { return task_ ? QString::fromStdString(task_->GetUuid()) : QString(); }

qint64 ZTVideoTask::taskStatus() const { return task_ ? task_->GetState() : 0; }

bool ZTVideoTask::isEqualToTask(const ZTVideoTask& other) const {
  return task_ && other.task_ && task_->IsEqual(*other.task_);
}

QString ZTVideoTask::description() const {
  TaskAttribute attribute = task_ ? task_->AttributeCopy() : TaskAttribute();
  const QString path = attribute.resource ? QString::fromStdString(attribute.resource->GetFullPath()) : QString();
  return QStringLiteral("Task[%1]\n%2[%3-%4]\n")
      .arg(taskUUID(), path, ZTFormatMillisecondsPrecise(int64_t(attribute.start.Value())),
           ZTFormatMillisecondsPrecise(int64_t(attribute.end.Value())));
}

bool ZTVideoTask::isFinished() const { return task_ && task_->IsFinished(); }
bool ZTVideoTask::isStopped() const { return task_ && task_->IsStopped(); }
bool ZTVideoTask::hasOutputFiles() const { return task_ && task_->HasOutputFiles(); }
bool ZTVideoTask::hasOutputProcess() const { return task_ && task_->HasOutputProcess(); }
bool ZTVideoTask::doesFramerateChanged() const { return task_ && task_->DoesFramerateChanged(); }
bool ZTVideoTask::doesResolutionChanged() const { return task_ && task_->DoesResolutionChanged(); }
QString ZTVideoTask::outputPath() const { return task_ ? ZTPathFromBytes(task_->GetOutputPath()) : QString(); }

bool ZTVideoTask::doesOutputFormatChanged() const {
  if (!task_) return false;
  // Read in place: a copy of the attribute would copy its block settings too.
  const TaskAttribute& attribute = task_->GetAttribute();
  if (!attribute.encoderConfig || !attribute.resource) return false;
  const QString ext = QFileInfo(QString::fromStdString(attribute.resource->GetFullPath())).suffix().toLower();
  switch (attribute.encoderConfig->GetFormat()) {
    case MEDIA_FORMAT_MP4:
      return ext != QStringLiteral("mp4");
    case MEDIA_FORMAT_MKV:
      return ext != QStringLiteral("mkv");
    case MEDIA_FORMAT_MOV:
      return ext != QStringLiteral("mov");
    case MEDIA_FORMAT_WEBM:
      return ext != QStringLiteral("webm");
    case MEDIA_FORMAT_GIF:
      return ext != QStringLiteral("gif");
    default:
      return false;
  }
}

bool ZTVideoTask::doesDurationChanged() const {
  if (!task_ || !task_->GetAttribute().resource) return false;
  if (slowMotionFactor() > 1) return true;
  return qint64(timeRange_.length) != qint64(task_->GetAttribute().resource->GetDuration().Value());
}

int ZTVideoTask::slowMotionFactor() const {
  // As the export sets its output's length: only an enabled interpolation slows the clip down.
  auto block = this->block();
  auto fi = block ? block->GetEffect<IVideoFrameInterpolation>() : nullptr;
  if (!fi || !fi->IsEnabled() || !fi->IsSlowMotion()) return 1;
  return std::max(1, int(fi->GetSlowMotionRatio()));
}

qint64 ZTVideoTask::outputDuration() const {
  qint64 end = qint64(timeRange_.length);
  const double sourceEnd = task_ ? task_->GetSourceEndMs() : -1.0;
  if (sourceEnd >= 0 && sourceEnd < double(end)) end = std::llround(sourceEnd);
  return std::max<qint64>(0, end - qint64(timeRange_.location)) * slowMotionFactor();
}

const ZTTaskResumePoint& ZTVideoTask::resumePoint() const {
  if (resumeRead_) return resume_;
  resume_ = ZTTaskResumePoint();
  const qint64 engine = taskStatus();
  if (!task_ || (engine != kZTTaskStopped && engine != kZTTaskFailed)) return resume_;
  // The engine's copy, which its run read on its own thread: the files and maps it reads are
  // the run's while one is under way.
  EnhanceResumePoint point;
  if (!task_->GetResumePoint(point)) return resume_;
  resumeRead_ = true;
  const double start = task_->GetAttribute().start.Value();
  resume_.known = true;
  resume_.stage = QString::fromStdString(point.stage);
  resume_.sourceMs = std::llround(point.sourceMs);
  resume_.anyKept = point.sourceMs > start + 0.5;
  resume_.laterStage = point.stagesDone > 0;
  resume_.keptFraction = std::clamp(point.keptFraction, 0.0, 1.0);
  return resume_;
}

qint64 ZTVideoTask::firstProcessingStep() const {
  const ZTTaskResumePoint& resume = resumePoint();
  if (resume.known && !resume.stage.isEmpty()) {
    if (resume.stage == QLatin1String("vsr")) return 0;
    if (resume.stage == QLatin1String("vfi")) return 1;
    if (resume.stage == QLatin1String("hdr")) return 2;
    return 4;
  }
  // The stages as the run decides them.
  auto block = this->block();
  if (!block) return 4;
  const EnhanceStages stages = EnabledStages(*block);
  return stages.sr ? 0 : stages.fi ? 1 : stages.hdr ? 2 : 4;
}

QString ZTVideoTask::destOutputFormat() const {
  if (!task_ || !task_->GetAttribute().encoderConfig) return QString();
  switch (task_->GetAttribute().encoderConfig->GetFormat()) {
    case MEDIA_FORMAT_MP4:
      return QStringLiteral("MP4");
    case MEDIA_FORMAT_MKV:
      return QStringLiteral("MKV");
    case MEDIA_FORMAT_MOV:
      return QStringLiteral("MOV");
    case MEDIA_FORMAT_WEBM:
      return QStringLiteral("WEBM");
    case MEDIA_FORMAT_GIF:
      return QStringLiteral("GIF");
    default:
      return QString();
  }
}

std::shared_ptr<Block> ZTVideoTask::block() const {
  if (sharedBlockScopes_ == 0) return BlockOf(task_);
  if (!sharedBlockMade_) {
    sharedBlock_ = BlockOf(task_);
    sharedBlockMade_ = true;
  }
  return sharedBlock_;
}

ZTVideoTask::SharedBlock::SharedBlock(const ZTVideoTask& task) : task_(task) { ++task_.sharedBlockScopes_; }

ZTVideoTask::SharedBlock::~SharedBlock() {
  if (--task_.sharedBlockScopes_ > 0) return;
  task_.sharedBlock_.reset();
  task_.sharedBlockMade_ = false;
}

double ZTVideoTask::destOutputFPS() const {
  auto block = this->block();
  auto fi = block ? block->GetEffect<IVideoFrameInterpolation>() : nullptr;
  if (fi && fi->IsEnabled() && !fi->IsSlowMotion()) return fi->GetTargetFps().ToValueKey().Value();
  return ResourceFrameRate(task_ ? task_->GetAttribute().resource : nullptr);
}

QString ZTVideoTask::destOutputResolution() const {
  if (!task_) return QString();
  const EnhanceTaskState state = task_->GetState();
  const bool busy = task_->IsRunning() || state == TASK_CREATING_PARTIAL || state == TASK_MOVING_OUTPUT ||
                    state == TASK_STOPPING;
  if (busy && outputResolutionRead_) return outputResolution_;
  auto block = this->block();
  outputResolution_.clear();
  if (block && block->GetEffect<IVideoEnhancerSREffect>()) {
    try {
      PairF size = block->EnhancedOutputSize();
      // What the file will have: an encoder with subsampled chroma cuts an odd last line.
      if (auto config = task_->GetAttribute().encoderConfig) size = EncodedPictureSize(*config, size);
      outputResolution_ = ZTResolutionText(size.x.Value(), size.y.Value());
    } catch (...) {
    }
  }
  outputResolutionRead_ = true;
  return outputResolution_;
}

bool ZTVideoTask::isSuperResolutionEnabled() const {
  auto block = this->block();
  auto sr = std::dynamic_pointer_cast<Effect>(block ? block->GetEffect<IVideoEnhancerSREffect>() : nullptr);
  return sr ? sr->IsEnabled(kZero) : true;
}

bool ZTVideoTask::isInterpolationEabled() const {
  auto block = this->block();
  auto fi = block ? block->GetEffect<IVideoFrameInterpolation>() : nullptr;
  return fi && fi->IsEnabled();
}

bool ZTVideoTask::isHDREnabled() const {
  auto block = this->block();
  auto hdr = block ? block->GetEffect<IInverseTM>() : nullptr;
  auto enable = hdr ? hdr->GetEnableSetting() : nullptr;
  return enable && enable->GetValue(kZero);
}

bool ZTVideoTask::isAudioDenoiseEnabled() const {
  auto block = this->block();
  auto denoise = block ? block->GetEffect<AudioDenoiseEffect>() : nullptr;
  return denoise && denoise->IsDenoising();
}

qint64 ZTVideoTask::srScale() const {
  const SrState sr = SrOf(block());
  if (!sr.present) return 2;
  if (sr.scale.IsCustomSize()) return 0;
  const int code = sr.scale.PredefinedRes();
  if (sr.scale.IsPredefinedRes() && code >= 1 && code <= 4) return 100 + code;
  const int factor = sr.scale.ScaleFactor();
  return factor == 1 || factor == 2 || factor == 4 ? factor : 2;
}

QSizeF ZTVideoTask::customScaleSize() const {
  const SrState sr = SrOf(block());
  if (!sr.present) {
    const std::shared_ptr<Resource> resource = task_ ? task_->GetAttribute().resource : nullptr;
    auto stream = resource ? resource->GetVideoStream() : nullptr;
    return stream ? QSizeF(stream->Width(), stream->Height()) : QSizeF(0, 0);
  }
  if (!sr.scale.IsCustomSize()) return QSizeF(0, 0);
  return QSizeF(sr.scale.CustomSize().x.Value(), sr.scale.CustomSize().y.Value());
}

QString ZTVideoTask::srStyle() const {
  const SrState sr = SrOf(block());
  return sr.present ? QString::fromStdString(sr.style) : QStringLiteral("VIDEO-MoDetail");
}

void ZTVideoTask::updateTaskTrim(qint64 milliseconds, bool isEnd) {
  if (!task_) return;
  TaskAttribute attribute = task_->AttributeCopy();
  (isEnd ? attribute.end : attribute.start) = TimeKey(double(milliseconds));
  task_->UpdateAttribute(attribute);
  refreshAttributes();
}

void ZTVideoTask::updateTaskBlock(const ZEBlockWrapper& block) { updateTaskBlock(&block); }

void ZTVideoTask::updateTaskBlock(const ZEBlockWrapper* block) {
  if (!task_) return;
  TaskAttribute attribute = task_->AttributeCopy();
  attribute.blockAttribute = block ? block->blockAttribute() : nullptr;
  task_->UpdateAttribute(attribute);
}

void ZTVideoTask::updateBlockConfigure(std::shared_ptr<IEncoderConfig> configuration) {
  if (!task_) return;
  TaskAttribute attribute = task_->AttributeCopy();
  attribute.encoderConfig = std::move(configuration);
  task_->UpdateAttribute(attribute);
}

void ZTVideoTask::refreshAttributes() {
  if (!task_) return;
  const TaskAttribute& attribute = task_->GetAttribute();
  timeRange_.location = quint64(std::max(0.0, attribute.start.Value()));
  timeRange_.length = quint64(std::max(0.0, attribute.end.Value()));
}

void ZTVideoTask::requestScreenshot() {
  if (!startImage_.isNull() && !endImage_.isNull()) return;
  // One request at a time: rows repaint far more often than thumbnails arrive.
  if (isCapturingThumbnail_) return;
  isCapturingThumbnail_ = true;
  if (task_) task_->RequestScreenshot();
}

void ZTVideoTask::cancelScreenshot() {
  // Rows forget their requests after each paint, so one may be in flight whatever the flag says.
  isCapturingThumbnail_ = false;
  if (task_) DecodeManager::Instance()->CancelTasks(task_);
}

bool ZTVideoTask::updateImage(const QImage& image, qint64 milliseconds) {
  if (!task_) return false;
  const TaskAttribute& attribute = task_->GetAttribute();
  if (TimeKey(double(milliseconds)) == attribute.start && startImage_.isNull()) {
    startImage_ = image;
    return true;
  }
  if (TimeKey(double(milliseconds)) == attribute.end && endImage_.isNull()) {
    endImage_ = image;
    return true;
  }
  return false;
}

void ZTVideoTask::reloadOpeMap() {
  ZTTaskModelStore store = manager_ ? manager_->modelStore() : ZTTaskModelStore::Default();
  for (auto& [effect, operations] : opMap_) {
    for (auto& operation : operations) {
      if (!operation.key) continue;
      CocoaModelKey key(operation.key, operation.key->Catgory());
      key.setType(ZTModelTypeOfCategory(key.categoryString()));
      if (store.exists(key)) {
        if (auto source = store.lock(key)) {
          operation.source = source;
        } else {
          ZTLogPrint(1, kLogSource, __LINE__, "[TASK] Error : Lock model[%s] file failed.", key.modelKey().c_str());
        }
      } else {
        ZTLogPrint(1, kLogSource, __LINE__, "Model[%s] does not exist. Check the download result.",
                   key.modelKey().c_str());
      }
    }
  }
}

void ZTVideoTask::setModelDownloadFinished(bool finished) {
  if (!task_) return;
  if (finished) {
    reloadOpeMap();
    task_->SetModelDownloadFinished(true, "", opMap_, 0);
  } else {
    task_->SetModelDownloadFinished(false, "User Cancel", opMap_, 0);
  }
}

void ZTVideoTask::setModelDownloadProgress(double percent) {
  modelDownloadPercent_ = percent;
  if (!task_) return;
  const std::string category = downloadingModelKey_ ? downloadingModelKey_->categoryString() : std::string();
  task_->SetModelDownloadProgress(uint64_t(std::max(0.0, percent)), 100, true, category);
}
