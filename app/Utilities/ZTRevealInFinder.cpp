#include "Utilities/ZTRevealInFinder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "Utilities/ZTUtilities.h"

namespace {

constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";

bool ShowItemsOverDBus(const QUrl& file) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface() ||
      !bus.interface()->isServiceRegistered(QString::fromLatin1(kFileManagerService)))
    return false;
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kFileManagerService),
                                                     QStringLiteral("/org/freedesktop/FileManager1"),
                                                     QString::fromLatin1(kFileManagerService), QStringLiteral("ShowItems"));
  call << QStringList{file.toString()} << QString();
  // Not waited for: a slow file manager must not hold the window.
  return bus.send(call);
}

}  // namespace

bool ZTRevealInFinder(const QString& path, const QString& root) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  if (ShowItemsOverDBus(QUrl::fromLocalFile(info.absoluteFilePath()))) return true;
  const QString folder = root.isEmpty() ? info.absolutePath() : root;
  ZTLogPrint(1, __FILE__, __LINE__, "Reveal %s in its folder.", qPrintable(info.fileName()));
  return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool ZTOpenFile(const QString& path) {
  if (path.isEmpty()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}
