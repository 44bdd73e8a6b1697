/*
 * Drives one preview Player: it loads the chosen resource as a block, gets the AI models the
 * block's operations need, and passes playback, viewport and inference events on to the delegate.
 * A load runs from setCurrentResource through privateReSetResource, which asks the player for its
 * operation map, to processOperationMap, which opens the model files on a worker queue and hands
 * the result back on the main thread. Player callbacks are posted to the main thread and run only
 * while alive_ still stands. mapGeneration_ ties each preparation to the map it was started for,
 * so a late result for a replaced map is dropped. After reset() the block is loaded again lazily,
 * by checkResetFlag at the start of the next playback or inference request.
 */
#include "others/ZTPreviewPlayerWrapper.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/Block.h"
#include "Attribute/BlockAttribute/IBlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Audio/AudioBasics/AudioMultitrackPropertyEffect.h"
#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Base/BVException.h"
#include "Base/CConfigurations.h"
#include "Base/CJsonConfigurations.h"
#include "Base/EventManager.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoStream.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/TaskAttribute.h"
#include "OpenGL/GLController/ISimpleCropper.h"
#include "OpenGL/GLController/PopupContent.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GlobalOpenGL.h"
#include "TextEffect/TextRenderEffect.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTUtilities.h"
#include "VideoBlockBaseEffect/effects/Blender/IBlender.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/IColorEditor.h"
#include "VideoBlockBaseEffect/effects/VideoSettings/IVideoSettings.h"
#include "common/ImageAI/ModelInfo.h"
#include "common/ImageAI/ModelKey.h"
#include "common/ImageAI/ModelSource.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffectResource.h"
#include "dispatch/Dispatch.h"
#include "model_mgr/AIModelManager.h"
#include "model_mgr/CocoaModelKey.h"
#include "Utilities/ZTMainQueue.h"
#include "others/GLSDRView.h"
#include "others/ZEPreviewLayoutView.h"
#include "others/ZEBlockWrapper.h"
#include "others/ZTResourceNode.h"
#include "others/ZTVideoTask.h"
#include "others/ZTZentiqDataWrapper.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/Rect2DInfo.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

// Keeps one guarded pointer per view for the destructor. A QPointer turns null when Qt deletes its
// widget, so a view already destroyed with its parent is not deleted twice.
void RememberPlaced(std::vector<QPointer<QWidget>>& placed, QWidget* view) {
  if (!view) return;
  for (const QPointer<QWidget>& known : placed) {
    if (known == view) return;
  }
  placed.emplace_back(view);
}

const TimeKey kZero(0.0);

// Created on first use and shared by all wrappers. While it holds no function, the constructor
// takes the Player::Create overload without an environment.
std::function<Player::Environment()>& EnvironmentFactory() {
  static std::function<Player::Environment()> factory;
  return factory;
}

// The model manager's catalogues and store.
class ManagerModelProvider : public ZTPreviewModelProvider {
 public:
  bool modelExistInLocal(const CocoaModelKey& key) override { return AIModelManager::ins().modelExistInLocal(key); }
  bool modelDownloadable(const CocoaModelKey& key) override {
    return AIModelManager::ins().modelDownloaderURL(key, nullptr).has_value();
  }
  ZTModelFileProblem modelFileProblem(const CocoaModelKey& key) override {
    return AIModelManager::ins().modelFileProblem(key);
  }
  // Null when the category is unknown; processOperationMap then reports the model as unopenable.
  std::shared_ptr<ModelFile> openModelFile(const std::string& category, const std::string& key) override {
    std::shared_ptr<ModelInfo> info = AIModelManager::ins().modelInfoWithCateogry(category);
    return info ? info->OpenModelFile(key) : nullptr;
  }
};

// Two maps are the same when every operation keeps its category and model key and the stored one
// already has its model: the stored models are then carried into the new map.
bool CarryPreparedModels(const PlayerModelOperations& stored, PlayerModelOperations& fresh) {
  // Operations are paired by their position in the two maps. The equal sizes checked first are
  // what let s advance along with f without an end test of its own. Two empty maps count as the
  // same.
  if (stored.size() != fresh.size()) return false;
  auto s = stored.begin();
  for (auto f = fresh.begin(); f != fresh.end(); ++f, ++s) {
    if (s->second.size() != f->second.size()) return false;
    for (size_t i = 0; i < f->second.size(); ++i) {
      const auto& old = s->second[i];
      const auto& now = f->second[i];
      // A stored operation without a source also counts as a difference, so a map whose models
      // were never delivered is prepared again instead of being taken as ready.
      if (old.name != now.name || !old.key || !now.key || old.key->Key() != now.key->Key() || !old.source) return false;
    }
  }
  // Copied in a second pass, so a mismatch found late leaves the fresh map without any carried
  // model.
  s = stored.begin();
  for (auto f = fresh.begin(); f != fresh.end(); ++f, ++s) {
    for (size_t i = 0; i < f->second.size(); ++i) f->second[i].source = s->second[i].source;
  }
  return true;
}

template <typename T>
std::shared_ptr<T> BlockEffect(const std::shared_ptr<Block>& block) {
  return block ? block->GetEffect<T>() : nullptr;
}

// False when no application object exists.
bool IsMainThread() { return QCoreApplication::instance() && QThread::currentThread() == qApp->thread(); }

}  // namespace

// ---- Life ------------------------------------------------------------------------------------

ZTPreviewPlayerWrapper::ZTPreviewPlayerWrapper(ZEPreviewLayoutView* view, ZTZentiqDataWrapper* appData,
                                               ZTPreivewPlayerWrapperDelegate* delegate, QObject* parent)
    : QObject(parent),
      view_(view),
      appData_(appData),
      delegate_(delegate),
      models_(std::make_shared<ManagerModelProvider>()),
      alive_(std::make_shared<ZTPreviewPlayerWrapper*>(this)),
      weakSelf_(alive_),
      cancelRender_(std::make_shared<std::atomic<bool>>(false)) {
  if (appData_) {
    configure_ = appData_->configure();
    appData_->setPlayerSupportedMaxSize(openGLSupportedMaxSize());
    appData_->loadPresetImageFiles();
  }
  eventManager_ = CreateEventManager<EventManagerSender>();

  // The callbacks hold this weak pointer instead of the wrapper itself, since the player may raise
  // them from its own threads while the wrapper is being released.
  std::weak_ptr<ZTPreviewPlayerWrapper*> weak = alive_;
  // Each callback posts its copied payload; the handler runs only while the wrapper is alive.
  auto post = [weak](std::function<void(ZTPreviewPlayerWrapper&)> fn) {
    auto run = [weak, fn = std::move(fn)] {
      if (auto alive = weak.lock()) fn(**alive);
    };
    // On the main thread the handler runs inside the player's call, so state that a handler reads
    // must be set before the player method that may raise it.
    if (IsMainThread()) {
      run();
    } else {
      ZTDispatchMainAsync(run);
    }
  };
  auto chooseChanged = [](std::shared_ptr<Block>) {};
  auto attributeChanged = [](std::shared_ptr<AttributeCommand>) {};
  auto viewportChanged = [post] { post([](ZTPreviewPlayerWrapper& self) { self._handleViewportChange(); }); };
  // The menu is answered where it is raised.
  auto menu = [weak](const PopupContent& content) -> std::vector<int> {
    auto alive = weak.lock();
    return alive ? (*alive)->_handleMenuPopupConents(content) : std::vector<int>{};
  };
  // The factory is consulted just here, so a player that already exists keeps the environment it
  // was made with.
  if (EnvironmentFactory()) {
    player_.reset(Player::Create(eventManager_, chooseChanged, attributeChanged, viewportChanged, menu,
                                 EnvironmentFactory()()));
  } else {
    player_.reset(Player::Create(eventManager_, nullptr, chooseChanged, attributeChanged, viewportChanged, menu));
  }
  player_->SetPlayCallbacks(
      [post](PlayerTimeInfo time) { post([time](ZTPreviewPlayerWrapper& self) { self._handlePlayerTimerCallback(time); }); },
      [post](int state) { post([state](ZTPreviewPlayerWrapper& self) { self._handlePlayerStateCallback(state); }); });
  player_->SetSplitPositionCallback([post](ValueKey position) {
    post([position](ZTPreviewPlayerWrapper& self) { self._handlePlayerSplitPositionChange(position); });
  });
  player_->SetInferenceCallbacks(
      [post](PreviewInfereceTarget target) {
        post([target](ZTPreviewPlayerWrapper& self) { self._handleInferenceTargetCallback(target); });
      },
      [post](PreviewInerenceResult result) {
        post([result](ZTPreviewPlayerWrapper& self) { self._handleInferenceFinishedCallback(result); });
      });
  const QScreen* screen = QGuiApplication::primaryScreen();
  player_->SetBackingScaleFactor(ValueKey(screen ? screen->devicePixelRatio() : 1.0));
  player_->SetHDRDisplay(0);
  // Needs player_ and its display settings, because it fetches the screen device and refreshes the
  // picture.
  adjustOpenGLViewWithMode(0);
  curState_ = 1;
  curFanceEnhanceEnbled_ = config("FaceRestorationEnabled");
  curFanceEnhanceBlendMode_ = configInt("FaceRestorationModelIndex");
  rotateAngle_ = 0;
}

ZTPreviewPlayerWrapper::~ZTPreviewPlayerWrapper() {
  // An owner that never released still stops the player's callbacks and threads.
  alive_.reset();
  // A queued preparation uses a bare pointer to this wrapper, so the queue goes first, while the
  // members the job reads still stand.
  operationQueue_.reset();
  player_.reset();
  // A pane taken out of the layout (the source pane after split view) belongs to nobody else.
  for (const QPointer<QWidget>& placed : placedViews_) {
    // A view that still has a parent is left to that parent; deleting it here as well would free
    // it under the layout.
    if (placed && !placed->parentWidget()) delete placed.data();
  }
}

bool ZTPreviewPlayerWrapper::InitEnv() {
  GLInfo info;
  if (!Player::InitEnv(&info)) return false;
  // The strings may be null, and %s must not be given a null pointer, hence the empty
  // replacements.
  ZTLogPrint(1, __FILE__, __LINE__, "GL: %s, %s, %s", info.version ? info.version : "",
             info.renderer ? info.renderer : "", info.vendor ? info.vendor : "");
  return true;
}

void ZTPreviewPlayerWrapper::ReleaseEnv() { Player::ReleaseEnv(); }

// Has to be called before a wrapper is constructed to have an effect on it.
void ZTPreviewPlayerWrapper::SetPlayerEnvironmentFactory(std::function<Player::Environment()> factory) {
  EnvironmentFactory() = std::move(factory);
}

void ZTPreviewPlayerWrapper::safeRelease() {
  // Lock and flag make a second release, also one from another thread, do nothing. Afterwards
  // player_ is null, which the playback and view methods test before they act.
  std::lock_guard<std::mutex> guard(releaseMutex_);
  if (released_) return;
  released_ = true;
  // Handlers already posted find no wrapper; a running preparation hands nothing over.
  alive_.reset();
  // Raised before the queue is taken down, so a preparation in the middle of its loop leaves at
  // its next check instead of opening the remaining models while this thread waits.
  cancelRender_->store(true);
  operationQueue_.reset();
  eventManager_.reset();
  player_.reset();
  // The preview environment is the process's: another window may still preview, or come later.
  // The application ends it once, at shutdown (ReleaseEnv).
}

// Without a configuration, or without the key, the answer is false, so optional behaviour such as
// automatic rendering stays off.
bool ZTPreviewPlayerWrapper::config(const char* key) const {
  return configure_ ? configure_->GetBool(key, false) : false;
}

int ZTPreviewPlayerWrapper::configInt(const char* key) const { return configure_ ? configure_->GetInt(key, 0) : 0; }

// Codes sent from here: 3 when an inference is requested, 4 when one has finished, 5 with a text
// when one failed or models are lacking, 6 during an unfinished seek or while cropping, and 0 when
// an inference could be asked for.
void ZTPreviewPlayerWrapper::status(int code, const QString& text) {
  if (!delegate_) return;
  // A model that could not be loaded stays told: the tip does not go back to asking for an
  // inference that cannot run.
  if (code == 0 && !unloadableModels_.isEmpty()) {
    delegate_->playerInferenceStatus(5, unloadableModels_);
    return;
  }
  delegate_->playerInferenceStatus(code, text);
}

// Builds one line: a sentence for each model, what the preview does without them, the advice, and
// the request to press Preview. Two models with the same advice give two problem sentences, the
// plural wording and that advice once.
QString ZTPreviewUnloadableModelsText(const std::vector<ZTUnloadableModel>& models) {
  QStringList sentences, advice;
  for (const ZTUnloadableModel& model : models) {
    sentences << ZTModelProblemText(model.type, model.key, model.problem);
    // The start's own advice where it could not put the model back; one of each.
    const QString what = ZTModelUnusableAdvice(model.type);
    if (!advice.contains(what)) advice << what;
  }
  sentences << (models.size() > 1 ? ZTLocalizedString("The preview goes on without them.")
                                  : ZTLocalizedString("The preview goes on without it."))
            << advice << ZTLocalizedString("Then press Preview.");
  return sentences.join(QLatin1Char(' '));
}

void ZTPreviewPlayerWrapper::onMain(std::function<void(ZTPreviewPlayerWrapper&)> fn) {
  // Takes weakSelf_, which is set at construction, and not alive_, because a preparation calls
  // this from the queue while the main thread may be resetting alive_.
  std::weak_ptr<ZTPreviewPlayerWrapper*> weak = weakSelf_;
  auto run = [weak, fn = std::move(fn)] {
    if (auto alive = weak.lock()) fn(**alive);
  };
  if (IsMainThread()) {
    run();
  } else {
    ZTDispatchMainAsync(run);
  }
}

bool ZTPreviewPlayerWrapper::_is_coreml() const {
  // Anything but the exact value "CPU" counts as true, a missing configuration or key included.
  return !(configure_ && configure_->GetString("AccelerationComputeMode", "") == "CPU");
}

QString ZTPreviewPlayerWrapper::getModelEffectUUID(bool yes) {
  return yes ? "77fceb92-5cfd-40c6-ad14-f730a6a1b43f" : "SuperResolutionAISDMJ";
}

// ---- Resource --------------------------------------------------------------------------------

void ZTPreviewPlayerWrapper::setCurrentResource(std::shared_ptr<ZTResourceVideoNode> node, bool autoInference,
                                                std::shared_ptr<ZTVideoTask> task, bool makeTaskAsSource) {
  // Switches the preview to another resource or task. The order matters: old work is cancelled
  // first, then the block is chosen, its audio, crop and HDR state is mirrored here, and only then
  // is it given to the player.
  if (!player_) return;
  // A change of autoInference alone is not a change of resource and starts nothing.
  if (node == currentResource_ && task == currentTask_ && makeTaskAsSource == currentApplyFromTask_) return;
  // Without a task the position goes back to 0. With one the last position is kept, and the load
  // at the end starts from it.
  if (!task) curSeekTime_ = 0;
  currentApplyFromTask_ = makeTaskAsSource;
  inferencing_ = false;
  // Stops a preparation still running for the resource being left; processOperationMap lowers the
  // flag again when the next one starts.
  cancelRender_->exchange(true);
  autoStartInferences_ = autoInference;
  modelLoaded_ = false;
  if (autoInference && delegate_) delegate_->notifyCancelCurretnDownload();
  currentResource_ = node;
  currentTask_ = task;
  if (!node) {
    currentBlock_.reset();
    player_->SetResource(nullptr, TimeKey(0.0), TimeKey(0.0), TimeKey(-1.0));
    // The answer is dropped and the map kept (its models serve a file that needs them again), but
    // a preparation still running belongs to the file left.
    ++mapGeneration_;
    return;
  }
  // The task's settings are shown from a clone of its block attribute, so this block gets an
  // attribute object of its own.
  if (task && makeTaskAsSource && task->c_task()) {
    auto attribute = task->c_task()->GetAttribute().blockAttribute;
    auto block = std::make_shared<Block>(node->getRealResource(), attribute ? attribute->Clone(nullptr) : nullptr);
    currentBlock_ = std::make_shared<ZEBlockWrapper>(block);
    currentBlock_->setNode(node);
  } else {
    currentBlock_ = findBlockWithResource(node);
  }
  // Both branches must have produced a block, as it is dereferenced from here on. A block without
  // audio streams leaves the earlier denoise values standing.
  if (!currentBlock_->audioStreamInfos().isEmpty()) {
    audioDenoiseEnabled_ = currentBlock_->currentAudioDenoiseEnabled();
    audioDenoiseMode_ = currentBlock_->currentAudioDenoiseType();
    audioDenoiseThreshold_ = currentBlock_->currentAudioDenoiseThreshold();
    audioDenoiseFilterValue_ = currentBlock_->currentAudioDenoisePostFilter();
  }
  if (auto crop = BlockEffect<ISimpleCropper>(currentBlock_->c_block())) {
    rotateAngle_ = crop->GetRotation();
    crop->GetFlip(horizontalFlipped_, verticalFlipped_);
  }
  const bool hdr = currentBlock_->HDRModelEnabled();
  // Switched only on a real difference, because updatePreviewHDRMode places the views anew and
  // refreshes the whole picture.
  if (hdr != (previewDynamicRange_ == 1)) updatePreviewHDRMode(hdr);
  privateReSetResource(task == nullptr, autoInference);
}

// Empties the player but keeps currentBlock_. resetFlag_ makes the next action that calls
// checkResetFlag load that block again.
void ZTPreviewPlayerWrapper::reset() {
  if (!player_) return;
  modelLoaded_ = false;
  replaceOperationMap({});
  player_->Reset(false);
  resetFlag_ = true;
  if (inCropState_) finishEditCrop(false);
}

void ZTPreviewPlayerWrapper::checkResetFlag() {
  if (!resetFlag_) return;
  resetFlag_ = false;
  // No restart: the block comes back at curSeekTime_, where the preview stood before the reset.
  privateReSetResource(false, config("AutomaticallyRender"));
}

// With the stored map emptied, the next load has no models to carry over, so they are opened again
// for the new device.
void ZTPreviewPlayerWrapper::inferenceDeviceChanged() {
  modelLoaded_ = false;
  replaceOperationMap({});
}

// The way to change which operations are wanted. A preparation started at generation 4 finds 5
// here after a replacement and its result is dropped. The text about unloadable models goes too,
// since it described the old map.
void ZTPreviewPlayerWrapper::replaceOperationMap(PlayerModelOperations map) {
  curOperationMap_ = std::move(map);
  ++mapGeneration_;
  unloadableModels_.clear();
}

// Gives the current block to the player and receives the operations it needs. If they match the
// stored ones the models already opened are reused; otherwise a preparation starts, provided the
// caller and the "AutomaticallyRender" setting both want it.
void ZTPreviewPlayerWrapper::privateReSetResource(bool restart, bool autoStart) {
  if (!player_) return;
  inferencing_ = false;
  needStartInference_ = autoStart;
  // Nothing is loaded during a crop edit, but the wish to infer has been noted above.
  if (inCropState_) return;
  // With a last position of 4200 the block is loaded at 4200, or at 0 when restart is set.
  const uint64_t start = restart ? 0 : curSeekTime_;
  PlayerModelOperations fresh = player_->SetResource(currentBlock_ ? currentBlock_->c_block() : nullptr,
                                                     TimeKey(static_cast<double>(start)), TimeKey(0.0), TimeKey(-1.0));
  // Must come before replaceOperationMap, which overwrites the stored map the models are carried
  // from.
  const bool unchanged = CarryPreparedModels(curOperationMap_, fresh);
  replaceOperationMap(std::move(fresh));
  const bool automatic = config("AutomaticallyRender");
  autoStartInferences_ = automatic;
  if (unchanged) {
    modelLoaded_ = true;
    player_->SetModel(curOperationMap_);
    // On the main thread this result arrives through a posted call, after refreshScreen below has
    // lowered modelLoaded_, so the preparation can raise the flag again.
    if (needStartInference_ && automatic) startModelPreparation();
    if (automatic) {
      refreshScreen(0);
    } else if (isEnhancerExportEnabled() || isHDREnabled()) {
      status(0, QString());
    }
    return;
  }
  needStartInference_ = autoStart && automatic;
  if (needStartInference_) {
    startModelPreparation();
  } else if (currentBlock_ && currentBlock_->hasCache(curSeekTime_)) {
    refreshScreen(0);
  } else {
    modelLoaded_ = false;
    refreshScreen(0);
    status(0, QString());
  }
}

void ZTPreviewPlayerWrapper::startModelPreparation() {
  if (IsMainThread()) {
    if (!operationQueue_) operationQueue_ = std::make_unique<DispatchQueue>("Operation Queue");
    // Map and generation are copied on the main thread, so the job never reads members that may be
    // replaced while it runs.
    PlayerModelOperations copy = curOperationMap_;
    const uint64_t generation = mapGeneration_;
    ZTPreviewPlayerWrapper* self = this;
    // The queue is joined before the wrapper goes (safeRelease, destructor).
    operationQueue_->Async([self, copy = std::move(copy), generation]() mutable {
      self->processOperationMap(std::move(copy), generation);
    });
  } else {
    processOperationMap(curOperationMap_, mapGeneration_);
  }
}

// ---- Inference -------------------------------------------------------------------------------

void ZTPreviewPlayerWrapper::processOperationMap(PlayerModelOperations map, uint64_t generation) {
  // Looks up each operation's model and attaches the opened file to this function's own copy of
  // the map; members change only in the onMain call at the end. Each model is either on disk,
  // still to be downloaded, or not to be had. An empty map ends here without touching the player
  // or the tip.
  if (map.empty()) return;
  std::shared_ptr<std::atomic<bool>> cancel = cancelRender_;
  cancel->store(false);
  bool ready = true;
  // Models that cannot be had, neither on disk nor by a download: the preview goes on without
  // the stages that need them, and the tip says which.
  std::vector<ZTUnloadableModel> unloadable;
  std::shared_ptr<ZTPreviewModelProvider> models = models_;
  for (auto& [effect, operations] : map) {
    for (auto& operation : operations) {
      CocoaModelKey key(operation.key, operation.name);
      if (!models->modelExistInLocal(key)) {
        if (!models->modelDownloadable(key)) {
          const ZTModelFileProblem problem = models->modelFileProblem(key);
          // The provider may find no particular problem with a file that is simply not there; it
          // is then reported as missing, so the tip always has a reason to give.
          unloadable.push_back({key.type(), key.modelKey(), problem == ZTModelFileProblem::kNone ? ZTModelFileProblem::kMissing : problem});
          // Ends this effect only, as it cannot run without this model; the outer loop goes on
          // with the next effect.
          break;
        }
        onMain([key](ZTPreviewPlayerWrapper& self) {
          if (self.delegate_) self.delegate_->notifyDownloadModel(key);
        });
        // This pass will deliver nothing, but going on lets a missing model that directly follows
        // be requested at once. downloadModelFinished starts a new pass later.
        ready = false;
        continue;
      }
      std::shared_ptr<ModelFile> file = models->openModelFile(operation.name, key.modelKey());
      // A file that does not fit its key is refused by the source; this also runs on the main
      // thread, where the exception would end the application.
      try {
        if (file) operation.source = std::make_shared<ModelSource>(*operation.key, file);
      } catch (const BVException&) {
        file.reset();
      }
      if (!file) {
        // Told by the tip, naming the model: an alert would hold every task behind it.
        unloadable.push_back({key.type(), key.modelKey(), ZTModelFileProblem::kUnopenable});
        break;
      }
      // Once a download is pending or the pass is cancelled, opening more files of this effect
      // would be wasted work.
      if (!ready || cancel->load()) break;
    }
  }
  // While a download is pending, models that cannot be had are not reported either; the pass after
  // the download finds them again.
  if (cancel->load() || !ready) return;
  onMain([map = std::move(map), generation, unloadable = std::move(unloadable)](ZTPreviewPlayerWrapper& self) {
    // Prepared for a map that has been replaced since: the player keeps what it has.
    if (generation != self.mapGeneration_ || !self.player_) return;
    // Stored with its sources, so a later load of the same operations can reuse them. The
    // generation stays, because the operations themselves are the same.
    self.curOperationMap_ = map;
    if (unloadable.empty()) {
      self.unloadableModels_.clear();
      self.modelLoaded_ = true;
      self.player_->SetModel(self.curOperationMap_);
      return;
    }
    // The stages whose every model came get theirs; the others are left out, and the next
    // "Preview" looks for their models again.
    PlayerModelOperations loaded;
    for (const auto& [effect, operations] : map) {
      // An effect with two operations, one of them without a source, is left out entirely. One
      // with no operations counts as whole.
      const bool whole = std::all_of(operations.begin(), operations.end(),
                                     [](const VideoAIEffect::Operation& operation) { return operation.source != nullptr; });
      if (whole) loaded.emplace(effect, operations);
    }
    if (!loaded.empty()) self.player_->SetModel(loaded);
    // Set before status is called, so that a later status 0 is answered with this text.
    // modelLoaded_ is not raised in this case, which sends the next processCurrentOperation
    // through the preparation again.
    self.unloadableModels_ = ZTPreviewUnloadableModelsText(unloadable);
    ZTLogPrint(2, __FILE__, __LINE__, "Preview without models: %s", qPrintable(self.unloadableModels_));
    self.status(5, self.unloadableModels_);
  });
}

// Infers the current frame at once when the models are loaded. Otherwise it prepares them, and the
// inference follows from the target callback once modelLoaded_ is set.
void ZTPreviewPlayerWrapper::processCurrentOperation() {
  if (!player_) return;
  checkResetFlag();
  // Set after checkResetFlag, whose reload may overwrite it with the automatic setting.
  needStartInference_ = true;
  if (modelLoaded_) {
    status(3, QString());
    player_->InferCurrFrame();
    return;
  }
  // The map is empty after reset or a device change; the player is asked for the operations again
  // so there is something to prepare.
  if (curOperationMap_.empty()) privateReSetResource(false, true);
  processOperationMap(curOperationMap_, mapGeneration_);
}

// Goes through the whole map again, so a model still missing is requested once more and nothing is
// delivered before all downloads are in.
void ZTPreviewPlayerWrapper::downloadModelFinished() { processOperationMap(curOperationMap_, mapGeneration_); }

std::vector<std::pair<std::string, std::string>> ZTPreviewPlayerWrapper::currentOperations() const {
  std::vector<std::pair<std::string, std::string>> list;
  for (const auto& [effect, operations] : curOperationMap_) {
    // In map order; an operation without a key is listed with an empty string.
    for (const auto& operation : operations) list.emplace_back(operation.name, operation.key ? operation.key->Key() : "");
  }
  return list;
}

void ZTPreviewPlayerWrapper::tryRefresh() {
  if (!player_) return;
  // Stays true until the finished callback arrives, whatever code it brings, or another resource
  // load lowers it.
  inferencing_ = true;
  player_->InferCurrFrame();
}

// Type 1, 2 or 3 refreshes a single effect: super resolution, colour or text. Any other type, or a
// block without that effect, passes null to the player.
void ZTPreviewPlayerWrapper::refreshScreen(int type) {
  if (!player_) return;
  std::shared_ptr<Effect> effect;
  std::shared_ptr<Block> block = currentBlock_ ? currentBlock_->c_block() : nullptr;
  if (type == 1) effect = std::dynamic_pointer_cast<Effect>(BlockEffect<IVideoEnhancerSREffect>(block));
  if (type == 2) effect = std::dynamic_pointer_cast<Effect>(BlockEffect<IColorEditor>(block));
  if (type == 3) effect = std::dynamic_pointer_cast<Effect>(BlockEffect<TextMainEffect>(block));
  // Lowered before the refresh, because a target callback raised inside it on the main thread
  // would run at once and read this flag. Callers that need it true must set it afterwards.
  modelLoaded_ = false;
  player_->RefreshEffect(effect);
}

void ZTPreviewPlayerWrapper::cancelRenderProgress(std::function<void()> finished) {
  // Only asks the preparation to stop at its next check; finished is stored and not called here.
  cancelRender_->store(true);
  cancelFinishedBlock_ = std::move(finished);
}

// ---- Playback --------------------------------------------------------------------------------

void ZTPreviewPlayerWrapper::play() {
  if (!player_) return;
  // The crop edit is ended before checkResetFlag, since privateReSetResource loads nothing during
  // a crop and the pending reload would be used up without effect.
  if (inCropState_) finishEditCrop(true);
  checkResetFlag();
  player_->Play();
}

void ZTPreviewPlayerWrapper::pause() {
  if (player_) player_->Pause();
}

void ZTPreviewPlayerWrapper::prevFrame() {
  if (!player_) return;
  checkResetFlag();
  player_->PrevFrame();
}

void ZTPreviewPlayerWrapper::nextFrame() {
  if (!player_) return;
  checkResetFlag();
  player_->NextFrame();
}

// Called repeatedly with finished false while the position is moving: the player follows and the
// tip shows 6. The final call with finished true completes the seek and may start an inference.
void ZTPreviewPlayerWrapper::seekTo(uint64_t milliseconds, bool finished) {
  if (!player_) return;
  checkResetFlag();
  // Recorded after checkResetFlag, so a pending reload still uses the old position and the Seek
  // below moves on from there.
  curSeekTime_ = milliseconds;
  player_->Seek(TimeKey(static_cast<double>(milliseconds)));
  const bool automatic = config("AutomaticallyRender");
  needStartInference_ = automatic;
  if (!finished || inCropState_) {
    status(6, QString());
    return;
  }
  if (curState_ != 0 && currentBlock_ && currentBlock_->enhancerEnabled()) status(0, QString());
  player_->FinishSeek();
  if (automatic) {
    // Makes processCurrentOperation take the preparation path instead of inferring at once with
    // the models of the earlier position.
    modelLoaded_ = false;
    processCurrentOperation();
  }
}

void ZTPreviewPlayerWrapper::setPreviewSpeed(double speed) {
  if (player_) player_->SetSpeed(static_cast<float>(speed));
}

double ZTPreviewPlayerWrapper::audioVolume() { return player_ ? player_->GetVolume() : 1.0; }

void ZTPreviewPlayerWrapper::updateAudioVolume(double volume) {
  if (player_) player_->SetVolume(volume);
}

double ZTPreviewPlayerWrapper::currentPlayerTime() { return player_ ? player_->GetStatus().time.Value() : 0.0; }
double ZTPreviewPlayerWrapper::totalPlayerTime() { return player_ ? player_->GetStatus().duration.Value() : 0.0; }
double ZTPreviewPlayerWrapper::currentFPS() { return player_ ? player_->GetStatus().frameRate.Value() : 0.0; }

void ZTPreviewPlayerWrapper::setTrimRrange(int64_t location, int64_t length) {
  if (!player_) return;
  player_->SetTrimRange(TimeKey(static_cast<double>(location)), TimeKey(static_cast<double>(length)));
  // While a task is being edited the new range is written into it from the block, and only then is
  // the delegate told to read the attributes again.
  if (inEditStatus_ && curEditTask_ && currentBlock_) {
    curEditTask_->updateTaskBlock(*currentBlock_);
    if (delegate_) delegate_->notifyTaskAttributeRefreshed();
  }
}

// ---- View ------------------------------------------------------------------------------------

int ZTPreviewPlayerWrapper::getComparisonMode() { return player_ ? player_->GetComparisonMode() : 0; }

void ZTPreviewPlayerWrapper::setComparisonMode(int mode) {
  if (!player_) return;
  player_->SetComparisonMode(mode);
  std::weak_ptr<ZTPreviewPlayerWrapper*> weak = alive_;
  // The timer's context is the application, which outlives this wrapper, so the weak pointer is
  // what stops a late call after release. The views are placed 200 ms after the player has changed
  // its mode.
  QTimer::singleShot(200, qApp, [weak, mode] {
    auto alive = weak.lock();
    if (!alive) return;
    (*alive)->adjustOpenGLViewWithMode(mode);
    if ((*alive)->delegate_) (*alive)->delegate_->notifyPreviewDisplayModeChanged();
  });
}

// Mode 1 shows two views side by side, any other mode a single one. The sides are emptied first,
// so no view of the earlier mode stays behind, and layoutSubviews runs once both are set.
void ZTPreviewPlayerWrapper::adjustOpenGLViewWithMode(int mode) {
  if (!player_) return;
  if (view_) {
    QWidget* layout = view_->layoutWidget();
    const QRect bounds = layout ? layout->rect() : QRect();
    view_->setLeftView(nullptr);
    view_->setRightView(nullptr);
    GLDevice* second = nullptr;
    // In mode 1 the returned device is shown on the right and the one filled into second on the
    // left.
    GLDevice* main = player_->GetScreenDevice(mode == 1 ? 1 : 0, mode == 1 ? &second : nullptr);
    QWidget* single = nullptr;
    if (mode == 1) {
      GLSDRView* left = GetDeviceView(second);
      GLSDRView* right = GetDeviceView(main);
      view_->setLeftView(left);
      view_->setRightView(right);
      RememberPlaced(placedViews_, left);
      RememberPlaced(placedViews_, right);
      ZTLogPrint(1, "others/ZTPreviewPlayerWrapper", __LINE__, "两个窗口\n %p：%s\n%p: %s", static_cast<void*>(left),
                 left ? qPrintable(QString("%1").arg(left->geometry().width())) : "", static_cast<void*>(right),
                 right ? qPrintable(QString("%1").arg(right->geometry().width())) : "");
      single = right;
    } else {
      GLSDRView* only = GetDeviceView(main);
      if (only) only->setGeometry(bounds);
      ZTLogPrint(1, "others/ZTPreviewPlayerWrapper", __LINE__, "一个窗口 %p：%dx%d", static_cast<void*>(only),
                 bounds.width(), bounds.height());
      view_->setLeftView(only);
      RememberPlaced(placedViews_, only);
      single = only;
    }
    // Removes text fields and labels lying directly on the view; nested ones are spared.
    // findChildren returns a list of its own, so deleting while looping over it is fine.
    if (single) {
      for (QLineEdit* field : single->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)) delete field;
      for (QLabel* label : single->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) delete label;
    }
    view_->layoutSubviews();
  }
  // Runs without a view as well, and lowers modelLoaded_ through refreshScreen.
  refreshScreen(0);
}

double ZTPreviewPlayerWrapper::viewPortScale() {
  if (!player_) return 1.0;
  ValueKey scale;
  PairF offset;
  player_->GetViewportScale(scale, offset);
  return scale.ToFloat();
}

void ZTPreviewPlayerWrapper::updateViewPortScale(double scale) {
  if (!player_) return;
  player_->SetViewportScale(ValueKey(scale), PairF(-1.0, -1.0));
  checkResetFlag();
  refreshScreen(0);
}

QRectF ZTPreviewPlayerWrapper::viewPortRectInPercentage() {
  if (!player_) return QRectF(0, 0, 1, 1);
  PairF size, origin, viewSize;
  player_->GetViewportRect(size, origin, viewSize);
  // A picture without size yet counts as fully visible, which also keeps the divisions below from
  // dividing by zero.
  if (size.x <= ValueKey(0.0) || size.y <= ValueKey(0.0)) return QRectF(0, 0, 1, 1);
  const double w = size.x.Value();
  const double h = size.y.Value();
  // Fractions of the full size: a 1920 × 1080 size with origin (480, 270) and a view of 960 × 540
  // gives (0.25, 0.25, 0.5, 0.5).
  return QRectF(origin.x.Value() / w, origin.y.Value() / h, viewSize.x.Value() / w, viewSize.y.Value() / h);
}

double ZTPreviewPlayerWrapper::currentSplitlinePosition() {
  return player_ ? player_->GetSplitLinePosition().ToFloat() : 0.5;
}

void ZTPreviewPlayerWrapper::resetSplitLine() {
  if (player_) player_->ResetSplitLine();
}

void ZTPreviewPlayerWrapper::updatePreviewHDRMode(bool enabled) {
  if (!player_) return;
  previewDynamicRange_ = enabled ? 1 : 0;
  // The range is set before adjustOpenGLViewWithMode fetches the screen devices again.
  player_->SetHDRDisplay(previewDynamicRange_);
  adjustOpenGLViewWithMode(player_->GetComparisonMode());
}

void ZTPreviewPlayerWrapper::makeOpenGLViewBlockTracking(bool block) {
  QWidget* layout = view_ ? view_->layoutWidget() : nullptr;
  if (!layout) return;
  for (QObject* child : layout->children()) {
    // The first matching view among the layout's direct children gets the setting, and the search
    // ends there.
    if (auto* view = qobject_cast<GLSDRView*>(child)) {
      view->setIgnoreMouseEvent(block);
      return;
    }
  }
}

// ---- Engine event handlers -------------------------------------------------------------------

void ZTPreviewPlayerWrapper::_handleViewportChange() {
  if (delegate_) delegate_->playerPreviewViewPortDidChange();
}

void ZTPreviewPlayerWrapper::_handlePlayerTimerCallback(const PlayerTimeInfo& time) {
  if (!delegate_) return;
  // Clamped before the conversion to unsigned: -40 becomes 0 instead of a huge position. Playback
  // thus moves the point from which a later reload resumes.
  curSeekTime_ = static_cast<uint64_t>(std::max<long long>(0, time.time.ToIntImpl()));
  delegate_->playerPlayback(static_cast<int64_t>(std::trunc(time.time.Value())));
}

void ZTPreviewPlayerWrapper::_handlePlayerStateCallback(int state) {
  if (!delegate_) return;
  // Codes outside 0 to 2 are folded into 3, so 7 and -1 both arrive at the delegate as 3.
  curState_ = state >= 0 && state <= 2 ? state : 3;
  delegate_->playerPlaybackState(curState_);
  const double s = currentSplitlinePosition();
  // The tip is centred in the part right of the split line, near the top: a line at 0.5 gives x =
  // 0.5 + 0.5 × 0.5 = 0.75.
  delegate_->notifyDisplayPlayerUnprocssedTip(curState_ == 0, QPointF(s + (1 - s) * 0.5, 0.1));
}

void ZTPreviewPlayerWrapper::_handlePlayerSplitPositionChange(const ValueKey& position) {
  if (!delegate_) return;
  const double s = position.Value();
  // Moves the tip along with the line, so a line dragged to 0.2 puts it at x = 0.6.
  delegate_->notifyDisplayPlayerUnprocssedTip(true, QPointF(s + (1 - s) * 0.5, 0.1));
}

void ZTPreviewPlayerWrapper::_handleInferenceTargetCallback(const PreviewInfereceTarget&) {
  // Both are needed: a wish to infer and models in the player. Otherwise the tip offers an
  // inference, except during a crop or when the block has no enhancer enabled.
  if (needStartInference_ && modelLoaded_) {
    tryRefresh();
    status(3, QString());
  } else if (!inCropState_ && currentBlock_ && currentBlock_->enhancerEnabled()) {
    status(0, QString());
  }
}

void ZTPreviewPlayerWrapper::_handleInferenceFinishedCallback(const PreviewInerenceResult& result) {
  // Only "finished" (0) and "not run" (1) are no failure; every other code is one, so the tip
  // never stays at "inferring".
  if (result.code == 0) {
    status(4, QString());
  } else if (result.code != 1) {
    status(5, QString::fromStdString(result.text));
  }
  inferencing_ = false;
}

std::vector<int> ZTPreviewPlayerWrapper::_handleMenuPopupConents(const PopupContent& content) {
  if (rendering_) return {};
  // Raised on a player thread: the entries are copied here, the menu is made on the main thread.
  std::vector<std::pair<QString, bool>> entries;
  for (const auto& item : content.children) {
    // Left out before tags are given, so the tags number the entries shown: with this item between
    // two others, those get 0 and 1.
    if (item.text == "ExportCurrentImage") continue;
    entries.emplace_back(ZTLocalizedString(QString::fromStdString(item.text)), item.enabled);
  }
  std::weak_ptr<ZTPreviewPlayerWrapper*> weak = alive_;
  auto show = [weak, entries] {
    auto alive = weak.lock();
    if (!alive) return;
    auto* menu = new QMenu();
    menu->setObjectName("-1");
    int tag = 0;
    for (const auto& [text, enabled] : entries) {
      QAction* action = menu->addAction(text);
      action->setData(tag++);
      action->setEnabled(enabled);
    }
    (*alive)->lastMenuTitles_.clear();
    // Recorded even when menus are suppressed and nothing appears on screen.
    for (QAction* action : menu->actions()) (*alive)->lastMenuTitles_ << action->text();
    ZTLogPrint(1, __FILE__, __LINE__, "Show right menu.");
    if (!(*alive)->menusSuppressed_) menu->popup(QCursor::pos());
    // The menu has no parent to delete it. popup returns without waiting for a choice, so
    // connecting after it is still in time.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // A suppressed menu is never shown and so never hides; it needs its own deletion.
    if ((*alive)->menusSuppressed_) menu->deleteLater();
  };
  if (IsMainThread()) {
    show();
  } else {
    ZTDispatchMainAsync(show);
  }
  // The menu is still open, or not even made yet, when this returns, so the player gets no choice
  // from here.
  return {};
}
