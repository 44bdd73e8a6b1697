#pragma once
// MediaInfoWndController: the full technical report of one media file in a modal window: the
// file name, and an outline with one foldable row per section and a key/value row per entry.
// Threads: main thread (reading the report blocks it while MediaInfoLib analyses the file).

#include <QString>
#include <QStringList>

#include <memory>

#include "WindowControllers/MediaInfoModel.h"
#include "WindowControllers/ZTThemeWindowController.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeView;

class MediaInfoWndController : public ZTThemeWindowController {
  Q_OBJECT

 public:
  // None for an empty path.
  static std::unique_ptr<MediaInfoWndController> initWithMediaFilePath(const QString& path, QWidget* parent = nullptr);

  const QString& filePath() const { return filePath_; }
  const QVector<MediaInfoModel>& mediaInfoData() const { return mediaInfoData_; }
  const QStringList& streamNames() const { return streamNames_; }
  // Fills the outline now (otherwise a second after the window loaded).
  void fillOutline();
  // The report as text, or none when the file cannot be read.
  std::optional<QString> readMediaInfoText() const;
  // The quit command is not offered while this window runs.
  static bool validateMenuItem(const QString& action) { return action != QStringLiteral("MyTerminate:"); }

  MediaInfoItemModel* model = nullptr;
  QTreeView* outline = nullptr;
  QProgressBar* indicator = nullptr;
  QLabel* fileNameLabel = nullptr;
  QPushButton* doneBtn = nullptr;

 protected:
  void windowDidLoad() override;

 private:
  MediaInfoWndController(const QString& path, QWidget* parent);

  QString filePath_;
  QStringList streamNames_;
  QVector<MediaInfoModel> mediaInfoData_;
};
