#pragma once
// ZTPreviewPlayerWrapper: the windows' one handle on the engine's preview player. It switches the
// previewed file (a node of the resource list, or a task's copy of it), plays, seeks and steps,
// places the player's views in the preview layout, prepares the models the block's AI effects
// need and asks for the one-frame inference. It keeps one block wrapper per previewed file,
// moves settings between files and tasks, and offers the option panels one facade over the
// previewed file's settings.
//
// Threads: every public operation on the main thread. The player's callbacks arrive on its own
// threads and are posted to the main thread; a posted handler runs only while the wrapper is
// alive and not released. Models are prepared on the serial "Operation Queue" on a copy of the
// operation map, which the main thread takes over only while that map is still the current one.
// Life: InitEnv once per process before the first wrapper; safeRelease before dropping each one
// (it ends only that wrapper's player); ReleaseEnv once, when the application ends.

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Player/IPlayer.h"
#include "Player/Player.h"
#include "model_mgr/ZTModelFileProblem.h"

class CConfigurations;
class CocoaModelKey;
class DispatchQueue;
class EventManagerSender;
class IBlockAttribute;
class IEncoderConfig;
class ModelFile;
class QWidget;
class ZEBlockWrapper;
class ZEPreviewLayoutView;
class ZTResourceNodeAttribute;
class ZTResourceVideoNode;
class ZTVideoTask;
class ZTZentiqDataWrapper;

// What the wrapper tells the main window. Every report has an empty default, standing for a
// window that does not implement it.
class ZTPreivewPlayerWrapperDelegate {
 public:
  virtual ~ZTPreivewPlayerWrapperDelegate() = default;
  virtual void playerPlayback(int64_t) {}
  // 0 playing, 1 paused, 2 and 3 ended or other.
  virtual void playerPlaybackState(int) {}
  virtual void playerPreviewViewPortDidChange() {}
  // 0 prepared, 1 downloading, 3 inferring, 4 finished, 5 failed (text), 6 hide the tip.
  virtual void playerInferenceStatus(int, const QString&) {}
  virtual void notifyDownloadModel(const CocoaModelKey&) {}
  virtual void notifyCancelCurretnDownload() {}
  virtual void notifyResourceThumbnailDidChange(const std::shared_ptr<ZTResourceVideoNode>&, const QImage&) {}
  virtual void notifyResourceAttributeModified() {}
  virtual void notifyRfreshFPSAndResolution() {}
  virtual void notifyTaskAttributeRefreshed() {}
  virtual void notifyEnterCropEditState(bool) {}
  virtual void notifyDisplayPlayerUnprocssedTip(bool, QPointF) {}
  virtual void notifyPreviewDisplayModeChanged() {}
};

// Where prepared models come from: the model manager, or a test's own catalogue.
class ZTPreviewModelProvider {
 public:
  virtual ~ZTPreviewModelProvider() = default;
  virtual bool modelExistInLocal(const CocoaModelKey& key) = 0;
  // The opened model file, or empty when it cannot be opened.
  virtual std::shared_ptr<ModelFile> openModelFile(const std::string& category, const std::string& key) = 0;
  // Whether a model missing on disk can be downloaded; one that cannot is left out of the preview.
  virtual bool modelDownloadable(const CocoaModelKey&) { return true; }
  // Why a model that modelExistInLocal does not find cannot be used: missing, or its file is
  // there but damaged or cannot be opened.
  virtual ZTModelFileProblem modelFileProblem(const CocoaModelKey&) { return ZTModelFileProblem::kMissing; }
};

// A model the preview goes on without.
struct ZTUnloadableModel {
  int64_t type = 0;  // the model type code of its key
  std::string key;   // its name in the catalogue
  ZTModelFileProblem problem = ZTModelFileProblem::kMissing;
};
// What the preview's tip says of them: each model's name and what to do.
QString ZTPreviewUnloadableModelsText(const std::vector<ZTUnloadableModel>& models);

class ZTPreviewPlayerWrapper : public QObject {
  Q_OBJECT

 public:
  // Any of the three may be null. The player is made at once.
  ZTPreviewPlayerWrapper(ZEPreviewLayoutView* view, ZTZentiqDataWrapper* appData,
                         ZTPreivewPlayerWrapperDelegate* delegate, QObject* parent = nullptr);
  ~ZTPreviewPlayerWrapper() override;

  // Prepares the engine's GL registry and inference service; false when GL cannot start.
  static bool InitEnv();
  // Stops the process's inference service and key-time readers for good: at application end only.
  static void ReleaseEnv();
  // Tests give the player an environment of their own (audio output, registry); empty: the
  // process's defaults. Read when a wrapper is made.
  static void SetPlayerEnvironmentFactory(std::function<Player::Environment()> factory);

  // Ends this wrapper's player; later calls do nothing. No operation that reaches the player may
  // follow. The process's preview environment stays for the other windows.
  void safeRelease();
  static QSizeF openGLSupportedMaxSize() { return QSizeF(4096, 4096); }

  // The configuration read for "AutomaticallyRender" and the other keys; by default the data
  // wrapper's.
  void setConfigure(std::shared_ptr<CConfigurations> configure) { configure_ = std::move(configure); }
  void setModelProvider(std::shared_ptr<ZTPreviewModelProvider> provider) { models_ = std::move(provider); }

  // Plain stored values the windows keep here.
  bool shutdownAfterFinished() const { return shutdownAfterFinished_; }
  void setShutdownAfterFinished(bool value) { shutdownAfterFinished_ = value; }
  std::shared_ptr<IEncoderConfig> globalEncoderConfig() const { return std::atomic_load(&globalEncoderConfig_); }
  void setGlobalEncoderConfig(std::shared_ptr<IEncoderConfig> config) { std::atomic_store(&globalEncoderConfig_, std::move(config)); }
  // Kept for the windows, read and written from any thread; nothing here looks inside it.
  std::shared_ptr<ZTResourceNodeAttribute> currAttribute() const { return std::atomic_load(&currAttribute_); }
  void setCurrAttribute(std::shared_ptr<ZTResourceNodeAttribute> attribute) {
    std::atomic_store(&currAttribute_, std::move(attribute));
  }
  bool curFanceEnhanceEnbled() const { return curFanceEnhanceEnbled_; }
  void setCurFanceEnhanceEnbled(bool value) { curFanceEnhanceEnbled_ = value; }
  int curFanceEnhanceBlendMode() const { return curFanceEnhanceBlendMode_; }
  void setCurFanceEnhanceBlendMode(int value) { curFanceEnhanceBlendMode_ = value; }

  IPlayer* cppPlayerInstance() const { return player_.get(); }
  std::shared_ptr<EventManagerSender> cppPlayerEventManager() const { return eventManager_; }
  ZTPreivewPlayerWrapperDelegate* currDelegate() const { return delegate_; }

  // ---- Resource ----
  void setCurrentResource(std::shared_ptr<ZTResourceVideoNode> node, bool autoInference, std::shared_ptr<ZTVideoTask> task,
                          bool makeTaskAsSource);
  std::shared_ptr<ZTResourceVideoNode> currentResource() const { return currentResource_; }
  std::shared_ptr<ZTVideoTask> currentTask() const { return currentTask_; }
  bool currentApplyFromTask() const { return currentApplyFromTask_; }
  std::shared_ptr<ZEBlockWrapper> currentBlock() const { return currentBlock_; }
  void reset();
  void checkResetFlag();
  void inferenceDeviceChanged();
  void privateReSetResource(bool restart, bool autoStart);

  // ---- Inference ----
  void processCurrentOperation();
  void downloadModelFinished();
  void tryRefresh();
  // 1 super-resolution, 2 colour editor, 3 text effect, other: none.
  void refreshScreen(int type);
  void cancelRenderProgress(std::function<void()> finished);
  bool isInferencing() const { return inferencing_; }
  bool isModelLoaded() const { return modelLoaded_; }
  bool isRendering() const { return rendering_; }
  void setRendering(bool rendering) { rendering_ = rendering; }
  // The operations of the current map, as (category, model key) in map order.
  std::vector<std::pair<std::string, std::string>> currentOperations() const;

  // ---- Playback ----
  void play();
  void pause();
  void prevFrame();
  void nextFrame();
  void seekTo(uint64_t milliseconds, bool finished);
  void setPreviewSpeed(double speed);
  double audioVolume();
  void updateAudioVolume(double volume);
  double currentPlayerTime();
  double totalPlayerTime();
  double currentFPS();
  void setTrimRrange(int64_t location, int64_t length);
  int curState() const { return curState_; }
  uint64_t curSeekTime() const { return curSeekTime_; }

  // ---- View ----
  int getComparisonMode();
  void setComparisonMode(int mode);
  void adjustOpenGLViewWithMode(int mode);
  double viewPortScale();
  void updateViewPortScale(double scale);
  QRectF viewPortRectInPercentage();
  double currentSplitlinePosition();
  void resetSplitLine();
  void updatePreviewHDRMode(bool enabled);
  bool isHDRPreviewEnabled() const { return previewDynamicRange_ == 1; }
  void makeOpenGLViewBlockTracking(bool block);

  bool _is_coreml() const;
  static QString getModelEffectUUID(bool yes);

  // ---- Block cache, settings transfer, task editing ----
  std::shared_ptr<ZEBlockWrapper> findBlockWithResource(const std::shared_ptr<ZTResourceVideoNode>& node);
  std::shared_ptr<ZEBlockWrapper> cachedBlock(const std::shared_ptr<Block>& block) const;
  void removeCachedBlock(const std::shared_ptr<ZTResourceVideoNode>& node);
  size_t cachedBlockCount() const { return cachedBlocks_.size(); }
  std::shared_ptr<IBlockAttribute> blockAttributeOfResource(const std::shared_ptr<ZTResourceVideoNode>& node);
  QSizeF currentOutputSize() const;
  QSizeF resourceOutputSize(const std::shared_ptr<ZTResourceVideoNode>& node);
  // Copies the settings of source into destination (both engine blocks).
  void copyBlockAttribute(const std::shared_ptr<Block>& destination, const std::shared_ptr<Block>& source);
  void applyCurrentBlockAttributeTo(const std::shared_ptr<ZTResourceVideoNode>& node);
  // The same for many files (a batch export): each takes the current settings at once; their
  // edited thumbnails (a render each) follow from the event loop a slice at a time, and the
  // delegate hears once, after the last, that the attributes changed.
  void applyCurrentBlockAttributeToNodes(const std::vector<std::shared_ptr<ZTResourceVideoNode>>& nodes);
  // Edited thumbnails still to render (tests).
  size_t pendingThumbnailCount() const { return pendingThumbnails_.size(); }
  void copyBlockAttributeTo(ZEBlockWrapper& wrapper);
  void enterTaskEditState(std::shared_ptr<ZTVideoTask> task);
  void exitTaskEditState(bool save);
  bool isAnyTaskInEditStatus() const { return inEditStatus_; }

  // ---- Enhancement settings facade ----
  int srStyle() const;
  void setSrStyle(int style);
  int srScale() const;
  void setSrScale(int scale);
  QSizeF srCustomSize() const;
  void setSrCustomSize(QSizeF size);
  bool turbo() const;
  void setTurbo(bool turbo);
  bool stepMode() const;
  void setStepMode(bool step);
  double blendStrengthMinValue() const;
  double blendStrengthMaxValue() const;
  double blendStrength() const;
  double restoreColorValue() const;
  void updateBlendStrength(double strength, double restoreColor);
  void updateBlendStrength(double strength);
  void updateRestoreColorValue(double restoreColor);
  bool isEnhancerExportEnabled() const;
  void setEnhancerExportEnabled(bool enabled);
  static QString srStyleName(int style);
  static QString srStyleDisplayName(int style);
  static QString displayNameOfStyleParam(const QString& styleName);

  bool isInterpolationEnabled() const;
  void setInterpolationEnabled(bool enabled);
  bool isInterpolationSlowMotionEnabled() const;
  void setInterpolationSlowMotionEnabled(bool enabled);
  double interpolationFPS() const;
  void setInterpolationFPS(double fps);
  int slowMotionValue() const;
  void setSlowMotionValue(int value);

  bool isHDREnabled() const;
  // An HDR file is not converted: switching the conversion on does nothing for it.
  void setHDREnabled(bool enabled);
  bool isHDRSource() const;
  double hdrStrength() const;
  void setHDRStrength(double strength);
  double hdrStrengthMinValue() const;
  double hdrStrengthMaxValue() const;
  double hdrStrengthDefaultValue() const;
  int currentModelIndex() const;
  void updateModelIndex(int index);
  static int valueIndex(const QString& value);
  static QString valueAtIndex(int index);
  QStringList availableModelNames() const;

  bool audioDenoiseEnabled() const;
  void enableAudioDenoise(bool enabled);
  int audioDenoiseFilterType() const;
  void setAudioDenoiseFilterType(int type);
  double audioDenoiseFilterThreshold() const;
  void setAudioDenoiseFilterThreshold(double value);
  double audioDenoisePostFilterValue() const;
  void setAudioDenoisePostFilterValue(double value);
  static QString audioDenoiseTypeName(int type);

  QString calculateScaleResolution(int tag, const std::shared_ptr<ZTResourceVideoNode>& node) const;

  // ---- Colour edit facade (adjustments by ZEBlockWrapper::ColorAdjustment) ----
  double colorEditValue(int which) const;
  void setColorEditValue(int which, double value);
  double colorEditMinValue(int which) const;
  double colorEditMaxValue(int which) const;
  bool colorEditIsDefaultValue(int which) const;
  void resetColorEditValue(int which);
  bool isColorEditEnabled() const;
  void setColorEditEnabled(bool enabled);
  void resetColorEdit();
  bool colorEditIsModified() const;

  // ---- Crop editing and tracks ----
  void rotateAction();
  void horizontalFlipAction();
  void verticalFlipAction();
  bool isFlipAndRotated() const;
  void resetFlipAndRotate();
  bool isCropEdited() const;
  void resetCropRectInfo();
  bool currentResourceCropped() const;
  void resetCropInfo();
  QSizeF croppedVideoResolution() const;
  bool cropEnabled() const;
  void setCropEnabled(bool enabled);
  int currentCropRatio() const;
  void setCurrentCropRatio(int code);
  static QString displayOfCropRatio(int code);
  bool isForceDeinterlace() const;
  void setForceDeinterlace(bool force);
  bool isInCropState() const { return inCropState_; }
  void beginEditCrop();
  void finishEditCrop(bool apply);
  void requestCropEditedThumbnail();
  int rotateAngle() const { return rotateAngle_; }

  int numberOfVideoTracks() const;
  int numberOfAudioTracks() const;
  int currentVideoTrackIndex() const;
  int currentAudioTrackIndex() const;
  QString videoTrackNameAtIndex(int index) const;
  QString audioTrackNameAtIndex(int index) const;
  void selectVideoTrackAtIndex(int index);
  void selectAudioTrackAtIndex(int index);
  std::set<int> currentAudioSelectedIndexes();
  void setAudioIndexSelected(int index);
  void setAudioIndexDeselected(int index);
  void selectAllAudioIndex();
  void deselectAllAudioIndex();
  void resetAudioTrackSelection();

  // ---- Engine event handlers (main thread) ----
  void _handleViewportChange();
  void _handlePlayerTimerCallback(const PlayerTimeInfo& time);
  void _handlePlayerStateCallback(int state);
  void _handlePlayerSplitPositionChange(const ValueKey& position);
  void _handleInferenceTargetCallback(const PreviewInfereceTarget& target);
  void _handleInferenceFinishedCallback(const PreviewInerenceResult& result);
  // The context menu: answers the (always empty) list; nothing is shown while rendering.
  std::vector<int> _handleMenuPopupConents(const PopupContent& content);
  // The titles of the last menu made, and whether menus are made without being shown (tests).
  QStringList lastMenuTitles() const { return lastMenuTitles_; }
  void setMenusSuppressed(bool suppressed) { menusSuppressed_ = suppressed; }

 private:
  bool config(const char* key) const;
  int configInt(const char* key) const;
  void status(int code, const QString& text = QString());
  // Runs fn with the wrapper on the main thread: at once there, else posted (dropped when the
  // wrapper is released or gone by then).
  void onMain(std::function<void(ZTPreviewPlayerWrapper&)> fn);
  void startModelPreparation();
  // Prepares a copy of the map of that generation; the result is handed over on the main thread.
  void processOperationMap(PlayerModelOperations map, uint64_t generation);
  void replaceOperationMap(PlayerModelOperations map);
  // After a change of the current block: a task being modified takes it.
  void followUpChange();
  // After every change of the current block, unless a task is being modified: the file's own
  // block takes it when the preview shows a task's copy, and is kept for the next start.
  void keepInFileBlock();
  // Hands the file's own block's settings to the recovery snapshot.
  void keepClipSettings(ZEBlockWrapper& own);
  void applyFollowUp(bool withTaskStep);
  void resetFollowUp();

  ZEPreviewLayoutView* view_;
  // The device views placed in view_: those no pane holds when the player is gone are ours to
  // delete (the layout deletes the others with itself).
  std::vector<QPointer<QWidget>> placedViews_;
  ZTZentiqDataWrapper* appData_;
  ZTPreivewPlayerWrapperDelegate* delegate_;
  std::shared_ptr<CConfigurations> configure_;
  std::shared_ptr<ZTPreviewModelProvider> models_;
  std::shared_ptr<EventManagerSender> eventManager_;
  std::unique_ptr<IPlayer> player_;
  // The handlers' way back: empty once released. weakSelf_ is written once, in the constructor,
  // so the operation queue may copy it while the main thread releases alive_.
  std::shared_ptr<ZTPreviewPlayerWrapper*> alive_;
  std::weak_ptr<ZTPreviewPlayerWrapper*> weakSelf_;
  std::unique_ptr<DispatchQueue> operationQueue_;

  std::shared_ptr<ZTResourceVideoNode> currentResource_;
  std::shared_ptr<ZTVideoTask> currentTask_;
  bool currentApplyFromTask_ = false;
  std::shared_ptr<ZEBlockWrapper> currentBlock_;
  std::vector<std::shared_ptr<ZEBlockWrapper>> cachedBlocks_;
  // Files whose edited thumbnail is still to render, oldest first (main thread).
  std::deque<std::weak_ptr<ZTResourceVideoNode>> pendingThumbnails_;
  void renderPendingThumbnails();
  // cachedBlocks_ by their node (a cached wrapper keeps its node, and so the key, alive).
  std::unordered_map<const ZTResourceVideoNode*, std::shared_ptr<ZEBlockWrapper>> cachedBlockIndex_;
  PlayerModelOperations curOperationMap_;
  uint64_t mapGeneration_ = 0;  // main thread: bumped each time the map is replaced
  // Main thread: what the tip says of the current map's models that could not be loaded, in place
  // of the prepared step; empty while none failed.
  QString unloadableModels_;
  uint64_t curSeekTime_ = 0;
  int curState_ = 1;
  std::shared_ptr<std::atomic<bool>> cancelRender_;
  bool autoStartInferences_ = false;
  bool needStartInference_ = false;
  bool modelLoaded_ = false;
  bool inferencing_ = false;
  bool resetFlag_ = false;
  int previewDynamicRange_ = 0;
  bool inCropState_ = false;
  bool previewTwoWindowBeforeCrop_ = false;
  int rotateAngle_ = 0;
  bool horizontalFlipped_ = false;
  bool verticalFlipped_ = false;
  std::shared_ptr<ZTVideoTask> curEditTask_;
  bool inEditStatus_ = false;
  bool audioDenoiseEnabled_ = false;
  int audioDenoiseMode_ = 0;
  double audioDenoiseThreshold_ = 0;
  double audioDenoiseFilterValue_ = 0;
  bool curFanceEnhanceEnbled_ = false;
  int curFanceEnhanceBlendMode_ = 0;
  bool rendering_ = false;
  bool shutdownAfterFinished_ = false;
  std::shared_ptr<IEncoderConfig> globalEncoderConfig_;
  std::shared_ptr<ZTResourceNodeAttribute> currAttribute_;
  std::function<void()> cancelFinishedBlock_;
  QStringList lastMenuTitles_;
  bool menusSuppressed_ = false;
  std::mutex releaseMutex_;
  bool released_ = false;
};
