#pragma once
// MainViewController: the main window's content. It ties the window's areas to the engine
// bridge: the media library, the preview with its player wrapper, the task list and the
// right-hand column (media information, option panels, export settings). One class whose work is
// split by concern over the MainViewController*.cpp files, all on the same state.
//
// Threads: main thread only; loading handlers called on the loader thread post to the main queue.
// Ownership: the data wrapper is borrowed and outlives the controller; the player wrapper and the
// child controllers are owned.

#include <QAbstractListModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "WindowControllers/ZMInfereceProcessingVC.h"
#include "WindowControllers/ZTResMediaLoadProgressWC.h"
#include "custom-ui/ZTProgressBar.h"
#include "custom-ui/ZTUpdateButton.h"
#include "WindowControllers/ZTSplitView.h"
#include "custom-ui/LCollectionView.h"
#include "model_mgr/CocoaModelKey.h"
#include "network/ZTNetworkMgr.h"
#include "custom-ui/LTableView.h"
#include "custom-ui/ZTVideoTaskView.h"
#include "others/ZTVideoTaskListModel.h"
#include "others/ZTPreviewPlayerWrapper.h"
#include "others/ZTVideoTaskManager.h"

class IEncoderConfig;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QMimeData;
class QScrollArea;
class ZEPreviewLayoutView;
class ZTShutdownWndCtler;
class ZTVideoTaskItemDelegate;
class StepGuideViewController;
class VEScaleController;
class VEUnprocessPreviewVC;
class ZTResourceFolder;
class ZTResourceNode;
class ZTAudioDenoiseOpt;
class ZTColorEditorOpt;
class ZTFrameInsertionOpt;
class ZTHDROpt;
class ZTMediaInfoOpt;
class ZTOptionBaseViewController;
class ZTPathField;
class ZTSuperResolutionOpt;
class ZTVideoEditOpt;
class ZTZentiqDataWrapper;
class UPParser;
struct ZTUpgradeLogEntry;

// The library's list: the nodes of one folder, in their order.
class ZTResourceFolderModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kNodeRole = Qt::UserRole + 1;
  using QAbstractListModel::QAbstractListModel;
  void setFolder(std::shared_ptr<ZTResourceFolder> folder);
  std::shared_ptr<ZTResourceFolder> folder() const { return folder_; }
  void reload();
  // Redraws the node's tile, keeping the selection.
  void nodeChanged(const std::shared_ptr<ZTResourceNode>& node);
  std::shared_ptr<ZTResourceNode> nodeAt(int row) const;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

 private:
  // A thumbnail made after the tile was drawn (a restored clip's comes from a queue of its own)
  // redraws the tile: each shown node's change is followed.
  void followThumbnails();

  std::shared_ptr<ZTResourceFolder> folder_;
  std::vector<QMetaObject::Connection> thumbnailConnections_;
};

class MainViewController : public QWidget,
                           public ZTPreivewPlayerWrapperDelegate,
                           public ZTVideoTaskManagerDelegate,
                           public ZTSplitViewDelegate,
                           public LCollectionViewDelegate,
                           public ZTNetworkMgrDelegate,
                           public LTableViewDelegate,
                           public ZTVideoTaskViewDelegate {
  Q_OBJECT

 public:
  // Builds the window's areas and runs the start-up order at once.
  explicit MainViewController(ZTZentiqDataWrapper* appData, QWidget* parent = nullptr);
  ~MainViewController() override;

  // ---- State, layout, split limits ----
  static constexpr double kRightColumnWidth = 370;
  static constexpr double kPreviewMinimumHeight = 450;
  static constexpr double kTaskListMinimumHeight = 230;
  // The limits of a divider: the main split pins the right-hand column's width; the left split
  // keeps the preview and the task list at least their heights.
  static double MainSplitMinCoordinate(double splitWidth) { return splitWidth - kRightColumnWidth; }
  static double MainSplitMaxCoordinate(double splitWidth) { return splitWidth - kRightColumnWidth; }
  static double LeftSplitMinCoordinate(double) { return kPreviewMinimumHeight; }
  static double LeftSplitMaxCoordinate(double proposedMaximum) { return proposedMaximum - kTaskListMinimumHeight; }

  void initializations();
  // Makes the option panels on first use and stacks them from the top of their container by
  // their own heights; a fold or unfold ("PropertyContainerSizeDidChange") comes back here.
  void layoutRightSidePropertyArea();
  void notifyWindowDidEndLiveResize();
  void releasePlayer();
  double titlebarHeight() const;

  ZTPreviewPlayerWrapper* playerWrapper() const { return playerWrapper_; }
  ZTZentiqDataWrapper* dataWrapper() const { return dataWrapper_; }
  std::shared_ptr<ZTResourceFolder> currentDisplayFolder() const { return currentDisplayFolder_; }
  int64_t currentPlayingState() const { return currentPlayingState_; }
  bool loadFinished() const { return loadFinished_; }
  bool isMultipleSelection() const { return multipleSelection_; }
  QStringList prepareToLoadMedias() const { return prepareToLoadMedias_; }

  // Outlets the tests and the other concerns reach.
  ZTSplitView* mainSplitView = nullptr;
  ZTSplitView* leftSplitView = nullptr;
  // Drawn on the left split's divider, centred over the task list; lit while the pointer is on
  // the divider.
  class ZTImageView* leftSplitDragKnobView = nullptr;
  void placeDividerKnob();
  ZEPreviewLayoutView* previewContainerView = nullptr;
  LCollectionView* resourceManagementCollectionView = nullptr;
  QPushButton* resourceManageButton = nullptr;
  QPushButton* addTaskButton = nullptr;
  QWidget* taskManagementContainerView = nullptr;
  QWidget* videoThumbInfoContaienrView = nullptr;
  // The option panels' background: a scroll area around their container, which is as tall as
  // the background or as the panels need, whichever is more.
  QScrollArea* videoPropertyBackgroundView = nullptr;
  QWidget* videoPropertyContainerView = nullptr;
  QWidget* videoExportSettingContainerView = nullptr;
  QLabel* beforeTitleLabel = nullptr;
  QLabel* afterTitleLabel = nullptr;

  // ---- Option panels ----
  // The media information panel, once, in the top of the right-hand column.
  void buildRightSideTopArea();
  // The six option panels' heights summed; a panel not made yet counts 0.
  double getOptionBestHeight() const;
  // Every option panel reloads from the previewed block; then the export lists and their summary.
  void refreshPropertyInfos();
  ZTMediaInfoOpt* videoInfoOpt() const { return videoInfoOpt_; }
  ZTSuperResolutionOpt* superResolutionOpt() const { return superResolutionOpt_; }
  ZTVideoEditOpt* videoCropOpt() const { return videoCropOpt_; }
  ZTColorEditorOpt* colorEditOpt() const { return colorEditOpt_; }
  ZTFrameInsertionOpt* frameInsertOpt() const { return frameInsertOpt_; }
  ZTHDROpt* hdrOpt() const { return hdrOpt_; }
  ZTAudioDenoiseOpt* audioDenosizeOpt() const { return audioDenosizeOpt_; }
  // Where the panels go over a background of that size, Qt's y downwards: the container is the
  // background's width less 6 and as tall as the background or the panels, whichever is more;
  // the panels lie from its top down, in the order given, each at its own height.
  struct OptionStack {
    QSizeF container;
    std::vector<QRectF> frames;
  };
  static OptionStack StackOptionPanels(const QSizeF& background, const std::vector<double>& heights);
  // The panels from the top down: super-resolution, video edit, colour editor, frame
  // interpolation, HDR, audio denoise (those made so far).
  std::vector<ZTOptionBaseViewController*> stackedOptionPanels() const;

  // ---- Split views ----
  double constrainMinCoordinate(ZTSplitView* splitView, double proposedMinimum, int index) override;
  double constrainMaxCoordinate(ZTSplitView* splitView, double proposedMaximum, int index) override;
  void splitViewDidResizeSubviews(ZTSplitView* splitView) override;
  void splitViewMouseOverDivider(ZTSplitView* splitView, const QSet<int>& indexes) override;
  void splitViewMouseExitDivider(ZTSplitView* splitView) override;

  // ---- Media library ----
  ZTResourceFolderModel* resourceModel() const { return resourceModel_; }
  std::optional<int> resourceManagementCollectionCurrentSelectedIndex() const;
  std::shared_ptr<ZTResourceNode> resourceManagementCollectionCurrentSelectedResource();
  std::optional<int> resourceManagementCurrentPlayerResouceIndex() const;
  void resourceManagementCollectionSelectItemAtIndex(int position);
  // The selection sequence: the preview, the time bar and the panels follow the selection.
  void collectionViewDidSelectItems();
  void refreshInfosWhenSelectedResourceDidChange();
  void reloadResourcesAndSelectNewNode(const std::shared_ptr<ZTResourceNode>& node);
  void backToParentFolder();
  void openFolderAt(int position);
  void setupResourceManagementOperationButtonImage();
  QMenu* collectionViewMenuForItem(LCollectionView* view, const QModelIndex& item) override;
  void resourceCollectionViewRightMenuItemAction(int tag);
  // Adds an item drawn by an icon item view (images icon + "Nor" and icon + "Dis"; none for a null
  // icon). The action keeps the title as its text, for screen readers and for finding it by name,
  // and is enabled exactly when the view is valid, so the menu's keys skip what a click refuses.
  static QAction* menuItemViewWithFrame(QMenu* menu, const QString& title, const char* icon, bool valid);
  // Local file URLs of a drop or a paste; a drop from the library itself is refused.
  bool acceptDrop(const QMimeData* data, QObject* source);
  // File URLs on the clipboard, else the paths written in its text (one a line: absolute, "~/",
  // or a file URI, quoted or not); what cannot be used is named in an alert.
  void paste();
  // The existing files and folders a pasted text names; the lines that name none go to unusable.
  static QStringList PastedTextPaths(const QString& text, QStringList* unusable);
  // The guide covers the left part while the shown folder is empty.
  void displayStepGuideView(bool show);
  void updateStepGuide();
  StepGuideViewController* stepGuideVc() const { return stepGuideVc_; }
  VEScaleController* scaleController() const { return scaleController_; }
  // Tile sizes: 118 x 66 in vertical flow; horizontal flow fits the picture to 66 high.
  static QSize TileSize(bool horizontalFlow, bool isFolder, const QSizeF& pictureSize);

  // ---- Loading media ----
  void openResourceToDisplay();
  // Where the file choosers for media open: the folder the last media came from, else home.
  QString mediaDialogFolder() const;
  // Every addition (open panel, drops, pastes, the step guide, files of the command line or
  // handed over by another start) comes here. It waits while the start-up offer is unsettled
  // (from holdMediaUntilStartupSettled until the offer is answered and the work it brought back
  // has loaded, failed or not) and while another load runs, and is then loaded after it: a
  // load racing the restore would shut the saved work out of the library.
  void loadResource(const QStringList& paths);
  void holdMediaUntilStartupSettled() { startupSettled_ = false; }
  bool startupSettled() const { return startupSettled_; }
  QStringList heldMedias() const { return heldMedias_; }
  void startLoadingMedia();
  void displayMediaLoadProgress(double progress, const QString& file, bool succeed, const QString& failedReason);
  void loadMediaFinished();
  // Tells the user, once, when the super-resolution models are not installed (and which others
  // are missing); true when it did.
  bool alertMissingModels();
  // "Add Task" needs a selected file and the super-resolution models.
  void setupAddTaskButtonEnabled(bool selected);
  void loadResourcesAtStartup();
  void displayLoadLastResourcesTip();
  void displayAlertForUserToLoadSavedResources();
  // The answer to the offer, asked or not: yes reloads the backed-up tasks (or, without them,
  // the saved videos); no deletes the backup and leaves the saved videos unloaded.
  void continueLastWork(bool tasks, bool yes);
  void loadLastResourceDirectly();
  void loadBackupedExpotVideoTasksDirectly();
  // The offer is settled: from now on the library is kept for the next start, and what waited
  // is loaded.
  void settleStartup();
  void loadHeldMedias();
  ZTResMediaLoadProgressWC* mediaLoadingController() const { return mediaLoadingController_; }

  // ---- Removing media ----
  void removeCurrentSelectedResource();
  void trashCurrentAllItems();
  void trashResources(const std::vector<std::shared_ptr<ZTResourceNode>>& nodes,
                      const std::shared_ptr<ZTResourceFolder>& folder, bool clearAll);
  void removeMediaFinished(const std::vector<std::shared_ptr<ZTResourceNode>>& removed);
  static bool AllTasksFinished(ZTVideoTaskManager* manager, const std::vector<std::shared_ptr<ZTResourceNode>>& nodes);

  // ---- Adding tasks and exporting ----
  QPushButton* singleExportButton = nullptr;
  QPushButton* batchExportButton = nullptr;
  QCheckBox* exportFinishShutdownBtn = nullptr;
  ZTVideoTaskPtr currentEditTask() const { return currentEditTask_; }
  bool startTaskRightNow() const { return startTaskRightNow_; }
  void mainCtrlAddTaskAction();
  // Says that the button needs a clip selected in the media list.
  void alertNoClipSelected(const QString& button);
  void singleExportButtonAction();
  void startSingleExport(bool start);
  void cancelExportTask(const ZTVideoTaskPtr& task);
  void batchExportButtonAction();
  void notifyVideoTaskAlreadyExistAndAutoStart(bool exportAfterAdding);
  void startEditTask(const ZTVideoTaskPtr& task);
  void finishEdit(bool apply);
  void reloadCurrentEditTaskInterface();
  void setupAddTaskState(int mode);
  void setupSingleExportButtonEnabled(bool enabled);
  void setupBatchExportButtonEnabled(bool enabled);
  void shutdownAfterExportFinishBtnAction();
  void displayShutdownTipWindowController();
  // The count-down window, made on first use.
  ZTShutdownWndCtler* shutdownWindow();
  bool isAnyProgress();

  // ---- Export settings ----
  QComboBox* videoFormatList = nullptr;
  QComboBox* videoCodecList = nullptr;
  QComboBox* audioCodecList = nullptr;
  QLabel* exportInfoLabel = nullptr;
  // Shown while HDR output exports another codec than the one chosen for SDR.
  QLabel* exportCodecNoteLabel = nullptr;
  ZTPathField* exportPathTextField = nullptr;
  QCheckBox* exportAudioCpBtn = nullptr;
  QCheckBox* exportOriginalBtn = nullptr;
  QPushButton* exportBrowseBtn = nullptr;
  QPushButton* exportOpenBtn = nullptr;
  // The "Advanced" link; it calls displayAppPreferences, which the application delegate sets.
  QPushButton* exportAdvanceBtn = nullptr;
  std::function<void()> displayAppPreferences;
  // The encoder settings the stored choices make, HDR-capable when hdr.
  std::shared_ptr<IEncoderConfig> workingEncoderConfig(bool hdr) const;
  void buildExportOptionsWithDefaultConfigure(bool useTask);
  // Fills the lists from the configuration. The format list is rebuilt each time, so a format
  // of an earlier source can never be chosen (and stored) for this one.
  void buildExportOptionsHelper(const std::shared_ptr<IEncoderConfig>& config);
  // The note under the codec list for the configuration shown.
  void updateCodecNote(IEncoderConfig& shown);
  void handleVideoFormatListAction();
  void handleVideoCodecListAction();
  void handleAudioCodecListAction();
  // After a list choice (stored and applied to config, the settings without HDR): config is
  // saved, and the lists, the task being edited and the label follow it as it is exported,
  // without reading the saved file again.
  void applyEncoderChoice(const std::shared_ptr<IEncoderConfig>& config);
  // The summary line of the lists' choices.
  void refershExportInfoLabel();
  void updateOutputPathRelatedState(bool enabled);
  QWidget* exportExtraOptionContainer = nullptr;
  QPushButton* exportContainerExpandBtn = nullptr;
  static constexpr double kExportExpandedHeight = 272;
  static constexpr double kExportFoldedHeight = 60;
  // Expanded shows the extra options at 272 points; folded keeps the 60-point summary.
  void exportConfigExpand(bool expanded);
  void updateExportHeight(double height, bool showExport);
  void exportBrowseAction();
  void exportOpenAction();
  // Which list items may be chosen: with HDR on only HDR-capable formats and codecs.
  bool checkFormatNameValidate(const QString& name) const;
  bool checkCodecNameValidate(const QString& name) const;

  // ---- Title-bar buttons, update check, home page, menu validation ----
  // The strip at the window's top stands for the title bar (Qt cannot place widgets in the
  // window manager's frame): t = kTitleBarHeight.
  static constexpr double kTitleBarHeight = 22;
  // h = t - 2 below 28, t - 8 from 28 up.
  static double TitleBarButtonHeight(double titleBarHeight) {
    return titleBarHeight < 28 ? titleBarHeight - 2 : titleBarHeight - 8;
  }
  QWidget* titleBarView = nullptr;
  ZTUpdateButton* titlebarUpgradeBtn = nullptr;
  ZTOverlapImageButton* titlebarHomeBtn = nullptr;
  // "Update available" and "Home", right-aligned in the strip: the update button outermost,
  // 16 points apart; a hidden one moves just beyond the right edge (sliding there when animated).
  void buildTitleBarButtons(QWidget* titleBar);
  void setupTitleBarButtonsState(bool update, bool home, bool animate);
  // The last update information; the title bar shows "Update available" when it is newer.
  void setNewUpdateInfo(std::shared_ptr<UPParser> info);
  std::shared_ptr<UPParser> updateInfo() const { return updateInfo_; }
  // The product's page from the update information (http or https; empty for none known).
  void setHomePage(const QString& address) { homePage_ = address; }
  QString homePage() const { return homePage_; }
  // The home page in the browser; without one, the installation's README.
  void onHomeButtonAction();
  // The README beside the resources, or empty when the installation has none.
  static QString InstallationReadme();
  // fromButton: the title bar's button, which shows the information known without fetching.
  // Otherwise the update log addresses are fetched off the main thread within
  // updateCheckTimeLimit; nothing found leaves the window unshown; else the update window reads
  // the log with its own progress.
  void onCheckUpdateAction(bool fromButton);
  bool isCheckingUpdate() const { return checkingUpdate_; }
  void setUpdateCheckTimeLimit(std::chrono::milliseconds limit) { updateCheckTimeLimit_ = limit; }
  // The check the application delegate starts once the window shows: off the main thread within
  // kBackgroundUpdateCheckTime; its result comes back through setNewUpdateInfo. then runs on that
  // thread afterwards with the version found (empty for none) and the check's cancel flag.
  static constexpr std::chrono::milliseconds kBackgroundUpdateCheckTime{30000};
  using AfterUpdateCheck = std::function<void(const std::string& version, const std::atomic<bool>* cancel)>;
  void checkUpdateInBackground(AfterUpdateCheck then = {});
  // Whether the library or task menu item of that tag can be chosen; task is the row the task menu
  // was opened for (rules needing it pass without one).
  bool validateMenuItem(int tag, const ZTVideoTaskPtr& task);
  QMenu* tableviewMenuForRow(LTableView* table, int row) override;
  void taskMenuAction(int tag, const ZTVideoTaskPtr& task);

  // ---- Model downloads ----
  // The manager every model download goes through; made on first use over the main queue with
  // the proxy settings. Tests give their own (not owned).
  ZTNetworkMgr* networkManager();
  void setNetworkManager(ZTNetworkMgr* manager) { networkManager_ = manager; }
  // The preview's download (no user data) and the last task download are kept apart, so
  // cancelling the preview's never stops a task's.
  std::shared_ptr<CocoaModelKey> previewDownloadingModel() const { return previewDownloadingModel_; }
  std::shared_ptr<CocoaModelKey> currentDownloadingModel() const { return currentDownloadingModel_; }
  void notifyDownloadModel(const CocoaModelKey& key) override;
  void notifyCancelCurretnDownload() override;
  void notifyVideoTaskDownloadModel(const ZTVideoTaskPtr& task, const std::shared_ptr<CocoaModelKey>& key) override;
  void downloadStart(ZTNetworkMgr* mgr, const std::shared_ptr<void>& ud) override;
  void downloadUpdate(ZTNetworkMgr* mgr, const std::shared_ptr<void>& ud, double progress) override;
  void downloadFailed(ZTNetworkMgr* mgr, const std::shared_ptr<void>& ud, const ZTNetworkError& error) override;
  void downloadFinished(ZTNetworkMgr* mgr, const std::shared_ptr<void>& ud, const std::string& file) override;

  // ---- Task table ----
  LTableView* taskProcessingTableView = nullptr;
  LTableHeaderView* taskHeaderView = nullptr;
  QLabel* taskEmptyPlaceholder = nullptr;
  ZTVideoTaskListModel* taskListModel() const { return taskListModel_; }
  void refreshTaskInfo();
  void refreshTaskSelection();
  // A click on a row: its task becomes the preview's source.
  void makeTaskAsSelected(const ZTVideoTaskPtr& task);
  void displayEmptyTaskPlaceholder(bool show);
  // A drop on the task table: a row of this table (its number as text) moves; a library position
  // ("app.resource.type") adds its files. Only drags from this table or the library count, and
  // numbers must be whole decimal numbers within range.
  bool taskTableAcceptDrop(const QMimeData* data, QObject* source, int row);
  // A whole non-negative decimal number below limit, or none.
  static std::optional<int> ParseIndex(const QByteArray& text, int limit);
  // Header buttons.
  void startAllTasks();
  void stopAllTasks();
  void clearAllTasks();
  void deleteCompletedTasks();

  // ---- Task rows: their buttons and menu ----
  // The rows' painter; it makes their buttons live and sends them here.
  ZTVideoTaskItemDelegate* taskRowDelegate() const;
  QMenu* menuForTaskCellView(ZTVideoTaskView* row) override;
  void makeTaskCellViewTaskAsSelected(ZTVideoTaskView* row) override;
  bool anyTaskInEditState() override;
  void trashTask(ZTVideoTaskView* row);
  void taskOperationButtonAction(ZTVideoTaskView* row);
  // Starts a task again; a stopped one takes the queue on with it: the tasks after it that wait
  // to start follow it, as they would have had it not been stopped.
  void resumeTask(const ZTVideoTaskPtr& task);
  void taskOpenTemporaryFileButtonAction(ZTVideoTaskView* row);
  // The task the menu works on: the preview's.
  ZTVideoTaskPtr rightMenuVideoTask() const;
  // Before a task goes: a preview showing it shows its source as a plain file.
  void releasePreviewFromTask(const ZTVideoTaskPtr& task);

  // ---- Task manager delegate ----
  void notifyVideoTaskInsertAtIndex(const ZTVideoTaskPtr& task, qint64 index, bool finished) override;
  void notifyVideoTaskRemoveAtIndex(const ZTVideoTaskPtr& task, qint64 index, bool finished) override;
  bool respondsTo(ZTVideoTaskManagerDelegateOp op) const override;
  // Progress: the row redraws from its task.
  void notifyVideoTaskUsedTimeEstimatedTime(const ZTVideoTaskPtr& task, qint64 used, qint64 estimated) override;
  void notifyVideoTaskStatusDidChange(const ZTVideoTaskPtr& task, qint64 status, const QString& error) override;
  void notifyVideoTaskAlreadyExist(const ZTVideoTaskPtr& task) override;
  void notifyVideoTaskReordered(const ZTVideoTaskPtr& task) override;
  void notifyVideoTaskIntoCopyEditStatus(const ZTVideoTaskPtr& task) override { startEditTask(task); }
  void notifyVideoTaskNumberReachedLimitation() override;
  void notifyVideoTaskRefused(const QString& title, const QString& text) override;

  // ---- Preview header, comparison, playback, time bar ----
  QLabel* beforeResolutionLabel = nullptr;
  QLabel* afterResolutionLabel = nullptr;
  QPushButton* singlePreviewButton = nullptr;
  QPushButton* doublePreviewButton = nullptr;
  QPushButton* playButton = nullptr;
  QPushButton* prevFrameButton = nullptr;
  QPushButton* nextFrameButton = nullptr;
  QPushButton* trimLButton = nullptr;
  QPushButton* trimRButton = nullptr;
  ZTProgressBar* trimProgressBar = nullptr;
  ZMInfereceProcessingVC* inferenceTipVC() const { return inferenceTipVC_; }

  void mainCtrlPlayAction();
  void mainCtrlTrimLeftAction();
  void mainCtrlTrimRightAction();
  void previewModeButtonAction(QObject* sender);
  void handlePreviousFrame();
  void handleNextFrame();
  void setupPlayerControlSate(int state);
  void setupComparisonModeButtonImages();
  void refreshProgressBarParamsWith(const std::shared_ptr<ZTResourceNode>& resource, const ZTVideoTaskPtr& task);
  void refreshPreviewViewHeaderInfo();
  void refreshPreviewViewPortInfo();
  void displayInferenceStep(int step);
  // The header's texts: "<size>   <rate>" for the source; the result's rate and size, with "HDR"
  // first while the HDR preview is on.
  static QString SourceHeaderText(const QSizeF& size, double fps);
  static QString ResultHeaderText(const QSizeF& size, double fps, bool hdr);

  // Where the unprocessed tip goes in split mode, for the reported point's x (a fraction of the
  // width: the middle of the result side): centred there when it fits the result side, else its
  // left edge on the split line; y is 42.
  static QPoint UnprocessedTipOrigin(double pointFraction, double previewWidth, double tipWidth);
  void notifyDisplayPlayerUnprocssedTip(bool show, QPointF position) override;
  void refreshPreviewUnprocessedTipAt(QPointF position) { notifyDisplayPlayerUnprocssedTip(true, position); }
  VEUnprocessPreviewVC* unprocessVC() const { return unprocessVC_; }

  // Time bar
  void timeChange(qint64 time);
  void trimTimeChange(qint64 start, qint64 stop);
  void timeCtrlChangeEnd();

  // ---- Player delegate ----
  void playerPlayback(int64_t time) override;
  void playerPlaybackState(int state) override;
  void playerPreviewViewPortDidChange() override { refreshPreviewViewPortInfo(); }
  void playerInferenceStatus(int status, const QString& text) override;
  void notifyResourceThumbnailDidChange(const std::shared_ptr<ZTResourceVideoNode>& node, const QImage& image) override;
  void notifyResourceAttributeModified() override;
  void notifyRfreshFPSAndResolution() override;
  void notifyEnterCropEditState(bool) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildAreas();
  ZTSplitView* AsSplit(QObject* object) const;
  // The first task of the node, or none.
  ZTVideoTaskPtr firstTaskOf(const std::shared_ptr<ZTResourceNode>& node) const;
  bool automaticallyRender() const;
  void showResource(const std::shared_ptr<ZTResourceNode>& node, bool autoInference, const ZTVideoTaskPtr& task);

  ZTZentiqDataWrapper* dataWrapper_;
  ZTMediaInfoOpt* videoInfoOpt_ = nullptr;
  ZTSuperResolutionOpt* superResolutionOpt_ = nullptr;
  ZTVideoEditOpt* videoCropOpt_ = nullptr;
  QObject* cropDragWatcher_ = nullptr;  // on the preview's views while the crop frame is edited
  ZTColorEditorOpt* colorEditOpt_ = nullptr;
  ZTFrameInsertionOpt* frameInsertOpt_ = nullptr;
  ZTHDROpt* hdrOpt_ = nullptr;
  ZTAudioDenoiseOpt* audioDenosizeOpt_ = nullptr;
  void buildOptionPanels();
  bool layingOutOptions_ = false;
  ZTPreviewPlayerWrapper* playerWrapper_ = nullptr;
  std::shared_ptr<ZTResourceFolder> currentDisplayFolder_;
  ZTResourceFolderModel* resourceModel_ = nullptr;
  QPointer<ZTResMediaLoadProgressWC> mediaLoadingController_;
  ZTVideoTaskPtr currentEditTask_;
  StepGuideViewController* stepGuideVc_ = nullptr;
  VEUnprocessPreviewVC* unprocessVC_ = nullptr;
  VEScaleController* scaleController_ = nullptr;
  ZTNetworkMgr* networkManager_ = nullptr;
  std::unique_ptr<ZTNetworkMgr> ownNetworkManager_;
  std::shared_ptr<CocoaModelKey> currentDownloadingModel_;
  std::shared_ptr<CocoaModelKey> previewDownloadingModel_;
  QPoint taskDragStart_{-1, -1};
  bool startTaskRightNow_ = false;
  ZTVideoTaskListModel* taskListModel_ = nullptr;
  ZTShutdownWndCtler* shutdownWndCtrler_ = nullptr;
  void buildTaskArea();
  void buildExportButtons(QWidget* container);
  void buildExportSettings(QWidget* container);
  void saveEncoderConfig(const std::shared_ptr<IEncoderConfig>& config);
  // Makes settings the stored export settings (the saved configuration and its keys).
  // hdr: the task exports HDR, so its codec may be HDR's rather than the one chosen for SDR.
  void storeEncoderSettings(IEncoderConfig& settings, bool hdr);
  // The "Remove Task" alert's question, true of a task in status.
  static QString removeTaskQuestion(qint64 status);
  // The task whose export settings the area took when the preview switched to its copy of the
  // settings; taken once per switch, so a choice made afterwards is not undone by a refresh.
  std::weak_ptr<ZTVideoTask> exportSettingsTakenFrom_;
  std::vector<std::shared_ptr<ZTResourceVideoNode>> selectedMediaNodes() const;
  std::pair<qint64, qint64> trimRange() const;
  ZMInfereceProcessingVC* inferenceTipVC_ = nullptr;
  void buildPreviewControls(QWidget* previewArea, class QVBoxLayout* previewLayout, class QHBoxLayout* header);
  QStringList prepareToLoadMedias_;
  int64_t currentPlayingState_ = 2;
  bool loadFinished_ = false;
  bool multipleSelection_ = false;
  bool needDisplayUserResourceLoadAlert_ = false;
  bool needSaveLastTipOption_ = false;
  bool startupSettled_ = true;
  bool attributeReloadPending_ = false;
  QStringList heldMedias_;  // in the order they came
  // The update checks: each thread only fetches and posts its result to this object's events;
  // the destructor sets their flags and joins them (curl looks at a flag once a second).
  void FinishUpdateCheck(const std::optional<ZTUpgradeLogEntry>& entry);
  void StopUpdateChecks();
  std::shared_ptr<UPParser> updateInfo_;
  QString homePage_;
  bool titleBarUpdateShown_ = false;
  bool titleBarHomeShown_ = false;
  bool checkingUpdate_ = false;
  std::chrono::milliseconds updateCheckTimeLimit_{10000};
  std::shared_ptr<std::atomic<bool>> updateCheckCancel_;
  std::thread updateCheck_;
  std::shared_ptr<std::atomic<bool>> backgroundCheckCancel_;
  std::thread backgroundCheck_;
  class QParallelAnimationGroup* titleBarAnimation_ = nullptr;
  // Loading handlers run on the loader thread and hold the controller weakly through it.
  std::shared_ptr<MainViewController*> alive_;
};

// The MIME format of library tiles dragged out of the library.
inline constexpr const char* kZTResourceMimeType = "app.resource.type";
inline constexpr const char* kZTTaskMimeType = "app.task.type";
