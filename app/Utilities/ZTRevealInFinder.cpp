/*
 * Turns a local path into an absolute file URL and asks the desktop to show or open it. Revealing
 * tries the D-Bus file manager first, then opens a folder through QDesktopServices; opening a file
 * goes straight to QDesktopServices. When these fail, both log the path and show it in an alert.
 */
#include "Utilities/ZTRevealInFinder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTFileNames.h"
#include "Utilities/ZTUtilities.h"

namespace {

constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";

// True means only that the call was sent, as no reply is read; false sends ZTRevealInFinder on to
// opening a folder.
bool ShowItemsOverDBus(const QUrl& file) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface() ||
      !bus.interface()->isServiceRegistered(QString::fromLatin1(kFileManagerService)))
    return false;
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kFileManagerService),
                                                     QStringLiteral("/org/freedesktop/FileManager1"),
                                                     QString::fromLatin1(kFileManagerService), QStringLiteral("ShowItems"));
  // The second argument of ShowItems is a startup ID, left empty here.
  call << QStringList{file.toString()} << QString();
  // Not waited for: a slow file manager must not hold the window.
  return bus.send(call);
}

// Nothing on this desktop took the path: the user still needs to reach it, so the alert names it
// where it can be copied.
void SayNothingOpened(const char* message, const char* informative, const QString& path) {
  // The log gets the English text, the alert its translation, which must keep the %1 that the path
  // replaces.
  ZTLogPrint(2, __FILE__, __LINE__, "%s %s", message, qPrintable(path));
  ZTRunAlertButtons(ZTLocalizedString(message),
                    ZTLocalizedString(informative).arg(QDir::toNativeSeparators(ZTShownPath(path))),
                    {ZTLocalizedString("OK")});
}

}  // namespace

bool ZTRevealInFinder(const QString& path, const QString& root) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  if (ShowItemsOverDBus(ZTLocalFileUrl(info.absoluteFilePath()))) return true;
  // root counts only in this fallback: the service call above names the file alone.
  const QString folder = root.isEmpty() ? info.absolutePath() : root;
  ZTLogPrint(1, __FILE__, __LINE__, "Reveal %s in its folder.", qPrintable(info.fileName()));
  if (QDesktopServices::openUrl(ZTLocalFileUrl(folder))) return true;
  SayNothingOpened("The file could not be shown in a file manager.",
                   "This desktop has no file manager to show it. The file is:\n%1", info.absoluteFilePath());
  return false;
}

bool ZTOpenFile(const QString& path) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  if (QDesktopServices::openUrl(ZTLocalFileUrl(info.absoluteFilePath()))) return true;
  // This only picks the wording of the alert; the answer is false either way.
  bool isFolder = false;
  if (ZTPathExists(path, &isFolder) && isFolder) {
    SayNothingOpened("The folder could not be opened.", "This desktop has no application that opens folders. The folder is:\n%1",
                     info.absoluteFilePath());
  } else {
    SayNothingOpened("The file could not be opened.", "This desktop has no application that opens this file. The file is:\n%1",
                     info.absoluteFilePath());
  }
  return false;
}
