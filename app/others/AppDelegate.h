#pragma once
// AppDelegate: brings the application up once the event loop runs, and down once it ends.
//
// Start-up: a window with a loading label, the data wrapper (engine data, run log, plug-ins),
// the system and application versions in the log, the installed version and its date in the
// user settings; while the plug-ins load, the model manager registers the model catalogues with
// the inference engine on a thread of its own; when both are done, the main window, and half a
// second later its update check followed by the promotion check, on a thread the window ends
// with it. A failing step is logged, shown in an alert and ends the application with exit code 1.
// Shut-down (the window closed, SIGTERM, SIGINT, or a failed start): the library is saved, the
// player released, the engine data dropped and a last line logged, once, from
// QCoreApplication::aboutToQuit. Closing the main window releases the player first.
// The menu bar (AppDelegate+Menus.cpp) holds the application's commands; those that need the
// main window wait, disabled, until it exists.
//
// Threads: main thread only.

#include <QObject>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <future>
#include <memory>

#include "others/ZTZentiqDataWrapper.h"

class QAction;
class QLabel;
class QMenuBar;
class QWidget;
class MainViewController;

class AppDelegate : public QObject, public ZTZentiqAppDataLoadDelgate {
  Q_OBJECT

 public:
  explicit AppDelegate(QObject* parent = nullptr);
  ~AppDelegate() override;

  // Runs the start-up; posts the exit with code 1 when it fails.
  void applicationDidFinishLaunching();

  void appWrapperStartLoadPlugin(ZTZentiqDataWrapper* wrapper) override;
  void appWrapperLoadPluginProgress(ZTZentiqDataWrapper* wrapper, double fraction, const QString& message) override;
  void appWrapperFinishedLoadPlugin(ZTZentiqDataWrapper* wrapper) override;

  // Hands the wrapper's configuration to the model manager and starts its loading (catalogues,
  // preferred platform) off the main thread; waitForModelManager blocks until it has ended.
  void startModelManager(ZTZentiqDataWrapper* wrapper);
  void waitForModelManager();

  // ---- Menu commands ----
  // Videos through the open panel; a folder through a folder chooser; the clipboard's files.
  void openResourceToDisplay();
  void openFolderToDisplay();
  void pasteAction();
  // The model download and network proxy windows, modal over the main window.
  void onDownloadModelsAction();
  void onNetworkProxyAction();
  // The preferences window, modal; "PreferencesUpdated" is posted once it has closed.
  void onDisplayAppPreferencesAction();
  // The folder of the run logs ("SaveLogPath") in the file manager.
  void onOpenLogFolderAction();
  // The main window's update check, as its menu command.
  void onCheckUpdateAction();
  QMenuBar* menuBar() const { return menuBar_; }

  // Files to add, from this start's command line: loaded once the window is up and its start-up
  // offer is settled (the answer given and the work it brought back loaded).
  void openFiles(const QStringList& files);
  // Files another start of this profile handed over: the window comes to the front, and they
  // are opened as above.
  void openFilesFromAnotherStart(const QStringList& files);

  QWidget* mainWindow() const { return window_.get(); }
  ZTZentiqDataWrapper* dataWrapper() const { return dataWrapper_.get(); }
  MainViewController* mainViewController() const { return mainViewController_; }

 public slots:
  // Releases what start-up made and logs the last line; later calls do nothing.
  void applicationWillTerminate();

 protected:
  // A close of the main window asks first while tasks or a preview inference run.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FailStart(const QString& reason);
  void buildMainMenu();
  // The main window exists: its commands can be chosen.
  void enableWindowCommands();

  std::unique_ptr<QWidget> window_;
  QPointer<QLabel> loadingLabel_;
  QMenuBar* menuBar_ = nullptr;  // child of the window
  QList<QAction*> windowCommands_;
  std::unique_ptr<ZTZentiqDataWrapper> dataWrapper_;
  MainViewController* mainViewController_ = nullptr;  // child of the window
  bool terminated_ = false;
  QStringList handedFiles_;  // to open before the window could take them
  std::future<void> modelManagerLoaded_;
};
