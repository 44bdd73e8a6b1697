#pragma once
// What the main-window suites share: the engine loads its plug-ins once per process, so every
// suite of this folder works on one started data wrapper over one set of private XDG folders,
// kept until the process ends.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "MainWindow/MainViewController.h"
#include "ModelPackage/ResourcePackage.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTSettings.h"
#include "Utilities/ZTUtilities.h"
#include "WindowControllers/ZTResMediaLoadProgressWC.h"
#include "app/wrappers/WrapperTestSupport.h"
#include "others/ZTPreviewPlayerWrapper.h"
#include "others/ZTResourceNode.h"
#include "others/ZTVideoTaskManager.h"
#include "others/ZTZentiqDataWrapper.h"
#include "support/TempFolder.h"

namespace mainwindowtest {

// A testsrc2 clip in H.264, with a sine in AAC unless audio is false.
inline void MakeClip(const std::string& path, const std::string& size = "96x54", int rate = 12, double seconds = 1,
                     bool audio = true) {
  const std::string duration = std::to_string(seconds);
  std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=" +
                        std::to_string(rate) + ":duration=" + duration;
  if (audio) command += " -f lavfi -i sine=frequency=440:duration=" + duration;
  command += " -c:v libx264 -pix_fmt yuv420p -preset ultrafast";
  if (audio) command += " -c:a aac -shortest";
  command += " '" + path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Points the data, cache and settings folders at folders under home, as a new user's, and the
// videos folder (where exports go unless told otherwise) at home's. The models the set-up packed
// stay readable: this installation's key file is named for the engine, as the end-to-end sessions
// do. The model information window a new user's first loading opens is marked seen: only its own
// tests want it in the way.
inline void UsePrivateXdgFolders(const std::string& home) {
  if (qEnvironmentVariableIsEmpty("ZENTIQ_PACKAGE_KEY_FILE")) {
    const std::string key = PackageKeyFilePath();
    if (std::filesystem::exists(key)) qputenv("ZENTIQ_PACKAGE_KEY_FILE", QByteArray::fromStdString(key));
  }
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
    qputenv(name, QByteArray::fromStdString(home + "/" + name));
  std::filesystem::create_directories(home + "/XDG_CONFIG_HOME");
  std::ofstream(home + "/XDG_CONFIG_HOME/user-dirs.dirs") << "XDG_VIDEOS_DIR=\"" << home << "/Videos\"\n";
  ZTSettings().setValue(QStringLiteral("FirstChangeModelTipDisplayed"), true);
}

inline bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ZTPumpMainQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Alerts answered by a list of responses (first button once it runs out); each one recorded.
struct Alerts {
  QStringList messages;
  QStringList texts;
  QList<int> answers;
  ZTRunAlertHook previous;
  Alerts() {
    previous = ZTSetRunAlertHook([this](const QString& message, const QString& text, const QStringList&) {
      messages << message;
      texts << text;
      return answers.isEmpty() ? kZTAlertFirstButtonReturn : answers.takeFirst();
    });
  }
  ~Alerts() { ZTSetRunAlertHook(previous); }
};

struct NoDelegate : ZTZentiqAppDataLoadDelgate {
  void appWrapperStartLoadPlugin(ZTZentiqDataWrapper*) override {}
  void appWrapperLoadPluginProgress(ZTZentiqDataWrapper*, double, const QString&) override {}
  void appWrapperFinishedLoadPlugin(ZTZentiqDataWrapper*) override {}
};

// Started on first use (null when the plug-ins never finished loading); released at exit.
inline ZTZentiqDataWrapper* SharedDataWrapper() {
  struct Shared {
    TempFolder home;
    NoDelegate delegate;
    std::unique_ptr<ZTZentiqDataWrapper> data;
    Shared() {
      UsePrivateXdgFolders(home.Path());
      data = std::make_unique<ZTZentiqDataWrapper>(&delegate);
      data->Start();
      if (!PumpUntil([this] { return data->dataRootFolder() != nullptr; })) data.reset();
    }
    ~Shared() {
      if (data) data->Release();
    }
  };
  static Shared shared;
  return shared.data.get();
}

// The failures the running test has reported so far.
inline int TestFailureCount() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!test) return 0;
  int failures = 0;
  for (int i = 0; i < test->result()->total_part_count(); ++i) failures += test->result()->GetTestPartResult(i).failed();
  return failures;
}

// Closes a modal window at the end of its scope when a check failed meanwhile, answered or not:
// a handler that returns early (a failed ASSERT) would otherwise leave the test waiting in the
// window's event loop until CTest's time limit, and the failure would never be reported.
class CloseModalOnFailure {
 public:
  explicit CloseModalOnFailure(QWidget* window) : window_(window), failures_(TestFailureCount()) {}
  ~CloseModalOnFailure() {
    if (!window_ || !window_->isVisible() || TestFailureCount() == failures_) return;
    if (auto* dialog = qobject_cast<QDialog*>(window_.data())) {
      dialog->reject();
    } else {
      window_->close();
    }
  }
  CloseModalOnFailure(const CloseModalOnFailure&) = delete;
  CloseModalOnFailure& operator=(const CloseModalOnFailure&) = delete;

 private:
  QPointer<QWidget> window_;
  int failures_;
};

// Once a modal window (other than except) runs, hands it to handler (inside its own event loop).
// The window is closed when a check of the handler fails.
inline void WhenModal(std::function<void(QWidget*)> handler, QWidget* except = nullptr) {
  auto* timer = new QTimer();
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, except, handler = std::move(handler)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == except) return;
    // A loading sheet still closing after the last load is never the window awaited.
    if (qobject_cast<ZTResMediaLoadProgressWC*>(modal)) return;
    timer->stop();
    timer->deleteLater();
    CloseModalOnFailure closer(modal);
    handler(modal);
  });
  timer->start();
}

// Once a folder panel (of that object name) runs, goes into folder and chooses it with nothing
// typed, as a user who opened the folder and pressed Choose: the panel's own listing, still
// loading, cannot change the answer.
inline void WhenFolderPanel(const QString& folder, const QString& objectName) {
  WhenModal([folder, objectName](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (!dialog) {
      ADD_FAILURE() << "not the folder panel: " << window->metaObject()->className();
      window->close();
      return;
    }
    EXPECT_EQ(dialog->objectName(), objectName);
    dialog->setDirectory(folder);
    static_cast<QDialog*>(dialog)->accept();
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the folder panel did not take " << folder.toStdString();
      dialog->reject();
    }
  });
}

// In an open panel, goes into folder and types names into the file name field, as a user does,
// then accepts. selectFile leaves the field alone while it has the focus, which the panel may
// have taken by then: with nothing to open it would stay open, and the test with it. A panel
// that stays is closed with a failure.
inline void OpenInPanel(QWidget* window, const QString& folder, const QString& names) {
  auto* dialog = qobject_cast<QFileDialog*>(window);
  auto* field = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
  if (!field) {
    ADD_FAILURE() << "not the open panel: " << window->metaObject()->className();
    window->close();
    return;
  }
  dialog->setDirectory(folder);
  field->setText(names);
  static_cast<QDialog*>(dialog)->accept();
  if (dialog->isVisible()) {
    ADD_FAILURE() << "the open panel did not take " << names.toStdString();
    dialog->reject();
  }
}

// Makes window the application's active window, as a click on it would. Offscreen windows take
// focus when shown, even a sheet that closed before its focus event came, so activation is asked
// again until the window itself is the active one (QWidget::isActiveWindow also accepts that).
inline bool MakeActive(QWidget* window, int ms = 10000) {
  window->show();
  return PumpUntil([window] {
    if (QApplication::activeWindow() == window) return true;
    window->activateWindow();
    return false;
  }, ms);
}

inline bool WaitNoModal(int ms) {
  return PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, ms);
}

// A suite on the process's data wrapper, with the player on null audio outputs and the model
// catalogue installed. A test's window (if it opened one) goes at its end, leaving an empty
// library and task list.
class MainWindowSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wrappertest::UseNullAudioPlayers();
    ASSERT_TRUE(ZTPreviewPlayerWrapper::InitEnv());
    wrappertest::InstallCatalogue();
    data_ = SharedDataWrapper();
    ASSERT_TRUE(data_);
  }
  void TearDown() override {
    Alerts alerts;
    alerts.answers = {kZTAlertSecondButtonReturn};
    if (ZTVideoTaskManager* manager = data_->taskManager()) {
      manager->clearAllTasks();
      PumpUntil([&] { return manager->numberOfTasks() == 0; }, 5000);
    }
    if (!controller_) return;
    if (!controller_->currentDisplayFolder()->contents().empty()) controller_->trashCurrentAllItems();
    if (auto* sheet = controller_->mediaLoadingController()) sheet->hide();
    controller_.reset();
  }

  void OpenWindow(int width = 1280, int height = 800) {
    controller_ = std::make_unique<MainViewController>(data_);
    controller_->resize(width, height);
    controller_->show();
  }
  void Load(const QStringList& paths) {
    controller_->loadResource(paths);
    ASSERT_TRUE(PumpUntil([&] { return controller_->loadFinished() && controller_->mediaLoadingController(); }));
  }

  static inline ZTZentiqDataWrapper* data_ = nullptr;
  std::unique_ptr<MainViewController> controller_;
};

}  // namespace mainwindowtest
