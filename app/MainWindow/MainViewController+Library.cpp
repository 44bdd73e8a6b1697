// The media library: the shown folder's nodes as tiles, selection, folders, menu, drops, paste.
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMouseEvent>
#include <QFileInfo>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QWidgetAction>

#include <algorithm>

#include "MainWindow/MainViewController.h"
#include "Utilities/ZTFileNames.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTRevealInFinder.h"
#include "Utilities/ZTUtilities.h"
#include "WindowControllers/MediaInfoWndController.h"
#include "custom-ui/ZTMenuItemView.h"
#include "others/VEScaleController.h"
#include "others/ZEPreviewLayoutView.h"
#include "WindowControllers/StepGuideViewController.h"
#include "others/ZTResourceNode.h"
#include "others/ZTZentiqDataWrapper.h"

// The folder is swapped between the begin and end of the reset, so views drop their old indexes
// and selection before a row can mean a node of another folder. The thumbnail connections are then
// rebuilt for the new nodes.
void ZTResourceFolderModel::setFolder(std::shared_ptr<ZTResourceFolder> folder) {
  beginResetModel();
  folder_ = std::move(folder);
  endResetModel();
  followThumbnails();
}

// For a folder whose contents have already changed. The reset also clears the view's selection, so
// callers that want a tile selected must select it again, as reloadResourcesAndSelectNewNode does.
void ZTResourceFolderModel::reload() {
  beginResetModel();
  endResetModel();
  followThumbnails();
}

// The old connections go first; otherwise a node that stays in the folder would be connected twice
// and report each new thumbnail twice. Nodes added later are followed only after the next
// setFolder or reload.
void ZTResourceFolderModel::followThumbnails() {
  for (const QMetaObject::Connection& connection : thumbnailConnections_) disconnect(connection);
  thumbnailConnections_.clear();
  if (!folder_) return;
  for (const std::shared_ptr<ZTResourceNode>& node : folder_->contents()) {
    if (!node) continue;
    // The connection lives as long as the node does, so a strong pointer captured in it would keep
    // the node alive through itself.
    std::weak_ptr<ZTResourceNode> weak = node;
    thumbnailConnections_.push_back(connect(node.get(), &ZTResourceNode::thumbChanged, this, [this, weak] {
      if (std::shared_ptr<ZTResourceNode> changed = weak.lock()) nodeChanged(changed);
    }));
  }
}

// Turns a node into its row and has the views redraw that one tile. A node that has left the
// folder is ignored, which matters because a thumbnail can arrive late.
void ZTResourceFolderModel::nodeChanged(const std::shared_ptr<ZTResourceNode>& node) {
  if (!folder_) return;
  const auto& contents = folder_->contents();
  auto found = std::find(contents.begin(), contents.end(), node);
  if (found == contents.end()) return;
  const QModelIndex index = this->index(static_cast<int>(found - contents.begin()), 0);
  emit dataChanged(index, index);
}

// The range check lets callers pass index.row() straight in: an invalid index has row -1 and gives
// null, as does a row beyond the folder's present contents.
std::shared_ptr<ZTResourceNode> ZTResourceFolderModel::nodeAt(int row) const {
  if (!folder_ || row < 0 || row >= static_cast<int>(folder_->contents().size())) return nullptr;
  return folder_->contents()[static_cast<size_t>(row)];
}

// The guide is built the first time it is needed and afterwards just hidden and shown, so its
// connections and the event filter are set up once.
void MainViewController::displayStepGuideView(bool show) {
  if (playerWrapper_) playerWrapper_->makeOpenGLViewBlockTracking(show);
  mainSplitView->setSplitlineThickness(show ? 1.0 : 3.0);
  QWidget* left = mainSplitView->widget(0);
  if (show) {
    if (!stepGuideVc_) {
      // A child of the splitter would become one of its panes: it floats over the left part instead.
      stepGuideVc_ = new StepGuideViewController(this);
      connect(stepGuideVc_->addBtn, &QPushButton::clicked, this, [this] { openResourceToDisplay(); });
      stepGuideVc_->setDragHandler([this](const QStringList& paths) { loadResource(paths); });
      // The guide is in no layout. This filter brings the left part's resize and move events to
      // eventFilter, which keeps the guide lying over it.
      left->installEventFilter(this);
    }
    // The guide is a child of this controller, so the left part's origin is mapped into this
    // controller's coordinates. Raising it keeps it above its sibling widgets.
    stepGuideVc_->setGeometry(QRect(left->mapTo(this, QPoint(0, 0)), left->size()));
    stepGuideVc_->show();
    stepGuideVc_->raise();
  } else if (stepGuideVc_) {
    stepGuideVc_->hide();
  }
}

void MainViewController::updateStepGuide() {
  // An empty subfolder brings up the guide just as an empty library does.
  displayStepGuideView(!currentDisplayFolder_ || currentDisplayFolder_->contents().empty());
}

int ZTResourceFolderModel::rowCount(const QModelIndex& parent) const {
  // A flat list: an item has no children, so a valid parent must report no rows.
  if (parent.isValid() || !folder_) return 0;
  return static_cast<int>(folder_->contents().size());
}

QVariant ZTResourceFolderModel::data(const QModelIndex& index, int role) const {
  auto node = nodeAt(index.row());
  if (!node) return {};
  switch (role) {
    case Qt::DisplayRole:
      return ZTShownPath(node->name().isEmpty() ? node->fileName() : node->name());
    case Qt::ToolTipRole:
      return ZTShownPath(node->path());
    // The icon size works out to 118 x 50, the 118 x 66 tile less 16 in height.
    case Qt::DecorationRole:
      // The picture with the file's edits, else its thumbnail, at the tile's icon size (as the
      // view sets it): the node keeps the scaled picture.
      if (!node->tilePicture().isNull())
        return node->tileIcon(MainViewController::TileSize(false, false, {}) - QSize(0, 16));
      // Stands in until there is a picture. When the node emits thumbChanged, nodeChanged
      // announces the row and the view asks for this role again.
      return QIcon::fromTheme(node->isFolder() ? QStringLiteral("folder") : QStringLiteral("video-x-generic"));
    case Qt::SizeHintRole:
      return MainViewController::TileSize(false, node->isFolder(), {});
    default:
      return {};
  }
}

// Dropping is allowed for the invalid index too, which stands for the blank area around the tiles;
// dragging needs a real tile.
Qt::ItemFlags ZTResourceFolderModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractListModel::flags(index);
  if (index.isValid()) flags |= Qt::ItemIsDragEnabled;
  return flags | Qt::ItemIsDropEnabled;
}

QStringList ZTResourceFolderModel::mimeTypes() const {
  return {QString::fromLatin1(kZTResourceMimeType), QStringLiteral("text/uri-list")};
}

// The rows are written as text joined by commas, so tiles 0 and 2 give "0,2". They count within
// the folder shown now and mean nothing once another one is set. A node without a path keeps its
// row but adds no URL. The caller takes ownership of the result.
QMimeData* ZTResourceFolderModel::mimeData(const QModelIndexList& indexes) const {
  auto* mime = new QMimeData();
  QStringList rows;
  QList<QUrl> urls;
  for (const QModelIndex& index : indexes) {
    rows << QString::number(index.row());
    if (auto node = nodeAt(index.row()); node && !node->path().isEmpty()) urls << ZTLocalFileUrl(node->path());
  }
  mime->setData(QString::fromLatin1(kZTResourceMimeType), rows.join(QLatin1Char(',')).toUtf8());
  mime->setUrls(urls);
  return mime;
}

// In a horizontal flow the height stays 66 and the width follows the picture, held between 32 and
// 500: 1920 x 1080 gives 117 x 66, while 100 x 2000 would be 3 wide and becomes 32. Folders and
// pictures without a height get a square, which also keeps the division from a zero height.
QSize MainViewController::TileSize(bool horizontalFlow, bool isFolder, const QSizeF& pictureSize) {
  if (!horizontalFlow) return QSize(118, 66);
  if (isFolder || pictureSize.height() <= 0) return QSize(66, 66);
  const double width = 66.0 / pictureSize.height() * pictureSize.width();
  return QSize(static_cast<int>(std::clamp(width, 32.0, 500.0)), 66);
}

// With several tiles selected, the first entry of Qt's selection list counts, which need not be
// the topmost tile.
std::optional<int> MainViewController::resourceManagementCollectionCurrentSelectedIndex() const {
  const QModelIndexList rows = resourceManagementCollectionView->selectionModel()->selectedIndexes();
  if (rows.isEmpty()) return std::nullopt;
  return rows.front().row();
}

// More than a getter: with nothing selected it selects the first tile and returns that node. For a
// selected folder it returns the folder's first entry, or null when the folder is empty, so the
// result need not be the node at the selected row.
std::shared_ptr<ZTResourceNode> MainViewController::resourceManagementCollectionCurrentSelectedResource() {
  if (!currentDisplayFolder_) return nullptr;
  const auto& contents = currentDisplayFolder_->contents();
  const std::optional<int> selected = resourceManagementCollectionCurrentSelectedIndex();
  if (!selected) {
    if (contents.empty()) return nullptr;
    resourceManagementCollectionSelectItemAtIndex(0);
    return contents.front();
  }
  // The selection belongs to the model's last reset, while the contents are read live and may have
  // become shorter since.
  if (*selected >= static_cast<int>(contents.size())) return nullptr;
  auto node = contents[static_cast<size_t>(*selected)];
  if (node->isFolder()) {
    auto folder = std::static_pointer_cast<ZTResourceFolder>(node);
    return folder->contents().empty() ? nullptr : folder->contents().front();
  }
  return node;
}

// Gives the tile that stands for what the player shows. Direct entries are searched first, then
// one level inside folders, where the folder's own row is returned. With a folder holding x at row
// 0 and y at row 1, x gives 0 and y gives 1.
std::optional<int> MainViewController::resourceManagementCurrentPlayerResouceIndex() const {
  if (!playerWrapper_ || !currentDisplayFolder_) return std::nullopt;
  std::shared_ptr<ZTResourceNode> shown = playerWrapper_->currentResource();
  if (!shown) return std::nullopt;
  const auto& contents = currentDisplayFolder_->contents();
  for (size_t i = 0; i < contents.size(); ++i) {
    if (contents[i] == shown) return static_cast<int>(i);
  }
  for (size_t i = 0; i < contents.size(); ++i) {
    if (!contents[i]->isFolder()) continue;
    const auto& inner = std::static_pointer_cast<ZTResourceFolder>(contents[i])->contents();
    if (std::find(inner.begin(), inner.end(), shown) != inner.end()) return static_cast<int>(i);
  }
  return std::nullopt;
}

void MainViewController::resourceManagementCollectionSelectItemAtIndex(int position) {
  QItemSelectionModel* selection = resourceManagementCollectionView->selectionModel();
  const QModelIndex index = resourceModel_->index(position, 0);
  // Row 0 of an empty folder ends here too, so callers may ask for the first tile without checking
  // that there is one.
  if (!index.isValid()) {
    selection->clearSelection();
    return;
  }
  selection->select(index, QItemSelectionModel::ClearAndSelect);
  // The current item moves along so that keyboard navigation starts from this tile; NoUpdate
  // leaves the selection just made as it is.
  selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// Runs after the selection has changed. Task editing and cropping are ended first, while the
// player still shows the resource they belong to; showResource then replaces it.
void MainViewController::collectionViewDidSelectItems() {
  if (playerWrapper_ && playerWrapper_->isAnyTaskInEditStatus()) finishEdit(false);
  if (playerWrapper_ && playerWrapper_->isInCropState()) playerWrapper_->finishEditCrop(true);
  auto resource = resourceManagementCollectionCurrentSelectedResource();
  refreshProgressBarParamsWith(resource, nullptr);
  // Asked after the resource was fetched, since that call may itself have selected the first tile;
  // asked earlier, the button could be disabled with a tile selected.
  setupAddTaskButtonEnabled(resourceManagementCollectionCurrentSelectedIndex().has_value());
  showResource(resource, automaticallyRender(), firstTaskOf(resource));
  refreshInfosWhenSelectedResourceDidChange();
  setupPlayerControlSate(0);
}

// The reload clears the selection, so the new node's tile is selected afterwards. A node that is
// not directly in the shown folder leaves nothing selected.
void MainViewController::reloadResourcesAndSelectNewNode(const std::shared_ptr<ZTResourceNode>& node) {
  resourceModel_->reload();
  if (!currentDisplayFolder_ || !node) return;
  const auto& contents = currentDisplayFolder_->contents();
  auto found = std::find(contents.begin(), contents.end(), node);
  if (found == contents.end()) return;
  resourceManagementCollectionSelectItemAtIndex(static_cast<int>(found - contents.begin()));
  refreshInfosWhenSelectedResourceDidChange();
}

void MainViewController::openFolderAt(int position) {
  auto node = resourceModel_->nodeAt(position);
  if (!node || !node->isFolder()) return;
  currentDisplayFolder_ = std::static_pointer_cast<ZTResourceFolder>(node);
  // The model must have the new folder before row 0 is selected below, or the row would be looked
  // up in the old one. For an empty folder, showResource is given null and the selection is
  // cleared.
  resourceModel_->setFolder(currentDisplayFolder_);
  auto first = currentDisplayFolder_->contents().empty() ? nullptr : currentDisplayFolder_->contents().front();
  showResource(first, automaticallyRender(), firstTaskOf(first));
  refreshInfosWhenSelectedResourceDidChange();
  resourceManagementCollectionSelectItemAtIndex(0);
  setupResourceManagementOperationButtonImage();
}

void MainViewController::backToParentFolder() {
  ZTLogPrint(1, __FILE__, __LINE__, "Back to root folder in application resource management.");
  if (!currentDisplayFolder_) return;
  // A folder without a parent leads to the data root, so going back ends there at the latest.
  if (auto parent = currentDisplayFolder_->parent()) currentDisplayFolder_ = parent;
  else currentDisplayFolder_ = dataWrapper_->dataRootFolder();
  if (currentDisplayFolder_ && !currentDisplayFolder_->contents().empty()) {
    auto first = currentDisplayFolder_->contents().front();
    // When the first tile is itself a folder, its first entry is previewed instead, one level
    // deep. If that folder is empty, showResource is not called and the player is left as it was.
    if (first->isFolder()) {
      const auto& inner = std::static_pointer_cast<ZTResourceFolder>(first)->contents();
      first = inner.empty() ? nullptr : inner.front();
    }
    if (first) showResource(first, automaticallyRender(), firstTaskOf(first));
  }
  resourceModel_->setFolder(currentDisplayFolder_);
  resourceManagementCollectionSelectItemAtIndex(0);
  setupResourceManagementOperationButtonImage();
}

void MainViewController::setupResourceManagementOperationButtonImage() {
  // The root is recognised by pointer, and no folder at all counts as the top. The button's text
  // and images change together, between importing and going back.
  const bool top = !currentDisplayFolder_ || currentDisplayFolder_ == dataWrapper_->dataRootFolder();
  resourceManageButton->setText(ZTLocalizedString(top ? "Import" : "Back"));
  if (top) {
    ZTSetButtonImages(resourceManageButton, QStringLiteral("ZTResourceItemImportIconNor"),
                      QStringLiteral("ZTResourceItemImportIconOn"), QStringLiteral("ZTResourceItemImportIconDown"));
  } else {
    ZTSetButtonImages(resourceManageButton, QStringLiteral("ZMResourceBackToResourceIcon"));
  }
}

// Ownership runs down from the menu: it is the action's parent, and the action takes the view as
// its default widget, so deleting the menu frees all three. Without an icon name both images stay
// null.
QAction* MainViewController::menuItemViewWithFrame(QMenu* menu, const QString& title, const char* icon, bool valid) {
  QImage enabledImage, disabledImage;
  if (icon) {
    // Drawn at twice the points, sharp on 2x screens too.
    enabledImage = ZTNamedImage(QString::fromLatin1(icon) + QStringLiteral("Nor"), 2.0);
    disabledImage = ZTNamedImage(QString::fromLatin1(icon) + QStringLiteral("Dis"), 2.0);
  }
  auto* view = new ZTIconMenuItemView(title, enabledImage, disabledImage);
  auto* action = new QWidgetAction(menu);
  action->setText(title);
  action->setDefaultWidget(view);
  view->setMenuItem(action);
  // Validity is set twice: on the view, which draws the item, and on the action, since a disabled
  // action does not trigger.
  view->makeMenuItemValidate(valid);
  action->setEnabled(valid);
  menu->addAction(action);
  return action;
}

QMenu* MainViewController::collectionViewMenuForItem(LCollectionView*, const QModelIndex& item) {
  auto* menu = new QMenu(QStringLiteral("RightMenu"), this);
  // The menu deletes itself when it closes, so a caller must not keep the pointer beyond that.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // One tag ties an item together: it picks the icon, goes to validateMenuItem for the enabled
  // state, and reaches resourceCollectionViewRightMenuItemAction on a click. A new tag needs a
  // case there as well.
  auto add = [&](const char* title, int tag) {
    const char* icon = tag == 201                ? "ZERightMenuItemShowInFinder"
                       : tag == 202              ? "ZERightMenuItemMediaInfo"
                       : tag == 210 || tag == 211 ? "ZERightMenuItemExport"
                       : tag == 220 || tag == 221 ? "ZERightMenuItemDelete"
                                                  : nullptr;
    QAction* action = menuItemViewWithFrame(menu, ZTLocalizedString(title), icon, validateMenuItem(tag, nullptr));
    connect(action, &QAction::triggered, this, [this, tag] { resourceCollectionViewRightMenuItemAction(tag); });
  };
  QItemSelectionModel* selection = resourceManagementCollectionView->selectionModel();
  if (item.isValid()) {
    // A right click on an unselected tile makes it the sole selection, with everything a normal
    // selection brings. On a tile already selected, the whole selection stays, so removing can
    // apply to several tiles.
    if (!selection->isSelected(item)) {
      resourceManagementCollectionSelectItemAtIndex(item.row());
      collectionViewDidSelectItems();
    }
    const int selected = static_cast<int>(selection->selectedIndexes().size());
    if (selected == 0) return menu;
    // These items act on one node, so they are left out when several tiles are selected.
    if (selected == 1) {
      auto node = resourceModel_->nodeAt(item.row());
      if (node && node->isFolder()) add("Expand", 199);
      add("Show in File Manager", 201);
      add("Show video information", 202);
      menu->addSeparator();
    }
  } else if (currentDisplayFolder_ != dataWrapper_->dataRootFolder()) {
    add("Back", 198);
  }
  add("Export current video", 210);
  add("Export all videos", 211);
  menu->addSeparator();
  add("Remove selected videos", 220);
  add("Clear all videos", 221);
  return menu;
}

void MainViewController::resourceCollectionViewRightMenuItemAction(int tag) {
  ZTLogPrint(1, __FILE__, __LINE__, "Menu item Tag : %d", tag);
  switch (tag) {
    case 198:
      backToParentFolder();
      break;
    case 199:
      if (auto index = resourceManagementCollectionCurrentSelectedIndex()) openFolderAt(*index);
      break;
    case 200:
      resourceManagementCollectionView->clearSelection();
      resourceManagementCollectionView->selectAll();
      break;
    case 201: {
      for (const QModelIndex& index : resourceManagementCollectionView->selectionModel()->selectedIndexes()) {
        if (auto node = resourceModel_->nodeAt(index.row())) {
          // Opens the folder that contains the file, not the file itself. The loop stops after the
          // first node found, so a large selection opens one folder.
          ZTOpenFile(QFileInfo(node->path()).absolutePath());
          break;
        }
      }
      break;
    }
    case 202: {
      const QModelIndexList selected = resourceManagementCollectionView->selectionModel()->selectedIndexes();
      if (auto node = selected.isEmpty() ? nullptr : resourceModel_->nodeAt(selected.front().row())) {
        if (auto info = MediaInfoWndController::initWithMediaFilePath(node->path(), window())) {
          // The window deletes itself on closing, so the unique pointer has to release it; both
          // owning it would delete it twice.
          info->setAttribute(Qt::WA_DeleteOnClose);
          info.release()->show();
        }
      }
      break;
    }
    case 210: {
      // The dynamic cast gives null for no resource and for a node that is not a video, and the
      // export then ends without a message.
      auto video = std::dynamic_pointer_cast<ZTResourceVideoNode>(resourceManagementCollectionCurrentSelectedResource());
      ZTVideoTaskManager* manager = dataWrapper_->taskManager();
      if (!video || !manager) break;
      if (manager->addVideoTask(video, {trimProgressBar->trimStartTime(), trimProgressBar->trimStopTime()}))
        notifyVideoTaskAlreadyExistAndAutoStart(true);
      else
        singleExportButtonAction();
      break;
    }
    case 211:
      batchExportButtonAction();
      break;
    case 220:
      removeCurrentSelectedResource();
      break;
    case 221:
      trashCurrentAllItems();
      break;
    default:
      // Task and export actions belong to the task list, which is not in this window yet.
      break;
  }
}

bool MainViewController::acceptDrop(const QMimeData* data, QObject* source) {
  // Tiles dragged out of the library carry their files' URLs, so without the source check,
  // dropping one back would import it again.
  if (!data || source == resourceManagementCollectionView) return false;
  QStringList paths;
  bool any = false;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    // Noted before the existence check: local files that have since vanished still count as a
    // handled drop, while data with no local URL is refused.
    any = true;
    const QString path = ZTPathOfLocalFileUrl(url);
    if (ZTPathExists(path)) paths << path;
  }
  if (!any) return false;
  loadResource(paths);
  return true;
}

// Reads one path per line: a file URL, a path under the home folder, or an absolute path. Relative
// names are not resolved, as there is no folder they could safely be read against. Order and
// duplicates are kept, and lines that lead to nothing go to unusable if the caller passed a list.
QStringList MainViewController::PastedTextPaths(const QString& text, QStringList* unusable) {
  // A clipboard can hold a whole document; only so many lines are looked at.
  constexpr int kMaximumLines = 1000;
  QStringList paths;
  const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (int i = 0; i < lines.size() && i < kMaximumLines; ++i) {
    // Trimming also removes the carriage return that remains when text with Windows line ends is
    // split at the line feed. One pair of matching quotes then comes off, so '/tmp/a b.mp4' in
    // quotes becomes /tmp/a b.mp4.
    QString line = lines[i].trimmed();
    if (line.isEmpty()) continue;
    // File managers and shells quote the paths they copy.
    if (line.size() > 1 && (line.front() == QLatin1Char('"') || line.front() == QLatin1Char('\'')) &&
        line.back() == line.front())
      line = line.mid(1, line.size() - 2);
    QString path;
    if (line.startsWith(QLatin1String("file:"))) {
      const QUrl url(line);
      if (url.isLocalFile()) path = ZTPathOfLocalFileUrl(url);
    } else if (line.startsWith(QLatin1String("~/"))) {
      // Just the tilde is cut, so the slash stays as separator: ~/clips/a.mov gives the home path
      // followed by /clips/a.mov.
      path = QDir::homePath() + line.mid(1);
    } else if (QDir::isAbsolutePath(line)) {
      path = line;
    }
    if (ZTPathExists(path)) paths << QDir::cleanPath(path);
    else if (unusable) *unusable << lines[i].trimmed();
  }
  return paths;
}

void MainViewController::paste() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  QStringList paths;
  if (data) {
    for (const QUrl& url : data->urls()) {
      if (url.isLocalFile()) paths << ZTPathOfLocalFileUrl(url);
    }
  }
  // File URLs win over text. A clipboard may offer both for the same files, and reading both would
  // add them twice.
  if (!paths.isEmpty()) {
    loadResource(paths);
    return;
  }
  // Paths copied as text (from a terminal or an editor) are files too.
  QStringList unusable;
  if (data && data->hasText()) paths = PastedTextPaths(data->text(), &unusable);
  // Reached for a partly good paste as well: the message lists the lines that failed, and the
  // paths that were found are still loaded at the end.
  if (!unusable.isEmpty() || paths.isEmpty()) {
    QString shown = unusable.join(QLatin1Char('\n'));
    constexpr int kMaximumShown = 300;
    if (shown.size() > kMaximumShown) shown = shown.left(kMaximumShown) + QStringLiteral("…");
    const QString informative =
        shown.isEmpty() ? ZTLocalizedString("The clipboard holds no file or folder to add.")
                        : ZTLocalizedString("This is not the path of an existing file or folder:\n%1").arg(shown);
    ZTRunAlertButtons(ZTLocalizedString(paths.isEmpty() ? "Nothing was added." : "Not everything pasted was added."),
                      informative, {ZTLocalizedString("OK")});
  }
  if (!paths.isEmpty()) loadResource(paths);
}

// Serves several watched widgets. Returning true keeps an event from the widget, which is done
// where the drag is settled here; other events go on to it. The pointers are tested because some
// parts, such as the step guide, are made later than others.
bool MainViewController::eventFilter(QObject* watched, QEvent* event) {
  if (resourceManagementCollectionView && watched == resourceManagementCollectionView->viewport()) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (drag->source() != resourceManagementCollectionView && drag->mimeData()->hasUrls()) {
        drag->acceptProposedAction();
        return true;
      }
      // Ignored and still returned as handled: otherwise the view would answer the drag itself and
      // could accept its own tiles.
      drag->ignore();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      if (acceptDrop(drop->mimeData(), drop->source())) drop->acceptProposedAction();
      else drop->ignore();
      return true;
    }
  }
  if (taskProcessingTableView && watched == taskProcessingTableView->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        // A point of (-1, -1) means that no drag can start. The press is not consumed, so the
        // table still selects the row.
        taskDragStart_ = press->button() == Qt::LeftButton ? press->position().toPoint() : QPoint(-1, -1);
        break;
      }
      case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        // A drag needs the left button held, a remembered press and enough distance. With a start
        // distance of 10, moving from (50, 50) to (55, 54) is 9 and still a click, while (56, 54)
        // is 10 and starts it.
        if (!(move->buttons() & Qt::LeftButton) || taskDragStart_.x() < 0 ||
            (move->position().toPoint() - taskDragStart_).manhattanLength() < QApplication::startDragDistance())
          break;
        // The row comes from where the button went down, as the pointer may have reached a
        // neighbouring row by now. The start point is cleared before exec, which runs its own
        // event loop, so later moves cannot begin a second drag.
        const QModelIndex index = taskProcessingTableView->indexAt(taskDragStart_);
        taskDragStart_ = QPoint(-1, -1);
        if (!index.isValid()) break;
        auto* mime = new QMimeData();
        mime->setData(QString::fromLatin1(kZTTaskMimeType), QByteArray::number(index.row()));
        auto* drag = new QDrag(taskProcessingTableView);
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
        return true;
      }
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Source and format must both match: the table takes its own rows and library tiles, but
        // no files dragged in from outside.
        const bool ours = (drag->source() == taskProcessingTableView &&
                           drag->mimeData()->hasFormat(QString::fromLatin1(kZTTaskMimeType))) ||
                          (drag->source() == resourceManagementCollectionView &&
                           drag->mimeData()->hasFormat(QString::fromLatin1(kZTResourceMimeType)));
        if (ours) drag->acceptProposedAction();
        else drag->ignore();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QModelIndex index = taskProcessingTableView->indexAt(drop->position().toPoint());
        // Gives the row to insert before, from 0 to the row count; a drop below the last row
        // appends. In the lower half of a row the drop goes after it: if row 2 spans y 40 to 59, a
        // drop at 45 gives 2 and one at 55 gives 3.
        int row = index.isValid() ? index.row() : taskListModel_ ? taskListModel_->rowCount() : 0;
        if (index.isValid() && drop->position().y() > taskProcessingTableView->visualRect(index).center().y()) ++row;
        if (taskTableAcceptDrop(drop->mimeData(), drop->source(), row)) drop->acceptProposedAction();
        else drop->ignore();
        return true;
      }
      default:
        break;
    }
  }
  if (scaleController_ && watched == previewContainerView && event->type() == QEvent::Resize) {
    // Sized first because its width sets the position, 10 pixels from the top and right edges: in
    // a preview 800 wide, a control of 120 starts at x 670. The resize itself still reaches the
    // preview container.
    scaleController_->adjustSize();
    scaleController_->move(previewContainerView->width() - scaleController_->width() - 10, 10);
    scaleController_->raise();
  }
  if (stepGuideVc_ && watched == mainSplitView->widget(0) &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    QWidget* left = mainSplitView->widget(0);
    // The same mapping as in displayStepGuideView. It is done while the guide is hidden too, so it
    // is already in place when shown again.
    stepGuideVc_->setGeometry(QRect(left->mapTo(this, QPoint(0, 0)), left->size()));
  }
  return QWidget::eventFilter(watched, event);
}
