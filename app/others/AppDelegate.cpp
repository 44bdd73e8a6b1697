#include "others/AppDelegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <utility>

#include "Base/CJsonConfigurations.h"
#include "EnhanceTask/ScreenshotService.h"
#include "MainWindow/MainViewController.h"
#include "Utilities/ZTUtilities.h"
#include "Utilities/ZTSettings.h"
#include "model_mgr/AIModelManager.h"
#include "model_mgr/ZTModelData.h"
#include "others/ZEPreviewLayoutView.h"
#include "others/ZTProcessingLogBridge.h"
#include "others/ZTPreviewPlayerWrapper.h"

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate() { applicationWillTerminate(); }

void AppDelegate::applicationDidFinishLaunching() {
  window_ = std::make_unique<QWidget>();
  window_->setWindowTitle(QStringLiteral("Zentiq"));
  window_->resize(960, 600);
  auto* layout = new QVBoxLayout(window_.get());
  loadingLabel_ = new QLabel(QStringLiteral("Loading..."), window_.get());
  loadingLabel_->setAlignment(Qt::AlignCenter);
  layout->addWidget(loadingLabel_);
  buildMainMenu();
  layout->setMenuBar(menuBar_);
  window_->show();

  const QString version = QCoreApplication::applicationVersion();
  ZTLogPrint(1, __FILE__, __LINE__, "System: %s, %s %s (%s)", qPrintable(QSysInfo::prettyProductName()),
             qPrintable(QSysInfo::kernelType()), qPrintable(QSysInfo::kernelVersion()),
             qPrintable(QSysInfo::currentCpuArchitecture()));
  ZTLogPrint(1, __FILE__, __LINE__, "Application: %s %s", qPrintable(QCoreApplication::applicationName()),
             qPrintable(version));

  ZTSettings settings;
  if (settings.value(QStringLiteral("InstallVer")).toString() != version) {
    settings.setValue(QStringLiteral("InstallVer"), version);
    settings.setValue(QStringLiteral("InstallDate"), QDate::currentDate().toString(Qt::ISODate));
  }
  settings.sync();

  dataWrapper_ = std::make_unique<ZTZentiqDataWrapper>(this);
  ZTRegisterProcessingLogCallbacks([this] { return dataWrapper_ ? dataWrapper_->taskManager() : nullptr; });
  try {
    dataWrapper_->Start();
  } catch (const std::exception& e) {
    FailStart(QString::fromUtf8(e.what()));
  }
}

void AppDelegate::appWrapperStartLoadPlugin(ZTZentiqDataWrapper* wrapper) {
  // The user's acceleration choice stays as saved: the model manager picks the ONNX Runtime
  // back-end whatever it says, as there is no Core ML here.
  startModelManager(wrapper);
}

void AppDelegate::startModelManager(ZTZentiqDataWrapper* wrapper) {
  waitForModelManager();
  AIModelManager& manager = AIModelManager::ins();
  manager.setDataWrapper(wrapper->appConfigure());
  // 100: the platform follows "AccelerationComputeMode".
  modelManagerLoaded_ = std::async(std::launch::async, [&manager] { manager.loadInBackgroud(100); });
}

void AppDelegate::waitForModelManager() {
  if (!modelManagerLoaded_.valid()) return;
  try {
    modelManagerLoaded_.get();
  } catch (const std::exception& e) {
    ZTLogPrint(3, __FILE__, __LINE__, "Model manager start failed: %s", e.what());
  }
}

void AppDelegate::appWrapperLoadPluginProgress(ZTZentiqDataWrapper*, double, const QString&) {}

void AppDelegate::appWrapperFinishedLoadPlugin(ZTZentiqDataWrapper*) {
  ZTLogPrint(1, __FILE__, __LINE__, "Plug-in loading finished");
  // The panels list the models of the catalogues the model manager registers.
  waitForModelManager();
  mainViewController_ = new MainViewController(dataWrapper_.get(), window_.get());
  mainViewController_->displayAppPreferences = [this] { onDisplayAppPreferencesAction(); };
  window_->installEventFilter(this);
  if (window_->layout()) window_->layout()->addWidget(mainViewController_);
  // The window's usual size, but never larger than the screen: its layout also fits 1280x720.
  QSize size(std::max(window_->width(), 1280), std::max(window_->height(), 800));
  if (QScreen* screen = window_->screen()) size = size.boundedTo(screen->availableGeometry().size());
  window_->resize(size);
  if (loadingLabel_) loadingLabel_->hide();
  // Until the offer to bring back the last run's work is settled, every file to add waits in
  // the controller: one loaded first would shut the saved work out of the library.
  mainViewController_->holdMediaUntilStartupSettled();
  if (!handedFiles_.isEmpty()) mainViewController_->loadResource(std::exchange(handedFiles_, {}));
  enableWindowCommands();
  // Once the window shows its areas: the offer; the controller keeps the library for the next
  // start once it is settled.
  QTimer::singleShot(250, mainViewController_, [controller = mainViewController_] {
    if (controller) controller->loadResourcesAtStartup();
  });
  // The update check and then the promotion check (which takes the version the update check
  // found) wait on the network: off the main thread, ended with the window. Nothing is fetched
  // while the update information has no address.
  QTimer::singleShot(500, mainViewController_, [controller = mainViewController_] {
    if (controller)
      controller->checkUpdateInBackground([](const std::string& version, const std::atomic<bool>* cancel) {
        ZTModelData::CheckPromotionInBackground(version, cancel);
      });
  });
}

void AppDelegate::openFiles(const QStringList& files) {
  if (files.isEmpty()) return;
  if (!mainViewController_) {
    handedFiles_ += files;
    return;
  }
  mainViewController_->loadResource(files);
}

void AppDelegate::openFilesFromAnotherStart(const QStringList& files) {
  if (window_) {
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
  }
  // A question the window waits on (the start-up offer, say) stays above it: left under the
  // window, it would leave a window that takes no input.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    modal->raise();
    modal->activateWindow();
  }
  openFiles(files);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_.get() && event->type() == QEvent::Close && mainViewController_) {
    if (mainViewController_->isAnyProgress()) {
      event->ignore();
      return true;
    }
    // The library is saved at termination, which every way of quitting reaches.
    mainViewController_->releasePlayer();
  }
  return QObject::eventFilter(watched, event);
}

void AppDelegate::FailStart(const QString& reason) {
  ZTLogPrint(3, __FILE__, __LINE__, "Start-up failed: %s", qPrintable(reason));
  ZTRunAlert(QStringLiteral("Zentiq could not start."), reason, QStringLiteral("OK"));
  // After the alert's own loop has ended; exit() before exec() would be lost.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

void AppDelegate::applicationWillTerminate() {
  if (terminated_) return;
  terminated_ = true;
  // A quit must end in a bounded time: a step that holds it is named in the log.
  QElapsedTimer clock;
  clock.start();
  auto step = [&clock](const char* what) {
    if (clock.elapsed() >= 500)
      ZTLogPrint(2, __FILE__, __LINE__, "Quitting: %s took %lld ms", what, static_cast<long long>(clock.elapsed()));
    clock.restart();
  };
  waitForModelManager();
  step("the model manager's start");
  ZTUnregisterProcessingLogCallbacks();
  if (dataWrapper_) dataWrapper_->saveLibraryIfKept();
  step("saving the library");
  // The task thumbnails render on workers of their own: they end before the windows and the GL
  // environment they deliver to and draw with.
  DecodeManager::Shutdown();
  step("the thumbnail workers");
  if (mainViewController_) {
    // Before the data wrapper it borrows goes. Its update and promotion checks stop with it.
    delete mainViewController_;
    mainViewController_ = nullptr;
  }
  step("closing the main window");
  // After every window's player has gone: the preview environment ends with the application.
  ZTPreviewPlayerWrapper::ReleaseEnv();
  step("the preview environment");
  // The choices of this run (the start-up offer's answer, export settings, preferences) steer
  // the next one.
  if (std::shared_ptr<CJsonConfigurations> store = dataWrapper_ ? dataWrapper_->configure() : nullptr) {
    if (!store->Save()) ZTLogPrint(3, __FILE__, __LINE__, "The configuration could not be saved.");
  }
  step("saving the configuration");
  if (dataWrapper_) dataWrapper_->Release();
  step("the engine's threads");
  ZTLogPrint(1, __FILE__, __LINE__, "Zentiq quits");
}
