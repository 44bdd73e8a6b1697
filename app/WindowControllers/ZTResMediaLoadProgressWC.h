#pragma once
// ZTResMediaLoadProgressWC: the sheet over the main window while media files load: a log of
// the files, the failures in red, a progress bar, and "Cancel" (later "OK"). The sheet ends with
// 1 when every file loaded, 0 when the user closed it.
// Threads: main thread.

#include <QPointer>
#include <QStringList>

#include "WindowControllers/ZTThemeWindowController.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;

class ZTResMediaLoadProgressWC : public ZTThemeWindowController {
  Q_OBJECT

 public:
  explicit ZTResMediaLoadProgressWC(QWidget* holderWindow = nullptr);

  QPointer<QWidget> holderWindow;

  // Shows the sheet window-modal over holderWindow without waiting.
  void beginSheet();
  void startLoadingResource();
  void addResource(const QString& path, bool succeed, const QString& failedReason);
  void loadResourceFinished();
  void cancelLoadAction();
  void setProgress(double fraction);

  QString logText() const;
  const QStringList& failedFiles() const { return failedFiles_; }
  bool hasError() const { return hasError_; }

  QLabel* titleLabel = nullptr;
  QTextEdit* logView = nullptr;
  QProgressBar* progressIndicator = nullptr;
  QPushButton* cancelButton = nullptr;

 protected:
  void windowDidLoad() override;

 private:
  void Append(const QString& text, const QColor& colour);

  QStringList failedFiles_;
  bool hasError_ = false;
};
