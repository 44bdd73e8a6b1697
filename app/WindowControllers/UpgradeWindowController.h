#pragma once
// UpgradeWindowController: the update window. Either it shows an update log already read
// (showUpgradeWindowNoProgress), or it reads one from the addresses it was given while it shows
// its checking progress and a "Cancel" button (showUpgradeWindow), then says what it found: a
// newer version with its notes and a "Download" button when the log names a download page, the
// running version being the newest, or why nothing could be read. Both run the window modally
// and return once it has closed; upgradeInfo is then the log it ended with (null for none).
//
// The reading runs on a thread of its own within timeLimit, so the window keeps answering on a
// server that is slow or never answers; closing the window stops it (within about a second)
// and the result is dropped.
//
// Threads: main thread; the reading thread only fetches and posts its result back.

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "WindowControllers/ZTThemeWindowController.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class UPParser;

class UpgradeWindowController : public ZTThemeWindowController {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDefaultTimeLimit{15000};

  explicit UpgradeWindowController(QWidget* parent = nullptr);
  // Stops and joins the reading thread.
  ~UpgradeWindowController() override;

  void setUpgradeInfoURLs(std::vector<std::string> addresses) { addresses_ = std::move(addresses); }
  void setRunningVersion(std::string version) { runningVersion_ = std::move(version); }
  void setTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }

  int showUpgradeWindowNoProgress(std::shared_ptr<UPParser> info);
  int showUpgradeWindow();
  std::shared_ptr<UPParser> upgradeInfo() const { return upgradeInfo_; }
  bool isChecking() const { return checking_; }

  QLabel* titleLabel = nullptr;
  QLabel* messageLabel = nullptr;
  QProgressBar* progressIndicator = nullptr;
  QTextBrowser* notesView = nullptr;
  QPushButton* downloadButton = nullptr;
  QPushButton* closeButton = nullptr;

 protected:
  void windowDidLoad() override;
  void windowWillClose() override;

 private:
  void ShowChecking();
  void ShowResult(const std::shared_ptr<UPParser>& info, const QString& failure);
  void StopReading();

  std::vector<std::string> addresses_;
  std::string runningVersion_;
  std::chrono::milliseconds timeLimit_ = kDefaultTimeLimit;
  std::shared_ptr<UPParser> upgradeInfo_;
  bool checking_ = false;
  // Set to stop the reading; each reading has its own, so a late one cannot touch the next.
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::thread reader_;
};
