/*
 * Lists the distinct model files of four catalogues and downloads those that are not present
 * locally. The shared state is modelList_: the controller fills and changes it, the table model
 * reads it through a pointer, and the delegate paints what the model answers, so a changed row
 * must be announced with rowChanged or reload. A batch's callbacks find their row again by file
 * name. The end of a run, a cancel and the closing of the window all go through _stop_download,
 * which gives up the batch before interrupting it.
 */
#include "model_mgr/ZTModelDownloadWindowController.h"

#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTUtilities.h"
#include "model_mgr/AIModelDownloader.h"
#include "model_mgr/ZTModelData.h"

namespace {

// The row: file name on the left, then the percentage or the result icon on the right.
class ModelTableCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Percentage and icon can share the right edge because data() gives the first only before a row
  // has finished and the second only afterwards.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const QRect r = option.rect.adjusted(12, 0, -12, 0);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
    const QString progress = index.data(ZTModelListModel::kProgressTextRole).toString();
    if (!progress.isEmpty()) painter->drawText(r, Qt::AlignVCenter | Qt::AlignRight, progress);
    const QString image = index.data(ZTModelListModel::kResultImageRole).toString();
    if (!image.isEmpty()) {
      const QImage icon = ZTNamedImage(image, painter->device()->devicePixelRatioF());
      // QRect::right() is the last pixel inside, so a row 300 wide and 42 high at the origin gives
      // r from 12 to 287 and a 16 by 16 box at x 271, y 12.
      const QRect box(r.right() - 16, r.center().y() - 8, 16, 16);
      if (!icon.isNull()) {
        painter->drawImage(box, icon);
      } else {
        // Without the icon files: a green or red dot says the same.
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(image == QStringLiteral("ResourceCurrentRenderCheck") ? ZTSystemGreenColor() : ZTSystemRedColor());
        painter->drawEllipse(box.adjusted(3, 3, -3, -3));
      }
    }
    painter->restore();
  }
  // The base answers the model's SizeHintRole when there is one, here QSize(-1, 42); the height is
  // fixed again so that it stays 42 whatever the base returns.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 42);
  }
};

}  // namespace

QVariant ZTModelListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_->size()) return {};
  const _ModelInfo& info = (*rows_)[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      return info.filename;
    case Qt::SizeHintRole:
      return QSize(-1, 42);
    case kProgressTextRole:
      // Progress is already in percent: 45.6 shows as "46%", 0.05 shows nothing. A finished row
      // hides it, whether it succeeded or failed.
      if (info.downloaded || info.progress < 0.1) return QString();
      return QString::asprintf("%.0f%%", info.progress);
    case kResultImageRole:
      if (!info.downloaded) return QString();
      return info.success ? QStringLiteral("ResourceCurrentRenderCheck") : QStringLiteral("OptionRemoveTextNor");
    default:
      return {};
  }
}

// Leaves out ItemIsSelectable, so rows cannot be selected whatever mode the view has.
Qt::ItemFlags ZTModelListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void ZTModelListModel::rowChanged(int row) {
  const QModelIndex i = index(row);
  emit dataChanged(i, i);
}

ZTModelDownloadWindowController::ZTModelDownloadWindowController(ZTModelData& modelData, MainQueue& mainQueue,
                                                                 QWidget* parent)
    : ZTThemeWindowController(parent), modelData_(modelData), mainQueue_(mainQueue) {
  // Called in this constructor's body, when the base is already built, so virtual calls made from
  // it reach this class's overrides.
  loadWindow();
}

ZTModelDownloadWindowController::~ZTModelDownloadWindowController() {
  // The QPointer in the callbacks is not yet cleared while this body runs. Without dropping
  // downloadFinished first, an interrupt that reports the end would call _stop_download on a
  // window being destroyed.
  if (downloader_) {
    auto batch = std::move(downloader_);
    batch->downloadFinished = nullptr;
    batch->interrupt();
  }
}

void ZTModelDownloadWindowController::windowDidLoad() {
  ZTThemeWindowController::windowDidLoad();
  auto* layout = new QVBoxLayout(this);
  titleLabel = new QLabel(ZTLocalizedString("Download All Models"), this);
  pageTabView = new QStackedWidget(this);
  auto* page1 = new QWidget(pageTabView);
  auto* page1Layout = new QVBoxLayout(page1);
  page1CloseButton = new QPushButton(ZTLocalizedString("Close"), page1);
  connect(page1CloseButton, &QPushButton::clicked, this, &ZTModelDownloadWindowController::onCloseButtonAction);
  page1Layout->addStretch();
  page1Layout->addWidget(page1CloseButton, 0, Qt::AlignRight);
  auto* page2 = new QWidget(pageTabView);
  auto* page2Layout = new QVBoxLayout(page2);
  page2TableView = new QListView(page2);
  // The model keeps the address of modelList_ and copies nothing, so the vector may be refilled
  // but the member must outlive the model's use.
  tableModel = new ZTModelListModel(&modelList_, this);
  page2TableView->setModel(tableModel);
  page2TableView->setItemDelegate(new ModelTableCellDelegate(page2TableView));
  page2TableView->setSelectionMode(QAbstractItemView::NoSelection);
  page2TableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  page2TableView->setUniformItemSizes(true);
  page2DownloadButton = new QPushButton(ZTLocalizedString("Download"), page2);
  connect(page2DownloadButton, &QPushButton::clicked, this, &ZTModelDownloadWindowController::onDownloadButtonAction);
  page2Layout->addWidget(page2TableView, 1);
  page2Layout->addWidget(page2DownloadButton, 0, Qt::AlignRight);
  pageTabView->addWidget(page1);
  pageTabView->addWidget(page2);
  pageTabView->setCurrentIndex(1);
  layout->addWidget(titleLabel);
  layout->addWidget(pageTabView, 1);
  resize(520, 460);
  _init_page2();
}

void ZTModelDownloadWindowController::_init_page2() {
  _collect_model_lists();
  tableModel->reload();
  _set_downloadbutton_title(_does_all_download() ? ZTLocalizedString("Close") : ZTLocalizedString("Download"));
}

// The order matters for a file named in several catalogues: the first one met supplies the row,
// its addresses and its destination.
void ZTModelDownloadWindowController::_collect_model_lists() {
  modelList_.clear();
  modelList_.reserve(100);
  for (const auto& cfg : {modelData_.superresolutionOnnxCfg, modelData_.interpolationOnnxCfg,
                          modelData_.superresolutionCMLCfg, modelData_.interpolationCMLCfg})
    _collect_model_list(cfg.get());
}

void ZTModelDownloadWindowController::_collect_model_list(ZTModelFileCfg* cfg) {
  if (!cfg) return;
  for (const std::string& key : cfg->allKeys()) {
    if (cfg->_getModelFileName(key).empty()) continue;
    const std::string local = modelData_.getLocalModelFile(cfg, key);
    if (local.empty()) continue;
    _ModelInfo info;
    info.filename = QFileInfo(QString::fromStdString(local)).fileName();
    // A present file starts as finished and successful and gets no addresses, since
    // _start_download skips it.
    if (modelData_.isLocalModelFileExist(cfg, key)) {
      info.downloaded = info.success = true;
    } else {
      info.srcURLs = modelData_.getRemoteModelFiles(cfg, key);
      info.dstURL = local;
    }
    if (!_is_file_exist(info.filename)) modelList_.push_back(std::move(info));
  }
}

// Looks through the rows collected so far, not the disk. Unique names are what let RowOfEvent
// identify a row by name alone.
bool ZTModelDownloadWindowController::_is_file_exist(const QString& filename) const {
  for (const _ModelInfo& info : modelList_)
    if (info.filename == filename) return true;
  return false;
}

// A failed row has downloaded set but not success, so both are tested. An empty list counts as
// complete, and the button then reads "Close".
bool ZTModelDownloadWindowController::_does_all_download() const {
  for (const _ModelInfo& info : modelList_)
    if (!info.downloaded || !info.success) return false;
  return true;
}

void ZTModelDownloadWindowController::_set_downloadbutton_title(const QString& title) {
  page2DownloadButton->setText(title);
}

// The button's text is part of the state: "Close" is recognised by comparing it with the localized
// string, so titles must be set from the same keys. Otherwise isDownload_ decides between
// cancelling and starting.
void ZTModelDownloadWindowController::onDownloadButtonAction() {
  if (page2DownloadButton->text() == ZTLocalizedString("Close")) {
    close();
    return;
  }
  if (isDownload_) {
    isDownload_ = false;
    _stop_download();
    return;
  }
  isDownload_ = true;
  _set_downloadbutton_title(ZTLocalizedString("Cancel Download"));
  switch (_start_download()) {
    case kRunning:
      break;
    case kNoBatch:
      isDownload_ = false;
      _set_downloadbutton_title(ZTLocalizedString("Retry"));
      break;
    case kMissingURLs:
      ZTRunAlertButtons(ZTLocalizedString("Check network connection"), QString(), {ZTLocalizedString("OK")});
      isDownload_ = false;
      _set_downloadbutton_title(ZTLocalizedString("Download"));
      break;
    case kAllPresent:
      ZTRunAlertButtons(ZTLocalizedString("All models downloaded."), QString(), {ZTLocalizedString("OK")});
      isDownload_ = false;
      _set_downloadbutton_title(ZTLocalizedString("Close"));
      break;
  }
}

// Builds a batch from the unfinished rows, including those that failed before. Callbacks hold the
// window weakly, so a report arriving after its destruction does nothing.
int ZTModelDownloadWindowController::_start_download() {
  auto batch = std::make_shared<AIModelBatchDownloader>(mainQueue_);
  QPointer<ZTModelDownloadWindowController> weak(this);
  batch->downloadEndOne = [weak](const std::string& d, bool ok) {
    if (weak) weak->_handle_download_end(d, ok);
  };
  batch->downloadUpdateOne = [weak](const std::string& d, double p) {
    if (weak) weak->_handle_download_update(d, p);
  };
  batch->downloadBeginOne = [weak](const std::string& d) {
    if (weak) weak->_handle_download_start(d);
  };
  batch->downloadFinished = [weak] {
    if (weak) weak->_stop_download();
  };
  // Stored before start(), so that _stop_download finds the batch when the run ends.
  downloader_ = batch;
  bool lackingURLs = false;
  for (int i = modelList_.size() - 1; i >= 0; --i) {
    _ModelInfo& info = modelList_[i];
    if (info.downloaded && !info.success) {
      info.downloaded = false;  // tried again
      tableModel->rowChanged(i);
    }
    if (info.downloaded) continue;
    auto single = AISingleModelDownloader::initModelDownloaderWithURL(info.srcURLs, info.dstURL, mainQueue_);
    if (single) batch->addDownloader(std::move(single));
    else lackingURLs = true;
  }
  // Missing addresses count only when nothing at all can be fetched: with three files left and one
  // lacking a downloader, the other two still run and the result is kRunning.
  if (!batch->haveDownloadMedia()) {
    downloader_.reset();
    return lackingURLs ? kMissingURLs : kAllPresent;
  }
  batch->start();
  return kRunning;
}

void ZTModelDownloadWindowController::_stop_download() {
  if (downloader_) {
    // Moving empties the member, so the nested call made through downloadFinished skips this block
    // instead of interrupting again. The local pointer keeps the batch alive until interrupt()
    // returns.
    auto batch = std::move(downloader_);
    batch->interrupt();  // reports finished again, with no batch left
    isDownload_ = false;
  }
  _set_downloadbutton_title(_does_all_download() ? ZTLocalizedString("Close") : ZTLocalizedString("Download"));
}

// Finished rows are passed over, so a late report for one gives -1 and cannot alter its result.
// Only the last path component is compared.
int ZTModelDownloadWindowController::RowOfEvent(const std::string& destination) const {
  const QString name = QFileInfo(QString::fromStdString(destination)).fileName();
  for (int i = 0; i < modelList_.size(); ++i)
    if (!modelList_[i].downloaded && modelList_[i].filename == name) return i;
  return -1;
}

void ZTModelDownloadWindowController::_handle_download_start(const std::string& destination) {
  const int row = RowOfEvent(destination);
  if (row >= 0) page2TableView->scrollTo(tableModel->index(row));
}

void ZTModelDownloadWindowController::_handle_download_update(const std::string& destination, double progress) {
  const int row = RowOfEvent(destination);
  if (row < 0) return;
  modelList_[row].progress = progress;
  tableModel->rowChanged(row);
}

void ZTModelDownloadWindowController::_handle_download_end(const std::string& destination, bool success) {
  const int row = RowOfEvent(destination);
  if (row < 0) return;
  // Here downloaded means finished, not obtained; success tells which icon is shown and whether
  // the next run tries the file again.
  modelList_[row].downloaded = true;
  modelList_[row].success = success;
  tableModel->rowChanged(row);
}

void ZTModelDownloadWindowController::windowWillClose() {
  // Cleared here as well because _stop_download resets the flag only when it still holds a batch.
  isDownload_ = false;
  _stop_download();
}
