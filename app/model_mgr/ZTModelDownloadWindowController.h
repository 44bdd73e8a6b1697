#pragma once
// ZTModelDownloadWindowController: the "download all models" window: every model file of the
// catalogues, which are on disk, and one run that fetches the missing ones with per-file
// progress.
// The rows come from the ONNX catalogues (and the Core ML ones where a catalogue exists); a file
// named by several keys or families is listed once.
// Threads: main thread; the batch reports through the main queue.

#include <QAbstractListModel>
#include <QString>
#include <QVector>

#include <memory>
#include <string>
#include <vector>

#include "WindowControllers/ZTThemeWindowController.h"

class AIModelBatchDownloader;
class MainQueue;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class ZTModelData;
class ZTModelFileCfg;

struct _ModelInfo {
  bool downloaded = false;
  bool success = false;
  QString filename;
  double progress = 0;
  std::vector<std::string> srcURLs;
  std::string dstURL;
};

// The rows of the table: one column, 42 points a row, never selectable.
class ZTModelListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kProgressTextRole = Qt::UserRole + 1;  // "" while hidden
  static constexpr int kResultImageRole = Qt::UserRole + 2;   // image name, "" while hidden

  explicit ZTModelListModel(QVector<_ModelInfo>* rows, QObject* parent = nullptr)
      : QAbstractListModel(parent), rows_(rows) {}
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_->size(); }
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void rowChanged(int row);
  void reload() {
    beginResetModel();
    endResetModel();
  }

 private:
  QVector<_ModelInfo>* rows_;
};

class ZTModelDownloadWindowController : public ZTThemeWindowController {
  Q_OBJECT

 public:
  // Results of _start_download.
  enum StartResult { kRunning = 0, kNoBatch = 1, kMissingURLs = 2, kAllPresent = 3 };

  explicit ZTModelDownloadWindowController(ZTModelData& modelData, MainQueue& mainQueue, QWidget* parent = nullptr);
  ~ZTModelDownloadWindowController() override;

  void onDownloadButtonAction();
  void onCloseButtonAction() { close(); }

  const QVector<_ModelInfo>& modelList() const { return modelList_; }
  bool isDownload() const { return isDownload_; }
  bool _does_all_download() const;

  QLabel* titleLabel = nullptr;
  QStackedWidget* pageTabView = nullptr;
  QPushButton* page1CloseButton = nullptr;
  QListView* page2TableView = nullptr;
  QPushButton* page2DownloadButton = nullptr;
  ZTModelListModel* tableModel = nullptr;

 protected:
  void windowDidLoad() override;
  void windowWillClose() override;

 private:
  void _init_page2();
  void _collect_model_lists();
  void _collect_model_list(ZTModelFileCfg* cfg);
  bool _is_file_exist(const QString& filename) const;
  int _start_download();
  void _stop_download();
  void _set_downloadbutton_title(const QString& title);
  int RowOfEvent(const std::string& destination) const;
  void _handle_download_start(const std::string& destination);
  void _handle_download_update(const std::string& destination, double progress);
  void _handle_download_end(const std::string& destination, bool success);

  ZTModelData& modelData_;
  MainQueue& mainQueue_;
  QVector<_ModelInfo> modelList_;
  bool isDownload_ = false;
  std::shared_ptr<AIModelBatchDownloader> downloader_;
};
