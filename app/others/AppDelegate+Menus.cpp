// The application's menu bar and the commands behind it.
#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "Base/CJsonConfigurations.h"
#include "MainWindow/MainViewController.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTRevealInFinder.h"
#include "Utilities/ZTUtilities.h"
#include "WindowControllers/ZTPreferencesWindowController.h"
#include "model_mgr/ZTModelData.h"
#include "model_mgr/ZTModelDownloadWindowController.h"
#include "network/ZTNetworkProxyWndController.h"
#include "others/AppDelegate.h"
#include "others/ZTZentiqDataWrapper.h"

namespace {

QAction* AddCommand(QMenu* menu, const char* name, const char* title, const QKeySequence& shortcut) {
  QAction* action = menu->addAction(ZTLocalizedString(title));
  action->setObjectName(QLatin1String(name));
  action->setShortcut(shortcut);
  return action;
}

}  // namespace

void AppDelegate::buildMainMenu() {
  menuBar_ = new QMenuBar(window_.get());
  menuBar_->setObjectName(QStringLiteral("mainMenuBar"));

  QMenu* file = menuBar_->addMenu(ZTLocalizedString("&File"));
  QAction* addVideos = AddCommand(file, "addVideosAction", "Add Videos...", QKeySequence::Open);
  connect(addVideos, &QAction::triggered, this, &AppDelegate::openResourceToDisplay);
  QAction* addFolder = AddCommand(file, "addFolderAction", "Add Folder...", QKeySequence(QStringLiteral("Ctrl+Shift+O")));
  connect(addFolder, &QAction::triggered, this, &AppDelegate::openFolderToDisplay);
  file->addSeparator();
  QAction* logFolder = AddCommand(file, "openLogFolderAction", "Open Log Folder", QKeySequence());
  connect(logFolder, &QAction::triggered, this, &AppDelegate::onOpenLogFolderAction);
  file->addSeparator();
  QAction* quit = AddCommand(file, "quitAction", "Quit", QKeySequence(QStringLiteral("Ctrl+Q")));
  quit->setMenuRole(QAction::QuitRole);
  // Through the window's close, which asks first while work runs.
  connect(quit, &QAction::triggered, this, [this] {
    if (window_ && window_->close()) QCoreApplication::quit();
  });

  QMenu* edit = menuBar_->addMenu(ZTLocalizedString("&Edit"));
  // The main view's own paste action owns the keys (it serves every focus in the window); a second
  // shortcut for them would make both ambiguous, so the menu only shows them.
  QAction* paste = AddCommand(edit, "pasteAction", "Paste", QKeySequence());
  paste->setText(paste->text() + QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText));
  connect(paste, &QAction::triggered, this, &AppDelegate::pasteAction);
  edit->addSeparator();
  QAction* preferences = AddCommand(edit, "preferencesAction", "Preferences...", QKeySequence(QStringLiteral("Ctrl+,")));
  preferences->setMenuRole(QAction::PreferencesRole);
  connect(preferences, &QAction::triggered, this, &AppDelegate::onDisplayAppPreferencesAction);

  QMenu* tools = menuBar_->addMenu(ZTLocalizedString("&Tools"));
  QAction* models = AddCommand(tools, "downloadModelsAction", "Download Models...", QKeySequence());
  connect(models, &QAction::triggered, this, &AppDelegate::onDownloadModelsAction);
  QAction* proxy = AddCommand(tools, "networkProxyAction", "Network Proxy...", QKeySequence());
  connect(proxy, &QAction::triggered, this, &AppDelegate::onNetworkProxyAction);

  QMenu* help = menuBar_->addMenu(ZTLocalizedString("&Help"));
  QAction* update = AddCommand(help, "checkUpdateAction", "Check for Updates...", QKeySequence());
  connect(update, &QAction::triggered, this, &AppDelegate::onCheckUpdateAction);

  // Everything but quitting needs the engine's data, which the main window brings.
  windowCommands_ = {addVideos, addFolder, logFolder, paste, preferences, models, proxy, update};
  for (QAction* action : windowCommands_) action->setEnabled(false);
}

void AppDelegate::enableWindowCommands() {
  for (QAction* action : windowCommands_) action->setEnabled(true);
}

void AppDelegate::onCheckUpdateAction() {
  if (mainViewController_) mainViewController_->onCheckUpdateAction(false);
}

void AppDelegate::openResourceToDisplay() {
  if (mainViewController_) mainViewController_->openResourceToDisplay();
}

void AppDelegate::openFolderToDisplay() {
  if (!mainViewController_) return;
  mainViewController_->finishEdit(false);
  const QString folder =
      ZTChooseFolder(window_.get(), QStringLiteral("openFolderDialog"), mainViewController_->mediaDialogFolder());
  if (!folder.isEmpty()) mainViewController_->loadResource({folder});
}

void AppDelegate::pasteAction() {
  if (mainViewController_) mainViewController_->paste();
}

void AppDelegate::onDownloadModelsAction() {
  if (!mainViewController_) return;
  ZTModelDownloadWindowController window(ZTModelData::inst(), ZTMainQueue(), window_.get());
  window.setObjectName(QStringLiteral("modelDownloadWindow"));
  window.showWindow();
}

void AppDelegate::onNetworkProxyAction() {
  if (!dataWrapper_ || !dataWrapper_->appConfigure()) return;
  ZTNetworkProxyWndController window(dataWrapper_->appConfigure(), window_.get());
  window.setObjectName(QStringLiteral("networkProxyWindow"));
  window.showWindow();
}

void AppDelegate::onDisplayAppPreferencesAction() {
  if (!dataWrapper_ || !dataWrapper_->configure()) return;
  ZTPreferencesWindowController window(dataWrapper_->configure(), window_.get());
  window.setObjectName(QStringLiteral("preferencesWindow"));
  connect(&window, &ZTPreferencesWindowController::networkProxyRequested, this, &AppDelegate::onNetworkProxyAction);
  window.showWindow();
  ZTPostNotificationOnMainThread(QStringLiteral("PreferencesUpdated"), QVariant(), QVariantMap());
}

void AppDelegate::onOpenLogFolderAction() {
  std::shared_ptr<CJsonConfigurations> store = dataWrapper_ ? dataWrapper_->configure() : nullptr;
  std::string folder = store ? store->GetString("SaveLogPath", "") : std::string();
  if (folder.empty()) folder = ZTLogFolder();
  ZTOpenFile(QString::fromStdString(folder));
}
