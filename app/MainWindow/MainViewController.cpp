/*
 * Builds the main window's widget tree and ties it to the player, the task manager and the media
 * library. The constructor runs a fixed sequence: widgets first, then the player and the library's
 * root folder, then the panels and lists filled from settings. After that the code reacts to
 * callbacks: the splitters ask it for divider limits and report resizes, on which it repositions
 * the divider knob and the tip over the preview. The player pointer is shared by these paths and
 * is null before start-up and after release, so its users test it first. Teardown runs the other
 * way round and detaches this object from whatever could still call it.
 */
#include "MainWindow/MainViewController.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include "Base/CJsonConfigurations.h"
#include "Utilities/ZTAssets.h"
#include "WindowControllers/ZTThemeWindowController.h"
#include "custom-ui/ZTImageView.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"
#include "others/VEScaleController.h"
#include "others/ZEPreviewLayoutView.h"
#include "others/ZTResourceNode.h"
#include "others/ZTZentiqDataWrapper.h"

// The shared cell alive_ holds this object's raw pointer. Code that keeps a copy of the cell can
// look into it later and finds null once the destructor has run, which the bare pointer could not
// tell it.
MainViewController::MainViewController(ZTZentiqDataWrapper* appData, QWidget* parent)
    : QWidget(parent), dataWrapper_(appData), alive_(std::make_shared<MainViewController*>(this)) {
  buildAreas();
  // Set after buildAreas, so the widgets exist before the manager has a delegate to report to.
  if (ZTVideoTaskManager* manager = dataWrapper_->taskManager()) manager->setDelegate(this);
  initializations();
  // With this as the context object, Qt drops the connection when the controller is destroyed, so
  // the lambda cannot run on a dead one.
  connect(ZTNotificationCenter::defaultCenter(), &ZTNotificationCenter::notificationPosted, this,
          [this](const QString& name, const QVariant&, const QVariantMap&) {
            if (name == QLatin1String("PreferencesUpdated")) buildExportOptionsWithDefaultConfigure(false);
            else if (name == QLatin1String("PropertyContainerSizeDidChange")) layoutRightSidePropertyArea();
          });
  setupAddTaskState(0);
  buildRightSideTopArea();
  layoutRightSidePropertyArea();
  buildExportOptionsWithDefaultConfigure(false);
  refershExportInfoLabel();
  multipleSelection_ = true;
  refreshTaskInfo();
}

// The order matters. The cell is cleared first so late handlers see null, then the update threads
// are stopped, then the delegates are withdrawn, and the player goes last.
MainViewController::~MainViewController() {
  *alive_ = nullptr;
  StopUpdateChecks();
  if (networkManager_) networkManager_->setDelegate(nullptr);
  if (ZTVideoTaskManager* manager = dataWrapper_->taskManager()) {
    // Another object may have become the delegate since; only this controller's own registration
    // is withdrawn.
    if (manager->delegate() == this) manager->setDelegate(nullptr);
  }
  // Done in the body, because the child widgets the player was built on are deleted later, by the
  // QWidget base destructor.
  releasePlayer();
}

// Needs dataWrapper_ but no player: initializations makes that afterwards from
// previewContainerView. The handlers connected at the end therefore have to cope with a null
// player.
void MainViewController::buildAreas() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* titleBar = new QWidget(this);
  titleBar->setObjectName(QStringLiteral("titleBarView"));
  titleBar->setFixedHeight(static_cast<int>(kTitleBarHeight));
  buildTitleBarButtons(titleBar);
  // Nothing found yet: "Home" where there is something to open.
  setupTitleBarButtonsState(false, !InstallationReadme().isEmpty(), false);
  layout->addWidget(titleBar);
  mainSplitView = new ZTSplitView(Qt::Horizontal, this);
  mainSplitView->setObjectName(QStringLiteral("mainSplitView"));
  mainSplitView->setChildrenCollapsible(false);
  layout->addWidget(mainSplitView, 1);

  // Left part: the library above the preview, the task list below.
  leftSplitView = new ZTSplitView(Qt::Vertical, mainSplitView);
  leftSplitView->setObjectName(QStringLiteral("leftSplitView"));
  leftSplitView->setChildrenCollapsible(false);
  auto* top = new QWidget(leftSplitView);
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(4, 4, 4, 4);

  auto* library = new QWidget(top);
  auto* libraryLayout = new QVBoxLayout(library);
  libraryLayout->setContentsMargins(0, 0, 0, 0);
  resourceManageButton = new QPushButton(library);
  resourceManageButton->setObjectName(QStringLiteral("resourceManageButton"));
  resourceManagementCollectionView = new LCollectionView(library);
  resourceManagementCollectionView->setObjectName(QStringLiteral("resourceManagementCollectionView"));
  resourceManagementCollectionView->setViewMode(QListView::IconMode);
  resourceManagementCollectionView->setFlow(QListView::LeftToRight);
  resourceManagementCollectionView->setWrapping(true);
  resourceManagementCollectionView->setResizeMode(QListView::Adjust);
  resourceManagementCollectionView->setMovement(QListView::Static);
  resourceManagementCollectionView->setSpacing(3);
  // With a tile of 118 x 66 the grid cell is 124 x 72, and the icon below is 118 x 50, leaving 16
  // points of the tile's height free.
  resourceManagementCollectionView->setGridSize(TileSize(false, false, {}) + QSize(6, 6));
  resourceManagementCollectionView->setIconSize(TileSize(false, false, {}) - QSize(0, 16));
  resourceManagementCollectionView->setUniformItemSizes(true);
  resourceManagementCollectionView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  resourceManagementCollectionView->setDragEnabled(true);
  resourceManagementCollectionView->setDragDropMode(QAbstractItemView::DragDrop);
  resourceManagementCollectionView->setAcceptDrops(true);
  // Two grid columns of 124 and 28 points to spare: 276. A change of the tile size or the grid
  // margin has to be carried over here by hand.
  resourceManagementCollectionView->setFixedWidth(2 * 124 + 28);
  resourceManagementCollectionView->setDelegate(this);
  // An item view gets its mouse and drag events on its viewport, so a filter on the view itself
  // would miss them.
  resourceManagementCollectionView->viewport()->installEventFilter(this);
  // Drags reach the widget under the pointer: without this they pass the filter by for the view.
  resourceManagementCollectionView->viewport()->setAcceptDrops(true);
  resourceModel_ = new ZTResourceFolderModel(this);
  // Connected before the model is first given a folder, so each reset re-evaluates whether the
  // step guide is shown.
  connect(resourceModel_, &QAbstractItemModel::modelReset, this, [this] { updateStepGuide(); });
  resourceManagementCollectionView->setModel(resourceModel_);
  libraryLayout->addWidget(resourceManageButton);
  libraryLayout->addWidget(resourceManagementCollectionView, 1);
  topLayout->addWidget(library);

  auto* previewArea = new QWidget(top);
  auto* previewLayout = new QVBoxLayout(previewArea);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  auto* header = new QHBoxLayout();
  beforeTitleLabel = new QLabel(previewArea);
  afterTitleLabel = new QLabel(previewArea);
  previewContainerView = new ZEPreviewLayoutView(previewArea);
  addTaskButton = new QPushButton(previewArea);
  addTaskButton->setObjectName(QStringLiteral("addTaskButton"));
  buildPreviewControls(previewArea, previewLayout, header);
  topLayout->addWidget(previewArea, 1);
  leftSplitView->addWidget(top);

  taskManagementContainerView = new QWidget(leftSplitView);
  taskManagementContainerView->setObjectName(QStringLiteral("taskManagementContainerView"));
  new QVBoxLayout(taskManagementContainerView);
  buildTaskArea();
  leftSplitView->addWidget(taskManagementContainerView);
  mainSplitView->addWidget(leftSplitView);

  // Right-hand column: media information, option panels, export settings.
  auto* right = new QWidget(mainSplitView);
  // 370 - 1 = 369: the divider is held at the split's width less 370, and its own thickness comes
  // out of this column's side.
  right->setMinimumWidth(static_cast<int>(kRightColumnWidth) - 1);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  videoThumbInfoContaienrView = new QWidget(right);
  videoThumbInfoContaienrView->setObjectName(QStringLiteral("videoThumbInfoContaienrView"));
  new QVBoxLayout(videoThumbInfoContaienrView);
  videoPropertyBackgroundView = new QScrollArea(right);
  videoPropertyBackgroundView->setObjectName(QStringLiteral("videoPropertyBackgroundView"));
  videoPropertyBackgroundView->setFrameShape(QFrame::NoFrame);
  videoPropertyBackgroundView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The panels are placed by layoutRightSidePropertyArea, not by a layout.
  videoPropertyBackgroundView->setWidgetResizable(false);
  videoPropertyContainerView = new QWidget();
  videoPropertyContainerView->setObjectName(QStringLiteral("videoPropertyContainerView"));
  // The scroll area takes ownership here, which is why the container was made without a parent.
  videoPropertyBackgroundView->setWidget(videoPropertyContainerView);
  videoExportSettingContainerView = new QWidget(right);
  videoExportSettingContainerView->setObjectName(QStringLiteral("videoExportSettingContainerView"));
  new QVBoxLayout(videoExportSettingContainerView);
  // The export buttons stay below the settings area, which folds and unfolds above them.
  auto* exportButtons = new QWidget(right);
  exportButtons->setObjectName(QStringLiteral("exportButtonsContainerView"));
  new QVBoxLayout(exportButtons);
  buildExportSettings(videoExportSettingContainerView);
  buildExportButtons(exportButtons);
  rightLayout->addWidget(videoThumbInfoContaienrView);
  rightLayout->addWidget(videoPropertyBackgroundView, 1);
  rightLayout->addWidget(videoExportSettingContainerView);
  rightLayout->addWidget(exportButtons);
  mainSplitView->addWidget(right);
  // Extra width goes to the left part and extra height to the preview's row; the right-hand column
  // and the task list keep their size when the window grows.
  mainSplitView->setStretchFactor(0, 1);
  mainSplitView->setStretchFactor(1, 0);
  leftSplitView->setStretchFactor(0, 1);
  leftSplitView->setStretchFactor(1, 0);

  // The splits may call back from here on, although the knob is not made yet; the knob's handlers
  // test for null for that reason.
  mainSplitView->setDelegate(this);
  leftSplitView->setDelegate(this);
  // Dark lines between the areas, lit in the theme's blue in their middle under the pointer.
  for (ZTSplitView* split : {mainSplitView, leftSplitView}) {
    split->setSplitlineColor(ZTThemeColor(QStringLiteral("SplitlineColor"), QColor(0x19, 0x19, 0x1B)));
    split->setSplitlineHoverColor(ZTThemeColor(QStringLiteral("SplitlineHoverColor"), QColor(0x1A, 0x8C, 0xFF)));
  }
  // Over the splitter, not in it: a splitter takes its children for panes.
  leftSplitDragKnobView = new ZTImageView(this);
  leftSplitDragKnobView->setObjectName(QStringLiteral("leftSplitDragKnobView"));
  // The knob lies over the divider, so it must let the mouse through for the divider to be hovered
  // and dragged there.
  leftSplitDragKnobView->setAttribute(Qt::WA_TransparentForMouseEvents);
  leftSplitDragKnobView->setImage(ZTNamedImage(QStringLiteral("VESplitDragKnob")));
  // Sized in logical points: an image of 80 x 20 pixels at a ratio of 2 gives a 40 x 10 widget.
  leftSplitDragKnobView->resize(leftSplitDragKnobView->image().deviceIndependentSize().toSize());

  connect(resourceManageButton, &QPushButton::clicked, this, [this] {
    // One button with two roles: in the root folder it opens media, in any other folder it goes up
    // one level. A null current folder takes the second branch.
    if (currentDisplayFolder_ && currentDisplayFolder_ == dataWrapper_->dataRootFolder()) {
      openResourceToDisplay();
    } else {
      backToParentFolder();
    }
  });
  // Mouse clicks and keyboard moves arrive as separate signals; both must run the same selection
  // sequence or the preview would lag behind one of them.
  connect(resourceManagementCollectionView, &QAbstractItemView::clicked, this,
          [this](const QModelIndex&) { collectionViewDidSelectItems(); });
  connect(resourceManagementCollectionView, &LCollectionView::keyboardSelectionChanged, this,
          [this] { collectionViewDidSelectItems(); });
  connect(resourceManagementCollectionView, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { openFolderAt(index.row()); });
  previewContainerView->setPasteHandler([this](QObject*) { paste(); });
  // Paste adds files wherever the focus is in the window; a text field keeps its own paste
  // (it takes the keys first through its shortcut override).
  auto* pasteFiles = new QAction(this);
  pasteFiles->setObjectName(QStringLiteral("pasteFilesAction"));
  // Takes all of the platform's paste bindings, which can be more than one, such as Ctrl+V and
  // Shift+Insert.
  pasteFiles->setShortcuts(QKeySequence::keyBindings(QKeySequence::Paste));
  pasteFiles->setShortcutContext(Qt::WindowShortcut);
  connect(pasteFiles, &QAction::triggered, this, [this] { paste(); });
  addAction(pasteFiles);

  // The zoom control sits in the preview's top-right corner, above the views of every mode.
  scaleController_ = new VEScaleController(previewContainerView);
  scaleController_->setUpdatePreviewScale([this](double scale) {
    // The control exists before the player is made and can outlast releasePlayer.
    if (!playerWrapper_) return;
    playerWrapper_->updateViewPortScale(scale);
    // The scale shown is the player's: Fit asks with 0, and a preset may be held to its limits.
    scaleController_->setPreviewScale(playerWrapper_->viewPortScale());
  });
  previewContainerView->installEventFilter(this);
}

// Meant to run once, from the constructor after buildAreas: it uses the widgets made there and
// creates a player without looking for an earlier one.
void MainViewController::initializations() {
  ZTPreviewPlayerWrapper::InitEnv();  // the window goes on without GL; the preview stays empty
  playerWrapper_ = new ZTPreviewPlayerWrapper(previewContainerView, dataWrapper_, this, this);
  currentDisplayFolder_ = dataWrapper_->dataRootFolder();
  resourceModel_->setFolder(currentDisplayFolder_);
  // The manager borrows the same player as the preview; releasePlayer takes it back before
  // deleting it.
  if (ZTVideoTaskManager* manager = dataWrapper_->taskManager()) manager->setPlayer(playerWrapper_);
  beforeTitleLabel->setText(ZTLocalizedString("Before"));
  afterTitleLabel->setText(ZTLocalizedString("After"));
  addTaskButton->setText(ZTLocalizedString("Add Task"));
  addTaskButton->setEnabled(false);
  // The resize handlers place the unprocessed tip only in state 0, so in state 2 they leave it
  // alone.
  currentPlayingState_ = 2;
  trimLButton->setToolTip(ZTLocalizedString("Set Start Time"));
  trimRButton->setToolTip(ZTLocalizedString("Set Stop Time"));
  setupComparisonModeButtonImages();
  setupResourceManagementOperationButtonImage();
  updateStepGuide();
}

// Measures what the window manager's frame adds in height, a bottom border included: a frame of
// 630 around a content of 600 gives 30. Without a frame it is 0. It is unrelated to the strip of
// kTitleBarHeight.
double MainViewController::titlebarHeight() const {
  const QWidget* top = window();
  return top ? top->frameGeometry().height() - top->geometry().height() : 0;
}

void MainViewController::notifyWindowDidEndLiveResize() {
  // Puts the divider back at its one allowed place: a split 1400 wide gives 1400 - 370 = 1030. The
  // steps below measure the areas, so this comes first.
  mainSplitView->moveDivider(0, static_cast<int>(MainSplitMaxCoordinate(mainSplitView->width())));
  resourceManagementCollectionView->doItemsLayout();
  placeDividerKnob();
  layoutRightSidePropertyArea();
  if (currentPlayingState_ == 0 && playerWrapper_) {
    const double s = playerWrapper_->currentSplitlinePosition();
    // The x is the middle of the result side as a fraction of the width: a split line at 0.4 gives
    // 0.4 + 0.6 * 0.5 = 0.7.
    refreshPreviewUnprocessedTipAt(QPointF(s + (1 - s) * 0.5, 0.1));
  }
}

// Can be called before destruction and again by the destructor; the second call returns at once.
// Tasks are stopped while the manager still has the player, and the manager lets go of it before
// it is deleted.
void MainViewController::releasePlayer() {
  if (!playerWrapper_) return;
  if (ZTVideoTaskManager* manager = dataWrapper_->taskManager()) {
    manager->stopAllTasksForQuit();
    manager->setPlayer(nullptr);
  }
  playerWrapper_->safeRelease();
  delete playerWrapper_;
  // Cleared so that the null tests elsewhere hold after an early release.
  playerWrapper_ = nullptr;
}

// Limits for the main split equal its maximum, so that divider cannot be dragged. For the left
// split the proposal is ignored and 450 returned; an unknown split keeps what was proposed.
double MainViewController::constrainMinCoordinate(ZTSplitView* splitView, double proposedMinimum, int) {
  if (splitView == mainSplitView) return MainSplitMinCoordinate(splitView->width());
  if (splitView == leftSplitView) return LeftSplitMinCoordinate(proposedMinimum);
  return proposedMinimum;
}

double MainViewController::constrainMaxCoordinate(ZTSplitView* splitView, double proposedMaximum, int) {
  if (splitView == mainSplitView) return MainSplitMaxCoordinate(splitView->width());
  // Leaves the task list its 230 points: a proposed maximum of 900 becomes 670.
  if (splitView == leftSplitView) return LeftSplitMaxCoordinate(proposedMaximum);
  return proposedMaximum;
}

// The knob is a child of the controller, not of the splitter, so the list's position is first
// mapped into the controller's coordinates. Calls that come before both widgets exist do nothing.
void MainViewController::placeDividerKnob() {
  if (!leftSplitDragKnobView || !taskManagementContainerView) return;
  // Centred on the task list's top edge, its lower end 3.5 points into the list.
  const QRect list(taskManagementContainerView->mapTo(this, QPoint(0, 0)), taskManagementContainerView->size());
  const QSize knob = leftSplitDragKnobView->size();
  // For a list at (0, 500), 1030 wide, and a knob of 40 x 10: x is 515 - 20 = 495, and y is 493.5,
  // rounded to 494.
  leftSplitDragKnobView->move(qRound(list.x() + list.width() / 2.0 - knob.width() / 2.0),
                              qRound(list.y() + 3.5 - knob.height()));
  // Keeps the knob above sibling widgets that would otherwise cover it.
  leftSplitDragKnobView->raise();
}

// Only the left split has a knob, so hovering over the main divider changes nothing here.
void MainViewController::splitViewMouseOverDivider(ZTSplitView* splitView, const QSet<int>& indexes) {
  if (splitView != leftSplitView || indexes.isEmpty() || !leftSplitDragKnobView) return;
  leftSplitDragKnobView->setImage(ZTNamedImage(QStringLiteral("VESplitDragKnobOn")));
}

void MainViewController::splitViewMouseExitDivider(ZTSplitView* splitView) {
  if (splitView != leftSplitView || !leftSplitDragKnobView) return;
  leftSplitDragKnobView->setImage(ZTNamedImage(QStringLiteral("VESplitDragKnob")));
}

// Which split was resized does not matter: either one can move the task list's top edge or its
// centre, and the result side of the preview with it.
void MainViewController::splitViewDidResizeSubviews(ZTSplitView*) {
  placeDividerKnob();
  if (currentPlayingState_ == 0 && playerWrapper_) {
    const double s = playerWrapper_->currentSplitlinePosition();
    refreshPreviewUnprocessedTipAt(QPointF(s + (1 - s) * 0.5, 0.1));
  }
}

// Gives null for a missing manager, a null node or a node without tasks, so callers need a single
// test. With several tasks the first in the manager's order wins.
ZTVideoTaskPtr MainViewController::firstTaskOf(const std::shared_ptr<ZTResourceNode>& node) const {
  ZTVideoTaskManager* manager = dataWrapper_->taskManager();
  if (!manager || !node) return nullptr;
  auto tasks = manager->taskWithResource(node);
  return tasks.empty() ? nullptr : tasks.front();
}

bool MainViewController::automaticallyRender() const {
  auto store = dataWrapper_->configure();
  // Without a settings store, or with the key not set, rendering does not start by itself.
  return store && store->GetBool("AutomaticallyRender", false);
}

void MainViewController::showResource(const std::shared_ptr<ZTResourceNode>& node, bool autoInference,
                                      const ZTVideoTaskPtr& task) {
  if (!playerWrapper_) return;
  // The cast gives null for a null node and for one that is not a video, such as a folder; the
  // player is then handed null as its current resource.
  playerWrapper_->setCurrentResource(std::dynamic_pointer_cast<ZTResourceVideoNode>(node), autoInference, task, false);
}

